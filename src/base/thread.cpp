/*
 * Starts pthreads for the spawn functions. start_thread puts the body, the clock hook and the name
 * into a shared State and hands the new thread a heap Start that holds another reference to it.
 * thread_entry runs the body and catches any exception into State::failure. join_thread reads that
 * failure only after pthread_join, which orders the thread's writes before the read. For a
 * detached thread the Start's reference is the last one, so the State ends with the thread.
 */
#include "base/thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/clock.h"
#include "base/log.h"

namespace base {

struct JoinableThread::State {
  pthread_t handle{};
  std::function<void()> body;
  std::function<void()> inherit_clock;  // runs on the new thread before the body
  std::string name;
  std::optional<std::string> failure;  // set when the body ended by an uncaught exception
  bool joined = false;
};

namespace {

struct Start {
  std::shared_ptr<JoinableThread::State> state;
};

std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

extern "C" void* thread_entry(void* arg) {
  // Taking ownership at once releases the Start and its State reference on every way out,
  // including after a caught exception.
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  auto& state = *start->state;
  if (!state.name.empty()) pthread_setname_np(pthread_self(), state.name.substr(0, 15).c_str());
  try {
    if (state.inherit_clock) state.inherit_clock();
    state.body();
  } catch (...) {
    const std::string what = describe(std::current_exception());
    const std::string who = state.name.empty() ? std::string("<unnamed>") : state.name;
    print_stderr("thread '" + who + "' failed: " + what + "\n");
    state.failure = what;
  }
  // Clearing the callables destroys their captures on this thread, not wherever the last State
  // reference is dropped later.
  state.body = nullptr;
  state.inherit_clock = nullptr;
  return nullptr;
}

Result<std::shared_ptr<JoinableThread::State>> start_thread(const ThreadOptions& options, std::function<void()> body,
                                                            bool detach) {
  auto state = std::make_shared<JoinableThread::State>();
  state->body = std::move(body);
  // Taken on the spawning thread, then run on the new thread before the body.
  state->inherit_clock = clock_for_new_thread();
  state->name = options.name;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (options.stack_size > 0) {
    if (int rc = pthread_attr_setstacksize(&attr, options.stack_size); rc != 0) {
      pthread_attr_destroy(&attr);
      return error(std::generic_category().message(rc));
    }
  }
  if (detach) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The Start must outlive this call. thread_entry takes ownership of it, or it is deleted here
  // when pthread_create fails.
  auto* start = new Start{state};
  int rc = pthread_create(&state->handle, &attr, thread_entry, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return error(std::generic_category().message(rc));
  }
  return state;
}

}  // namespace

Status spawn_thread(const ThreadOptions& options, std::function<void()> body) {
  auto started = start_thread(options, std::move(body), /*detach=*/true);
  if (!started) return started.error();
  return ok();
}

Result<JoinableThread> spawn_joinable(const ThreadOptions& options, std::function<void()> body) {
  auto started = start_thread(options, std::move(body), /*detach=*/false);
  if (!started) return started.error();
  return JoinableThread(std::move(started).value());
}

Status join_thread(JoinableThread& thread) {
  auto& state = *thread.state_;
  if (!state.joined) {
    if (int rc = pthread_join(state.handle, nullptr); rc != 0) return error(std::generic_category().message(rc));
    // Because joined is set, a second join_thread skips pthread_join and returns the same failure
    // again.
    state.joined = true;
  }
  if (state.failure) return error(*state.failure);
  return ok();
}

void spawn_detached_or_die(std::function<void()> body, const std::string& name) {
  auto started = spawn_thread(ThreadOptions{name, 0}, std::move(body));
  if (!started) {
    print_stderr("failed to spawn thread: " + started.error_text() + "\n");
    exit_process(101);
  }
}

}  // namespace base
