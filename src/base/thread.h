#pragma once
// Threads with a name and a stack size. An uncaught exception ends the thread only; it is reported
// on standard error and, for a joined thread, seen by join_thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace base {

struct ThreadOptions {
  std::string name;            // empty: unnamed
  std::size_t stack_size = 0;  // 0: the system default
};

class JoinableThread {
 public:
  struct State;
  explicit JoinableThread(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

// Starts a detached thread. The error carries the system's text when no thread can be created.
Status spawn_thread(const ThreadOptions& options, std::function<void()> body);

// Like spawn_thread, but to be joined.
Result<JoinableThread> spawn_joinable(const ThreadOptions& options, std::function<void()> body);

// Waits for the thread; an error when the body ended by an uncaught exception (the error names it).
Status join_thread(JoinableThread& thread);

// Starts a detached thread, and treats a failure to start it as fatal (status 101): a thread that
// cannot be started is a broken invariant of the program.
void spawn_detached_or_die(std::function<void()> body, const std::string& name = {});

}  // namespace base
