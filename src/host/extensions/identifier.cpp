/*
 * Computes 32-letter extension identifiers from bytes: either a decoded manifest key or the bytes
 * of a folder's path. The bytes are hashed with SHA-256, and the hash's first 16 bytes are written
 * as letters. A separate check recognises text of that form.
 */
#include "host/extensions/identifier.h"

#include <sodium.h>

#include <array>
#include <vector>

namespace host::extensions {
namespace {

constexpr std::size_t kIdLength = 32;

// libsodium wants one initialisation before use; it is safe to repeat and to race.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

// The first 16 bytes of the digest, each nibble written as a letter: 0 -> 'a' ... 15 -> 'p'.
std::string id_from_bytes(const unsigned char* data, std::size_t length) {
  ensure_sodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), data, length);
  std::string id;
  id.reserve(kIdLength);
  for (std::size_t i = 0; i < kIdLength / 2; ++i) {
    // Each byte gives two letters, high nibble first. For example, 0x3c gives 'd' (3) and then 'm'
    // (12).
    id.push_back(static_cast<char>('a' + (digest[i] >> 4)));
    id.push_back(static_cast<char>('a' + (digest[i] & 0x0f)));
  }
  return id;
}

}  // namespace

bool is_extension_id(std::string_view text) {
  if (text.size() != kIdLength) return false;
  for (char c : text) {
    if (c < 'a' || c > 'p') return false;
  }
  return true;
}

base::Result<std::string> extension_id_from_key(std::string_view base64_key) {
  ensure_sodium();
  // The buffer holds three bytes for every four base64 characters, plus three more.
  std::vector<unsigned char> key(base64_key.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // An empty key is refused before decoding. The `end` check refuses text with anything after the
  // base64 data, because no characters are given as ignorable.
  if (base64_key.empty() ||
      sodium_base642bin(key.data(), key.size(), base64_key.data(), base64_key.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != base64_key.data() + base64_key.size()) {
    return base::error("the manifest's key is not valid base64");
  }
  return id_from_bytes(key.data(), length);
}

std::string extension_id_from_path(const base::Path& absolute_folder) {
  // The path's native bytes are hashed. The same folder at a different path gets a different
  // identifier.
  const std::string& bytes = absolute_folder.native();
  return id_from_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace host::extensions
