#pragma once
// Clocks and sleeps. Tests replace the process clock with one they step by hand.

#include <chrono>
#include <cstdint>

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
};

MonoTime monotonic_now();
WallTime unix_time_now();
void sleep_thread(std::chrono::nanoseconds d);

// Replace the process clock (nullptr restores the system clock). The clock must outlive its use.
void set_clock(Clock* clock);

}  // namespace base
