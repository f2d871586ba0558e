// The fake clock. Time moves only when the test advances it; a sleeper wakes when the time reaches
// its deadline.
//
// Threads of the application loop for ever, so a test ends with threads still asleep in its clock.
// The process clock is therefore one switch that is never destroyed: it forwards to the clock
// installed now, and a thread stays with the clock it was started under (or, for a thread started
// some other way, the one it first slept in). When that clock is gone the thread's time stands still
// and it parks for good at its next sleep, so the next test's clock never sees it: not even a thread
// that a test asked for and the system started only after the next test had begun. The thread that
// installs the clocks (the test's own) is never bound: it outlives them all.

#include <functional>
#include <set>
#include <thread>

#include "host/fake/fake_host.h"

namespace host::fake {

using std::chrono::nanoseconds;

struct FakeClock::State {
  std::mutex mutex;
  std::condition_variable cv;
  nanoseconds now{0};
  base::WallTime wall{1'700'000'000, 0};  // the wall time at `wall_at`
  nanoseconds wall_at{0};
  std::multiset<nanoseconds> deadlines;  // one entry per thread inside sleep
  bool closed = false;

  // With the lock held: the threads whose deadline has not come yet.
  std::size_t sleeping() const {
    return static_cast<std::size_t>(std::distance(deadlines.upper_bound(now), deadlines.end()));
  }
};

namespace {

using State = FakeClock::State;

// A sleeper whose clock has gone waits here until the process ends.
[[noreturn]] void park(std::unique_lock<std::mutex>& lock, State& s) {
  for (;;) s.cv.wait(lock);
}

void sleep_in(const std::shared_ptr<State>& s, nanoseconds d) {
  std::unique_lock lock(s->mutex);
  if (s->closed) park(lock, *s);
  if (d <= nanoseconds::zero()) return;
  nanoseconds deadline = s->now + d;
  auto entry = s->deadlines.insert(deadline);
  s->cv.notify_all();
  s->cv.wait(lock, [&] { return s->closed || s->now >= deadline; });
  if (s->closed) park(lock, *s);
  s->deadlines.erase(entry);
}

base::MonoTime mono_of(State& s) {
  std::lock_guard lock(s.mutex);
  return base::MonoTime() + std::chrono::hours(1) + std::chrono::duration_cast<base::MonoTime::duration>(s.now);
}

base::WallTime wall_of(State& s) {
  std::lock_guard lock(s.mutex);
  nanoseconds total = std::chrono::seconds(s.wall.seconds) + nanoseconds(s.wall.nanoseconds) + (s.now - s.wall_at);
  auto secs = std::chrono::floor<std::chrono::seconds>(total);
  return base::WallTime{secs.count(), static_cast<uint32_t>((total - secs).count())};
}

class ClockSwitch final : public base::Clock {
 public:
  void set_current(std::shared_ptr<State> s) {
    std::lock_guard lock(mutex_);
    current_ = std::move(s);
    installer_ = std::this_thread::get_id();
  }
  void clear_current(const std::shared_ptr<State>& s) {
    std::lock_guard lock(mutex_);
    if (current_ == s) current_.reset();
  }

  base::MonoTime monotonic_now() override {
    std::shared_ptr<State> s = pick();
    return s ? mono_of(*s) : std::chrono::steady_clock::now();
  }

  base::WallTime unix_time_now() override {
    std::shared_ptr<State> s = pick();
    if (s) return wall_of(*s);
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::floor<std::chrono::seconds>(since);
    return base::WallTime{secs.count(),
                          static_cast<uint32_t>(std::chrono::duration_cast<nanoseconds>(since - secs).count())};
  }

  void sleep(nanoseconds d) override {
    if (d <= nanoseconds::zero()) return;
    std::shared_ptr<State> s;
    {
      std::lock_guard lock(mutex_);
      // The test's own thread outlives every clock, so it always takes the clock of the moment.
      if (std::this_thread::get_id() == installer_) {
        s = current_;
      } else {
        if (!bound_) bound_ = current_;
        s = bound_;
      }
    }
    if (s) {
      sleep_in(s, d);
    } else {
      std::this_thread::sleep_for(d);
    }
  }

  std::function<void()> for_new_thread() override {
    std::shared_ptr<State> s;
    {
      std::lock_guard lock(mutex_);
      s = (std::this_thread::get_id() == installer_ || !bound_) ? current_ : bound_;
    }
    if (!s) return {};
    return [s] { bound_ = s; };
  }

 private:
  // The clock whose time this thread reads: its own (standing still once it is gone), else the one
  // installed now.
  std::shared_ptr<State> pick() {
    if (bound_) return bound_;
    std::lock_guard lock(mutex_);
    return current_;
  }

  std::mutex mutex_;
  std::shared_ptr<State> current_;
  std::thread::id installer_;
  static thread_local std::shared_ptr<State> bound_;
};

thread_local std::shared_ptr<State> ClockSwitch::bound_;

ClockSwitch& process_switch() {
  // Never destroyed: threads may still reach it while the process exits.
  static ClockSwitch* s = new ClockSwitch;
  return *s;
}

}  // namespace

FakeClock::FakeClock() : state_(std::make_shared<State>()) {}

FakeClock::~FakeClock() {
  process_switch().clear_current(state_);
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->cv.notify_all();
}

void FakeClock::install() {
  process_switch().set_current(state_);
  base::set_clock(&process_switch());
}

base::MonoTime FakeClock::monotonic_now() { return mono_of(*state_); }
base::WallTime FakeClock::unix_time_now() { return wall_of(*state_); }
void FakeClock::sleep(nanoseconds d) { sleep_in(state_, d); }

void FakeClock::advance(nanoseconds d) {
  {
    std::lock_guard lock(state_->mutex);
    state_->now += d;
  }
  state_->cv.notify_all();
}

bool FakeClock::wait_for_sleepers(std::size_t n, std::chrono::milliseconds patience) {
  std::unique_lock lock(state_->mutex);
  return state_->cv.wait_for(lock, patience, [&] { return state_->sleeping() >= n; });
}

std::size_t FakeClock::sleepers() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleeping();
}

void FakeClock::set_wall_time(base::WallTime t) {
  std::lock_guard lock(state_->mutex);
  state_->wall = t;
  state_->wall_at = state_->now;
}

}  // namespace host::fake
