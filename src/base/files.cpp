#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

namespace base {
namespace {

Error sys_error(const std::string& what, const Path& p, int err) {
  return error(what + " " + p.string() + ": " + std::strerror(err));
}

Error not_regular(const Path& p, mode_t mode) {
  const char* kind = S_ISFIFO(mode)  ? "a named pipe"
                     : S_ISCHR(mode) ? "a character device"
                     : S_ISBLK(mode) ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";
  return error("cannot read " + p.string() + ": " + kind + ", not a regular file");
}

Error too_large(const Path& p, std::size_t max_bytes) {
  return error("cannot read " + p.string() + ": larger than the limit of " + std::to_string(max_bytes) + " bytes");
}

// Writes all bytes to an open descriptor, retrying short writes.
bool write_fd(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_file(const Path& p, std::size_t max_bytes) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer; O_NOCTTY: a terminal
  // device must not become this process's controlling terminal.
  Fd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    struct stat st {};
    // A socket cannot be opened at all; say so rather than "No such device or address".
    if (err == ENXIO && ::stat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return not_regular(p, st.st_mode);
    return sys_error("cannot read", p, err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return sys_error("cannot read", p, errno);
  if (S_ISDIR(st.st_mode)) return sys_error("cannot read", p, EISDIR);
  if (!S_ISREG(st.st_mode)) return not_regular(p, st.st_mode);
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large(p, max_bytes);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  // One byte past the limit is enough to know that a file grew beyond it.
  for (;;) {
    const std::size_t room = max_bytes - out.size();  // never below 0: the loop ends past the limit
    ssize_t n = ::read(fd.get(), buf, room < sizeof buf ? room + 1 : sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sys_error("cannot read", p, errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > max_bytes) return too_large(p, max_bytes);
  }
  return out;
}

Status write_file(const Path& p, std::string_view bytes) {
  Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return sys_error("cannot write", p, errno);
  if (!write_fd(fd.get(), bytes)) return sys_error("cannot write", p, errno);
  if (::close(fd.release()) != 0) return sys_error("cannot write", p, errno);
  return ok();
}

Status replace_file_atomically(const Path& p, std::string_view bytes) {
  const Path dir = p.has_parent_path() ? p.parent_path() : Path(".");
  std::random_device rd;
  const Path tmp = dir / ("." + p.filename().string() + ".tmp-" + std::to_string(rd()));
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) return sys_error("cannot write", p, errno);
  auto fail = [&](int err) {
    ::unlink(tmp.c_str());
    return sys_error("cannot write", p, err);
  };
  if (!write_fd(fd.get(), bytes)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(tmp.c_str(), p.c_str()) != 0) return fail(errno);
  // The rename is durable only once the folder's entry is on disk.
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
  return ok();
}

}  // namespace base
