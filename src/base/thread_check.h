#pragma once
// "Main thread only" as a check rather than a comment. In debug and sanitizer builds an operation
// bound to one thread stops the process, naming itself, when it runs on another; release builds
// drop the check.

#include <atomic>
#include <string_view>
#include <thread>

namespace base {

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadChecks = true;
#else
inline constexpr bool kThreadChecks = false;
#endif

// The thread that made it, or the one bound to it since.
class ThreadChecker {
 public:
  bool on_bound_thread() const { return std::this_thread::get_id() == thread_.load(std::memory_order_relaxed); }
  void bind_to_this_thread() { thread_.store(std::this_thread::get_id(), std::memory_order_relaxed); }

 private:
  std::atomic<std::thread::id> thread_{std::this_thread::get_id()};
};

// Writes "<what> belongs on the main thread" to standard error and aborts.
[[noreturn]] void off_main_thread(std::string_view what);

// `what` is bound to the checker's thread, the main thread of its owner.
inline void require_main_thread(const ThreadChecker& main_thread, std::string_view what) {
  if constexpr (kThreadChecks) {
    if (!main_thread.on_bound_thread()) off_main_thread(what);
  }
}

}  // namespace base
