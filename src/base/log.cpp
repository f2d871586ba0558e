#include "base/log.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "base/clock.h"

namespace base {
namespace {

std::mutex& output_lock() {
  static std::mutex m;
  return m;
}

// One write(2) loop per line: the lock keeps lines from different threads whole, and going past
// stdio means nothing is left in a buffer when the process ends through _exit.
void write_all(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // no standard output, or a closed pipe: the line is dropped
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string to_decimal(unsigned __int128 v) {
  if (v == 0) return "0";
  std::string digits;
  while (v > 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return std::string(digits.rbegin(), digits.rend());
}

}  // namespace

std::string format_log_line(int64_t seconds, uint32_t nanoseconds, std::string_view message) {
  unsigned __int128 ms = 0;
  if (seconds >= 0) {
    ms = static_cast<unsigned __int128>(seconds) * 1000u + nanoseconds / 1'000'000u;
  }
  std::string line = to_decimal(ms);
  line += "  ";
  line += message;
  line += '\n';
  return line;
}

void log_line(std::string_view message) {
  const WallTime now = unix_time_now();
  print_stdout(format_log_line(now.seconds, now.nanoseconds, message));
}

void print_stdout(std::string_view text) {
  std::lock_guard<std::mutex> guard(output_lock());
  write_all(STDOUT_FILENO, text);
}

void print_stderr(std::string_view text) {
  std::lock_guard<std::mutex> guard(output_lock());
  write_all(STDERR_FILENO, text);
}

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

void exit_process(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace base
