#pragma once
// Clocks and sleeps. Tests replace the process clock with one they step by hand.

#include <chrono>
#include <cstdint>
#include <functional>

namespace base {

using Millis = std::chrono::milliseconds;
using MonoTime = std::chrono::steady_clock::time_point;

struct WallTime {
  int64_t seconds;       // since the Unix epoch; negative before it
  uint32_t nanoseconds;  // 0..999'999'999, always forward from `seconds`
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual MonoTime monotonic_now() = 0;
  virtual WallTime unix_time_now() = 0;
  virtual void sleep(std::chrono::nanoseconds d) = 0;
  // Called on a thread that starts another; the function returned (when not empty) runs first on
  // the new thread. A clock that keeps per-thread state uses it to hand the starting thread's clock
  // on, so that a thread started late still runs on the clock that was in place when it was asked
  // for.
  virtual std::function<void()> for_new_thread() { return {}; }
};

MonoTime monotonic_now();
WallTime unix_time_now();
void sleep_thread(std::chrono::nanoseconds d);
// What a new thread runs before its body (see Clock::for_new_thread).
std::function<void()> clock_for_new_thread();

// Replace the process clock (nullptr restores the system clock). The clock must outlive its use.
void set_clock(Clock* clock);

}  // namespace base
