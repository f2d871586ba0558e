#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include "base/log.h"

namespace base {
namespace {

// A temporary file older than this, by the folder's own clock, belongs to no save in progress: a
// save holds its temporary file only while it writes, syncs and renames it.
constexpr time_t kStaleTemporarySeconds = time_t{10} * 60;

Error sys_error(const std::string& what, const Path& p, int err) {
  return error(what + " " + p.string() + ": " + std::generic_category().message(err));
}

Error not_regular(const Path& p, mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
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

// The temporary files of `file` are named "." + its name + ".tmp-" + decimal digits.
std::string temporary_prefix(const Path& file) { return "." + file.filename().string() + ".tmp-"; }

bool is_temporary_of(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the regular files of `file`'s temporary naming in `dir` last written at least
// kStaleTemporarySeconds before `now`, a time of the folder's own file system. Best effort: a save
// has succeeded by now, and what cannot be removed is tried again at the next one.
void remove_stale_temporaries(const Path& dir, const Path& file, time_t now) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
  if (!folder) return;
  const std::string prefix = temporary_prefix(file);
  while (const dirent* entry = ::readdir(folder.get())) {
    if (!is_temporary_of(entry->d_name, prefix)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(folder.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || now - st.st_mtime < kStaleTemporarySeconds) continue;
    ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
  }
}

// What a save finds in its file's place and keeps rather than renames over: a folder, which a rename
// cannot replace and which may hold the user's files, or a loop of links. Null when it is neither.
const char* kept_in_the_way(const Path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return nullptr;
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISLNK(st.st_mode) && ::stat(p.c_str(), &st) != 0 && errno == ELOOP) return "a loop of links";
  return nullptr;
}

// Enough names for every thing a user could leave in one file's place; past them a save gives up
// rather than search on.
constexpr int kMaxMovedAside = 1000;

// Renames what is at `p` to the first free one of "<p>.damaged", "<p>.damaged-2", ...: a name
// already taken is never replaced, so an earlier thing moved aside stays.
Result<Path> move_aside(const Path& p) {
  for (int attempt = 1; attempt <= kMaxMovedAside; ++attempt) {
    Path aside = p;
    aside += attempt == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(attempt);
    if (::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // A file system without renames that refuse to replace: look first. Only another save at
      // the same moment could take the name in between.
      struct stat st {};
      if (::lstat(aside.c_str(), &st) == 0) continue;
      if (::rename(p.c_str(), aside.c_str()) == 0) return aside;
      err = errno;
    }
    if (err != EEXIST) return sys_error("cannot move aside", p, err);
  }
  return error("cannot move aside " + p.string() + ": " + std::to_string(kMaxMovedAside) +
               " earlier things moved aside hold every name");
}

}  // namespace

FileRead read_file_with_outcome(const Path& p, std::size_t max_bytes) {
  const auto unusable = [](Error e) { return FileRead{ReadOutcome::kUnusable, std::move(e)}; };
  const auto failed = [](Error e) { return FileRead{ReadOutcome::kFailed, std::move(e)}; };
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer; O_NOCTTY: a terminal
  // device must not become this process's controlling terminal.
  Fd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    struct stat st {};
    // A socket cannot be opened at all; say so rather than "No such device or address".
    if (err == ENXIO && ::stat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      return unusable(not_regular(p, st.st_mode));
    switch (err) {
      case ENOENT: return {ReadOutcome::kMissing, sys_error("cannot read", p, err)};
      case ELOOP:
      case EACCES:
      case EPERM:
      case ENXIO:  // a device without its driver
        return unusable(sys_error("cannot read", p, err));
      default: return failed(sys_error("cannot read", p, err));
    }
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(sys_error("cannot read", p, errno));
  if (S_ISDIR(st.st_mode)) return unusable(sys_error("cannot read", p, EISDIR));
  if (!S_ISREG(st.st_mode)) return unusable(not_regular(p, st.st_mode));
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return unusable(too_large(p, max_bytes));
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  // One byte past the limit is enough to know that a file grew beyond it.
  for (;;) {
    const std::size_t room = max_bytes - out.size();  // never below 0: the loop ends past the limit
    ssize_t n = ::read(fd.get(), buf, room < sizeof buf ? room + 1 : sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(sys_error("cannot read", p, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > max_bytes) return unusable(too_large(p, max_bytes));
  }
  return {ReadOutcome::kRead, std::move(out)};
}

Result<std::string> read_file(const Path& p, std::size_t max_bytes) {
  return read_file_with_outcome(p, max_bytes).content;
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
  const Path tmp = dir / (temporary_prefix(p) + std::to_string(rd()));
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) return sys_error("cannot write", p, errno);
  auto fail = [&](int err) {
    ::unlink(tmp.c_str());
    return sys_error("cannot write", p, err);
  };
  if (!write_fd(fd.get(), bytes)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  // The time the file system gave the new file is "now" by the same clock as the other files'
  // times, also on a network file system whose server keeps another time than this machine.
  struct stat written {};
  if (::fstat(fd.get(), &written) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (const char* kind = kept_in_the_way(p)) {
    auto aside = move_aside(p);
    if (!aside) {
      ::unlink(tmp.c_str());
      return error("cannot write " + p.string() + ": " + kind + " is in its place; " + aside.error_text());
    }
    log_line(p.string() + ": " + kind + " was in its place, moved aside to " + aside->string());
  }
  if (::rename(tmp.c_str(), p.c_str()) != 0) return fail(errno);
  // The rename is durable only once the folder's entry is on disk.
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
  remove_stale_temporaries(dir, p, written.st_mtime);
  return ok();
}

}  // namespace base
