/*
 * Helpers for the updater tests that run outside tools (minisign, openssl, python3) as child
 * processes and read their standard output through a pipe. run_tool waits for the child to exit
 * and throws on failure, so its output is only returned once the tool has finished. base64 goes
 * through libsodium's original, padded variant. SigningKey keeps a minisign key pair as two files
 * in a folder and signs through the tool. LoopbackHttpsServer makes a self-signed certificate,
 * starts a server script, reads its port from the first line the script prints, and stops it again
 * when destroyed.
 */
#include "updater_fixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sodium.h>

extern char** environ;

namespace updater_test {
namespace {

// Starts `argv` with its standard output on a pipe; returns the pid and the pipe's read end.
std::pair<pid_t, int> spawn_with_output(const std::vector<std::string>& argv) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of any other child; the dup2 in the spawn actions gives the
  // child a plain fd 1, which does not inherit that flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0] and returns an error number instead of setting errno.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its copy of the write end; otherwise read would never see end-of-file
  // after the child exits.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return {pid, out[0]};
}

}  // namespace

std::string run_tool(const std::vector<std::string>& argv) {
  auto [pid, fd] = spawn_with_output(argv);
  std::string output;
  char buffer[4096];
  ssize_t n;
  // Reads until end-of-file, retries after EINTR, and stops on any other error, then still waits
  // for the child.
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  int status = 0;
  // Waiting also reaps the child, so no zombie is left; EINTR only restarts the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal fails the same way as a nonzero exit, and the message carries
  // whatever it printed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed: " + output);
  }
  return output;
}

std::string base64_encode(std::string_view bytes) {
  // The encoded length includes room for the terminating NUL that libsodium writes, which is why
  // one byte is cut off afterwards.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string base64_decode(std::string_view text) {
  // Decoded bytes never outnumber the base64 characters, so the text's size is enough room.
  std::string out(text.size(), '\0');
  size_t length = 0;
  // No characters are ignored, so a line feed or any other stray character inside the text makes
  // the call fail and throws.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("not base64: " + std::string(text));
  }
  out.resize(length);
  return out;
}

void write_bytes(const fs::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a file that cannot be opened and a failed
  // write both throw.
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

SigningKey::SigningKey(const fs::path& folder, const std::string& name)
    : folder_(folder), public_file_(folder / (name + ".pub")), secret_file_(folder / (name + ".key")) {
  // -W makes a key with no password and -f overwrites key files already in the folder.
  run_tool({"minisign", "-G", "-W", "-f", "-p", public_file_.string(), "-s", secret_file_.string()});
}

std::string SigningKey::pubkey_setting() const { return base64_encode(read_bytes(public_file_)); }

std::string SigningKey::sign(std::string_view bytes, const std::string& trusted_comment, bool legacy) const {
  // A fresh folder for each signature; the signature is read back before it is removed at the end
  // of the call.
  TempFolder work;
  const fs::path message = work.path() / "package";
  const fs::path signature = work.path() / "package.minisig";
  write_bytes(message, bytes);
  std::vector<std::string> argv = {
      "minisign",         "-S", "-s",           secret_file_.string(), "-m", message.string(), "-x",
      signature.string(), "-t", trusted_comment};
  // -l makes the tool sign the bytes themselves, which the header calls the "Ed" form.
  if (legacy) argv.push_back("-l");
  run_tool(argv);
  return base64_encode(read_bytes(signature));
}

LoopbackHttpsServer::LoopbackHttpsServer(const fs::path& root) {
  // keys_ is a member, so its folder already exists when the body runs.
  certificate_ = keys_.path() / "cert.pem";
  const fs::path key = keys_.path() / "key.pem";
  run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            key.string(), "-out", certificate_.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1"});
  auto [pid, fd] =
      spawn_with_output({"python3", OB_LOOPBACK_SERVER, root.string(), certificate_.string(), key.string()});
  pid_ = pid;
  // The first line is the port; the server keeps the pipe open, so read only up to the line feed.
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  // atoi yields 0 for an empty or non-numeric line, for example when the script exits before
  // printing, and that is treated as a failed start.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    // A constructor that throws does not run the destructor, so the started child has to be
    // stopped and reaped here.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the loopback server did not start");
  }
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  if (pid_ > 0) {
    // SIGTERM and then a wait, so the child is reaped before the object goes.
    kill(pid_, SIGTERM);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string LoopbackHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace updater_test
