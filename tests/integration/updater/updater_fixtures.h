#pragma once
// What the updater's tests make for themselves: a private folder, a minisign key pair made with the
// minisign tool, and a loopback HTTPS server with a certificate made with the openssl tool.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace updater_test {

namespace fs = std::filesystem;

// Runs a program found on PATH and waits for it; throws when it cannot start or fails.
std::string run_tool(const std::vector<std::string>& argv);

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

void write_bytes(const fs::path& p, std::string_view bytes);
std::string read_bytes(const fs::path& p);

using obtest::TempFolder;

class SigningKey {
 public:
  // Makes a key pair without a password in `folder`, under `name`.
  SigningKey(const fs::path& folder, const std::string& name);
  // The updater's "pubkey" setting: the base64 of the public-key file.
  std::string pubkey_setting() const;
  // The base64 of the signature file for `bytes`, with `trusted_comment`; `legacy` signs the bytes
  // themselves ("Ed") rather than their BLAKE2b-512 hash ("ED").
  std::string sign(std::string_view bytes, const std::string& trusted_comment, bool legacy = false) const;

 private:
  fs::path folder_;
  fs::path public_file_;
  fs::path secret_file_;
};

class LoopbackHttpsServer {
 public:
  // Serves the files of `root` (see the server script for its paths).
  explicit LoopbackHttpsServer(const fs::path& root);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  std::string url(const std::string& path) const;  // path starts with '/'
  int port() const { return port_; }
  // The server's self-signed certificate: the one certificate a test trusts.
  const fs::path& certificate() const { return certificate_; }

 private:
  TempFolder keys_;
  fs::path certificate_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace updater_test
