/*
 * Sends every time read and sleep in the process through one replaceable Clock. Each free function
 * loads the current pointer atomically and forwards the call; set_clock swaps it, and null
 * restores the system clock, which reads steady_clock and CLOCK_REALTIME.
 */
#include "base/clock.h"

#include <atomic>
#include <thread>

namespace base {
namespace {

class SystemClock final : public Clock {
 public:
  MonoTime monotonic_now() override { return std::chrono::steady_clock::now(); }
  WallTime unix_time_now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return WallTime{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
  }
  void sleep(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};

SystemClock system_clock;
std::atomic<Clock*> current{&system_clock};

}  // namespace

MonoTime monotonic_now() { return current.load()->monotonic_now(); }
WallTime unix_time_now() { return current.load()->unix_time_now(); }
void sleep_thread(std::chrono::nanoseconds d) { current.load()->sleep(d); }
std::function<void()> clock_for_new_thread() { return current.load()->for_new_thread(); }
void set_clock(Clock* clock) { current.store(clock ? clock : &system_clock); }

}  // namespace base
