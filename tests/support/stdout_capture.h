#pragma once
// Captures what the process writes to standard output (file descriptor 1) while an object of this
// type lives, so that a test can read the program's log lines. Everything written through fd 1 in
// that time lands in a private temporary file, from every thread.

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace obtest {

class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    if (!file_) throw std::runtime_error("stdout capture: no temporary file");
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ < 0 || ::dup2(::fileno(file_), STDOUT_FILENO) < 0)
      throw std::runtime_error("stdout capture: dup failed");
  }
  ~StdoutCapture() {
    restore();
    if (file_) std::fclose(file_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Everything written so far.
  std::string text() const {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
      ssize_t n = ::pread(::fileno(file_), buf, sizeof buf, at);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return out;
  }

  // The messages of the log lines written so far: each line without its "<milliseconds>  " prefix.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(start, end - start);
      std::size_t digits = line.find_first_not_of("0123456789");
      if (digits != std::string::npos && digits > 0 && line.compare(digits, 2, "  ") == 0) line.erase(0, digits + 2);
      out.push_back(line);
      start = end + 1;
    }
    return out;
  }

  // Puts standard output back; text() still reads what was captured.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace obtest
