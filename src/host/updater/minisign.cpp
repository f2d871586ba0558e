/*
 * Parses minisign public keys and checks minisign signatures with libsodium. Both entry points
 * first make sure libsodium has started. They then decode the outer base64 into the text file,
 * split it into lines and decode the inner base64 lines into blobs whose lengths must match
 * exactly. verify_signature checks the package signature first and the global signature second,
 * and returns the trusted comment only after both pass.
 */
#include "host/updater/minisign.h"

#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace host::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // sodium_init is safe to call from several threads and more than once; a failure leaves the
  // library unusable, which no later call could repair.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<uint8_t>> decode_base64(std::string_view text) {
  // Three bytes for every four characters, plus three spare bytes for a length not divisible by
  // four; for example, 10 characters get room for 9 bytes.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // With no ignore set, decoding stops at the first character outside the alphabet, such as a line
  // break, and `end` then points before the text's end; that counts as invalid here.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  // Trims the buffer to the bytes actually decoded.
  out.resize(length);
  return out;
}

// The lines of a small text file; a final line feed ends the last line rather than starting another.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Drops a carriage return, so files with CRLF endings split into the same lines.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

base::Error signature_error(const std::string& what) { return base::error("signature: " + what); }

}  // namespace

std::string key_id_text(const std::array<uint8_t, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last byte to the first; with key_id[0] = 0x01 and every other byte 0, the text
  // is "0000000000000001".
  for (size_t i = key_id.size(); i-- > 0;) {
    text += kHex[key_id[i] >> 4];
    text += kHex[key_id[i] & 15];
  }
  return text;
}

base::Result<PublicKey> parse_public_key(std::string_view file_base64) {
  if (!sodium_ready()) return base::error("public key: the cryptography library cannot start");
  auto file = decode_base64(file_base64);
  if (!file) return base::error("public key: not valid base64");
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto lines = split_lines(text);
  // Exactly two lines; a final line feed does not add an empty third line, because split_lines
  // ends the last line there.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return base::error("public key: not a minisign public-key file");
  }
  auto blob = decode_base64(lines[1]);
  PublicKey key;
  // The blob must be 2 + 8 + 32 = 42 bytes: algorithm, key id, key.
  if (!blob || blob->size() != 2 + key.key_id.size() + key.key.size()) {
    return base::error("public key: the key line is malformed");
  }
  // Keys name only "Ed"; the prehashed "ED" appears in signature files alone.
  if (std::memcmp(blob->data(), "Ed", 2) != 0) return base::error("public key: unknown algorithm");
  std::memcpy(key.key_id.data(), blob->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), blob->data() + 2 + key.key_id.size(), key.key.size());
  return key;
}

base::Result<std::string> verify_signature(const PublicKey& key, std::string_view message,
                                           std::string_view signature_base64) {
  if (!sodium_ready()) return signature_error("the cryptography library cannot start");
  auto file = decode_base64(signature_base64);
  if (!file) return signature_error("not valid base64");
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto lines = split_lines(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return signature_error("not a minisign signature file");
  }

  auto blob = decode_base64(lines[1]);
  constexpr size_t kSigLength = crypto_sign_BYTES;
  // The blob must be 2 + 8 + 64 = 74 bytes: algorithm, key id, signature.
  if (!blob || blob->size() != 2 + key.key_id.size() + kSigLength) {
    return signature_error("the signature line is malformed");
  }
  const std::string_view algorithm(reinterpret_cast<const char*>(blob->data()), 2);
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return signature_error("unknown algorithm");

  std::array<uint8_t, 8> key_id;
  std::memcpy(key_id.data(), blob->data() + 2, key_id.size());
  // Compared before any cryptography, so a wrong key is reported with both ids instead of as a bad
  // signature.
  if (key_id != key.key_id) {
    return signature_error("key id mismatch (signed with key " + key_id_text(key_id) + ", expected " +
                           key_id_text(key.key_id) + ")");
  }
  const uint8_t* sig = blob->data() + 2 + key_id.size();

  auto global = decode_base64(lines[3]);
  if (!global || global->size() != kSigLength) return signature_error("the trusted comment's signature is malformed");

  int verified;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so this is the unkeyed BLAKE2b-512 digest of the whole
    // message, which is what the "ED" signature covers.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest;
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                                           key.key.data());
  }
  if (verified != 0) return signature_error("the package does not match its signature");

  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes followed by the comment text without its
  // prefix.
  std::vector<uint8_t> signed_comment(sig, sig + kSigLength);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0) {
    return signature_error("the trusted comment does not match its signature");
  }
  return std::string(comment);
}

}  // namespace host::updater
