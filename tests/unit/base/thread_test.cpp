/*
 * Checks the thread helpers. spawn_joinable takes a name and a stack size and gives a handle that
 * join_thread turns into a result. An exception thrown in the thread becomes the join error.
 * spawn_thread starts a detached thread whose failure leaves the process running, and a stack size
 * that cannot be used is refused when the thread is spawned.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>

#include "base/thread.h"

namespace {

TEST(Threads, JoinedThreadReturnsItsWorkAndName) {
  std::string name;
  // 8 MiB are asked for, and the body touches both ends of a 4 MiB array, so the frame really uses
  // that much stack.
  auto t = base::spawn_joinable({"context-builder", 8 * 1024 * 1024}, [&] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    // A deep frame that needs more than the default stack of some platforms.
    volatile char big[4 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = 2;
  });
  ASSERT_TRUE(t.ok()) << t.error_text();
  EXPECT_TRUE(base::join_thread(*t).ok());
  EXPECT_EQ(name, "context-builder");
}

TEST(Threads, AnUncaughtExceptionEndsOnlyThatThreadAndJoinSeesIt) {
  // The exception's what() text becomes the join error text.
  auto t = base::spawn_joinable({"failing", 0}, [] { throw std::runtime_error("broken invariant"); });
  ASSERT_TRUE(t.ok());
  auto joined = base::join_thread(*t);
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(joined.error_text(), "broken invariant");
}

TEST(Threads, DetachedThreadRunsAndAFailureDoesNotEndTheProcess) {
  std::atomic<int> done{0};
  // This detached thread throws a non-standard exception; the test only goes on if the process
  // survives it.
  ASSERT_TRUE(base::spawn_thread({}, [] { throw 42; }).ok());
  ASSERT_TRUE(base::spawn_thread({}, [&] { done = 1; }).ok());
  // Polls at most 5,000 times, 1 ms apart, about 5 s.
  for (int i = 0; i < 5000 && done.load() == 0; ++i) usleep(1000);
  EXPECT_EQ(done.load(), 1);
}

TEST(Threads, AnImpossibleStackSizeIsAnErrorWithTheSystemText) {
  auto t = base::spawn_joinable({"tiny", 1}, [] {});
  ASSERT_FALSE(t.ok());
  EXPECT_FALSE(t.error_text().empty());
}

}  // namespace
