/*
 * Checks the log line format and where log lines go: milliseconds since the epoch, two spaces, the
 * message and a newline. Timestamps come from the clock installed with set_clock. Tests that write
 * to standard output run in a forked child through capture_stdout, so the parent can read what was
 * written and see how the child exited. The last two tests check that lines from many threads
 * arrive whole and that a closed or unread standard output does not kill the process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/log.h"

namespace {

// Nanoseconds are truncated, not rounded: 1 s plus 999,999,999 ns gives 1999 ms. Times before the
// epoch print 0: -1 s plus 0.5 s is -500 ms, which shows as "0".
TEST(LogLine, FormatsMillisecondsSinceEpoch) {
  struct Case {
    int64_t seconds;
    uint32_t nanos;
    const char* message;
    const char* expected;
  } cases[] = {
      {0, 0, "epoch", "0  epoch\n"},
      {1, 999'999'999, "truncates", "1999  truncates\n"},
      {1'700'000'000, 123'456'789, "extensions path: /x", "1700000000123  extensions path: /x\n"},
      {-1, 500'000'000, "before the epoch", "0  before the epoch\n"},
      {INT64_MIN, 0, "far before", "0  far before\n"},
      // Past 64 bits of milliseconds the 128-bit arithmetic keeps every digit.
      {INT64_MAX, 0, "far after", "9223372036854775807000  far after\n"},
      {5, 0, "", "5000  \n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::format_log_line(c.seconds, c.nanos, c.message), c.expected) << c.message;
  }
}

// A clock whose wall time never moves, so the timestamp of each line is known in advance. Its
// monotonic time is zero and sleep returns at once.
class FixedClock : public base::Clock {
 public:
  explicit FixedClock(base::WallTime t) : t_(t) {}
  base::MonoTime monotonic_now() override { return {}; }
  base::WallTime unix_time_now() override { return t_; }
  void sleep(std::chrono::nanoseconds) override {}

 private:
  base::WallTime t_;
};

// Runs `body` in a child process whose standard output is a pipe, and returns what it wrote.
std::string capture_stdout(const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // The write end of the pipe becomes the child's standard output. Both original descriptors are
    // then closed, so the pipe's only writer is that standard output.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    body();
    // The child leaves through exit_process and never returns into the test framework's code.
    base::exit_process(0);
  }
  // The parent must drop its own write end, or read would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that crashed or exited with a nonzero status fails the calling test.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

TEST(LogLine, WritesTheClockReadingToStandardOutput) {
  std::string out = capture_stdout([] {
    // A wall time of -30 s is logged as 0.
    FixedClock before_epoch({-30, 0});
    base::set_clock(&before_epoch);
    base::log_line("main window created (toolbar + browser views)");
    // 1,234 s plus 567,000,000 ns is 1,234,567 ms.
    FixedClock later({1'234, 567'000'000});
    base::set_clock(&later);
    base::log_line("second");
    // No pointer to the local clocks is left installed when they go out of scope.
    base::set_clock(nullptr);
  });
  EXPECT_EQ(out, "0  main window created (toolbar + browser views)\n1234567  second\n");
}

TEST(LogLine, LinesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 16, kLines = 400;
  // The 300-byte payload makes each line long, so a write that was split or mixed with another
  // thread's shows up in the checks below.
  const std::string payload(300, 'x');
  std::string out = capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &payload] {
        for (int i = 0; i < kLines; ++i)
          base::log_line("t" + std::to_string(t) + " " + std::to_string(i) + " " + payload);
      });
    }
    for (auto& th : threads) th.join();
  });
  std::set<std::string> seen;
  std::size_t start = 0, count = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string line = out.substr(start, end - start);
    std::size_t gap = line.find("  ");
    ASSERT_NE(gap, std::string::npos) << line;
    std::string message = line.substr(gap + 2);
    // The text after the last space must be exactly the payload length; a line cut short or joined
    // with another fails here.
    ASSERT_EQ(message.size() - message.rfind(' ') - 1, payload.size()) << "split line: " << line.substr(0, 80);
    // The key is "t<thread> <index>". 16 threads of 400 lines give 6,400 keys, and a duplicate
    // would make seen smaller than count.
    seen.insert(message.substr(0, message.rfind(' ')));
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
  EXPECT_EQ(seen.size(), count);
}

TEST(LogLine, ClosedStandardOutputDropsTheLineWithoutDying) {
  pid_t pid = fork();
  if (pid == 0) {
    // With SIGPIPE ignored, writing to a pipe that nobody reads returns an error instead of ending
    // the process.
    base::ignore_sigpipe();
    int fds[2];
    // Status 2 makes the parent's check fail when the pipe cannot be made.
    if (pipe(fds) != 0) base::exit_process(2);
    close(fds[0]);  // nobody reads: a write would raise SIGPIPE
    dup2(fds[1], STDOUT_FILENO);
    base::log_line("into a closed pipe");
    close(STDOUT_FILENO);  // no standard output at all
    base::log_line("into nothing");
    base::exit_process(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a normal exit with status 0 shows that both log_line calls returned.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
