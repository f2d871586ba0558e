#pragma once
// The minisign signature format, checked with libsodium.
//
// A public-key file is two lines: an untrusted comment, then the base64 of "Ed", the 8-byte key id
// and the 32-byte Ed25519 key. A signature file is four lines: an untrusted comment; the base64 of the
// algorithm ("Ed": Ed25519 over the bytes, "ED": Ed25519 over their BLAKE2b-512), the key id and the
// 64-byte signature; "trusted comment: " and its text; the base64 of the global signature, which
// covers the signature bytes followed by the trusted comment's text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace host::updater {

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// `file_base64` is the base64 of a whole public-key file.
base::Result<PublicKey> parse_public_key(std::string_view file_base64);

// Checks `message` against the signature file whose base64 is `signature_base64`. Returns the
// trusted comment's text, which is known to come from the key's owner only once this succeeds.
base::Result<std::string> verify_signature(const PublicKey& key, std::string_view message,
                                           std::string_view signature_base64);

// A key id as minisign prints it: 16 upper-case hex digits, most significant byte first.
std::string key_id_text(const std::array<uint8_t, 8>& key_id);

}  // namespace host::updater
