#pragma once
// The one first-in, first-out queue from any thread to the main loop.
//
// On the main thread work runs at once. From another thread it is queued, and the main loop runs
// the queue in the order it was filled; a query waits for the main thread's answer. Once the queue
// is closed (the loop has ended), posting fails and queries answer with an error: nothing hangs.

#include <glib.h>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "base/result.h"
#include "base/thread_check.h"

namespace host::gtk {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  static constexpr const char* kEndedText = "the main loop has ended";

  // Created on the main thread, which owns `context`'s loop.
  static std::shared_ptr<MainQueue> create(GMainContext* context = nullptr);

  bool on_main_thread() const { return main_thread_.on_bound_thread(); }
  const base::ThreadChecker& main_thread() const { return main_thread_; }

  // Queues `work`; an error once the queue is closed. Never runs `work` inline.
  base::Status post(std::function<void()> work);

  // Runs `work` inline on the main thread; from another thread queues it and waits for its result.
  template <class T>
  base::Result<T> query(std::function<base::Result<T>()> work) {
    if (on_main_thread()) return work();
    auto answer = std::make_shared<std::promise<base::Result<T>>>();
    auto future = answer->get_future();
    // The queue holds the only promise, so dropping the work unanswered breaks it.
    auto posted = post([answer = std::move(answer), work = std::move(work)] { answer->set_value(work()); });
    if (!posted) return posted.error();
    try {
      return future.get();
    } catch (const std::future_error&) {  // dropped unanswered when the queue closed
      return base::Error{kEndedText};
    }
  }

  // Main thread: no more posts; pending work is dropped, which answers waiting queries with an
  // error.
  void close();
  bool closed() const;

  ~MainQueue();

 private:
  explicit MainQueue(GMainContext* context);
  static gboolean drain(gpointer self);

  GMainContext* context_;
  base::ThreadChecker main_thread_;  // the thread that created it
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  bool wake_scheduled_ = false;
  bool closed_ = false;
};

}  // namespace host::gtk
