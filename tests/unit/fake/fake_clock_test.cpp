// The fake clock: time moves only when the test says so, and sleepers wake by their deadlines.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/thread.h"
#include "host/fake/fake_host.h"

namespace {

using namespace std::chrono_literals;
using host::fake::FakeClock;

struct ClockFixture : ::testing::Test {
  FakeClock clock;
  void SetUp() override { clock.install(); }
  void TearDown() override { base::set_clock(nullptr); }

  // Polls in real time, generously, for a state another thread reaches.
  template <class Pred>
  static bool eventually(Pred pred) {
    for (int i = 0; i < 60000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return pred();
  }
};

TEST_F(ClockFixture, TimeMovesOnlyWhenAdvanced) {
  base::MonoTime t0 = base::monotonic_now();
  base::WallTime w0 = base::unix_time_now();
  EXPECT_EQ(base::monotonic_now(), t0);
  clock.advance(1500ms);
  EXPECT_EQ(base::monotonic_now() - t0, 1500ms);

  base::WallTime w1 = base::unix_time_now();
  EXPECT_EQ(w1.seconds - w0.seconds, 1);
  EXPECT_EQ(w1.nanoseconds, (w0.nanoseconds + 500'000'000u) % 1'000'000'000u);

  clock.set_wall_time(base::WallTime{-2, 999'000'000});
  clock.advance(2ms);
  base::WallTime w2 = base::unix_time_now();
  EXPECT_EQ(w2.seconds, -1);
  EXPECT_EQ(w2.nanoseconds, 1'000'000u);
}

TEST_F(ClockFixture, SleepersWakeInDeadlineOrder) {
  const std::chrono::milliseconds lengths[] = {30ms, 10ms, 20ms};
  std::atomic<bool> woke[3] = {false, false, false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      base::sleep_thread(lengths[i]);
      woke[i] = true;
    });
  }
  ASSERT_TRUE(clock.wait_for_sleepers(3));

  clock.advance(15ms);  // past 10 only
  ASSERT_TRUE(eventually([&] { return woke[1].load(); }));
  EXPECT_EQ(clock.sleepers(), 2u);
  EXPECT_FALSE(woke[0] || woke[2]);

  clock.advance(5ms);  // exactly 20: a deadline reached wakes its sleeper
  ASSERT_TRUE(eventually([&] { return woke[2].load(); }));
  EXPECT_EQ(clock.sleepers(), 1u);
  EXPECT_FALSE(woke[0]);

  clock.advance(10ms);
  ASSERT_TRUE(eventually([&] { return woke[0].load(); }));
  EXPECT_EQ(clock.sleepers(), 0u);
  for (auto& t : threads) t.join();
}

TEST_F(ClockFixture, LoopingSleeperIsSteppedOnePassAtATime) {
  std::atomic<int> passes{0};
  std::thread looper([&] {
    for (int i = 0; i < 3; ++i) {
      base::sleep_thread(200ms);
      ++passes;
    }
  });
  for (int expected = 1; expected <= 3; ++expected) {
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_EQ(passes.load(), expected - 1);
    clock.advance(200ms);
    ASSERT_TRUE(eventually([&] { return passes.load() == expected; }));
  }
  looper.join();
}

// A thread asked for under one clock may first run after that clock is gone and the next test's is
// in place: it must keep to its own clock, neither counting as a sleeper of the new one nor reading
// its time.
TEST_F(ClockFixture, AThreadStartedLateKeepsTheClockItWasStartedUnder) {
  std::atomic<bool> go{false};
  std::atomic<bool> read{false};
  base::MonoTime seen{};
  {
    FakeClock first;
    first.install();
    first.advance(5s);
    ASSERT_TRUE(base::spawn_thread({"late", 0}, [&] {
                  while (!go) std::this_thread::sleep_for(1ms);
                  seen = base::monotonic_now();
                  read = true;
                  base::sleep_thread(10ms);  // parks for good: its clock is gone
                }).ok());
  }
  clock.install();
  go = true;
  ASSERT_TRUE(eventually([&] { return read.load(); }));
  EXPECT_EQ(seen - base::monotonic_now(), 5s);
  EXPECT_FALSE(clock.wait_for_sleepers(1, 200ms));
}

TEST_F(ClockFixture, ZeroSleepReturnsAtOnce) {
  base::sleep_thread(0ms);
  EXPECT_EQ(clock.sleepers(), 0u);
}

}  // namespace
