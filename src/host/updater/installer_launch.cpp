#include "host/updater/installer_launch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host::updater {
namespace {

constexpr std::string_view kInstallerName = "obrinthal-desktop-installer";

base::Error system_error(const std::string& what, int err) {
  return base::error(what + ": " + std::generic_category().message(err));
}

base::Status write_executable(const base::Path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return system_error("install: cannot write the installer", errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return system_error("install: cannot write the installer", err);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // The creation mode passed through the umask; the installer must be executable whatever it is.
  if (::fchmod(fd, 0700) != 0) {
    const int err = errno;
    ::close(fd);
    return system_error("install: cannot make the installer executable", err);
  }
  if (::close(fd) != 0) return system_error("install: cannot write the installer", errno);
  return base::ok();
}

// Reports errno to the waiting parent and ends the child. Only async-signal-safe calls from here on.
[[noreturn]] void child_fail(int report_fd) {
  const int err = errno;
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// Marks every descriptor above standard error close-on-exec, so that the installer starts with only
// standard input, output and error: whatever this process has open (its files, pipes, sockets) is
// none of the installer's business and must not stay open for as long as the installer runs. The
// report pipe stays open until exec, as it must. Runs in the forked child: no allocation, only
// system calls.
bool close_inherited_descriptors() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return true;
  // Kernels before 5.11 lack the flag: walk the descriptor table in /proc with raw getdents64.
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(dirent64) char buffer[4096];
  long n;
  while ((n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
    for (long offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      int fd = 0;
      const char* c = entry->d_name;
      if (*c < '0' || *c > '9') continue;  // "." and ".."
      for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
      if (fd > 2 && fd != dir) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  const int err = errno;
  ::close(dir);
  errno = err;  // what child_fail reports when the walk failed
  return n == 0;
}

// Double fork: the middle child starts a new session, forks the installer and ends at once, so the
// installer belongs to no one here and leaves no zombie. Its exec failure comes back through a
// close-on-exec pipe, which reads empty once exec has succeeded.
base::Status start_detached(const base::Path& program, const std::string& argument) {
  std::string path = program.string();
  std::string arg = argument;
  char* argv[] = {path.data(), arg.data(), nullptr};

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return system_error("install: cannot start the installer", errno);

  const pid_t middle = ::fork();
  if (middle < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return system_error("install: cannot start the installer", err);
  }
  if (middle == 0) {
    ::close(report[0]);
    if (::setsid() < 0) child_fail(report[1]);
    const pid_t installer = ::fork();
    if (installer < 0) child_fail(report[1]);
    if (installer > 0) ::_exit(0);
    // This process ignores SIGPIPE and its threads may block signals; the installer starts clean.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (!close_inherited_descriptors()) child_fail(report[1]);
    ::execve(argv[0], argv, environ);
    child_fail(report[1]);
  }

  ::close(report[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n > 0) return system_error("install: cannot start the installer", err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return base::error("install: cannot start the installer");
  return base::ok();
}

}  // namespace

base::Result<base::Path> launch_installer(std::string_view program, const std::string& argument) {
  std::error_code ec;
  base::Path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return base::error("install: no temporary folder: " + ec.message());
  std::string pattern = (temp / "obrinthal-update-XXXXXX").string();
  // mkdtemp creates the folder with mode 0700: no other user can swap the installer before it starts.
  if (::mkdtemp(pattern.data()) == nullptr) return system_error("install: cannot create a private folder", errno);
  const base::Path folder(pattern);
  const base::Path installer = folder / kInstallerName;

  base::Status started = write_executable(installer, program);
  if (started) started = start_detached(installer, argument);
  if (!started) {
    std::filesystem::remove_all(folder, ec);
    return started.error();
  }
  return installer;
}

}  // namespace host::updater
