#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <optional>
#include <string>

#include "context/updater_settings.h"

namespace {

std::optional<std::string> base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

TEST(UpdaterSettings, FeedAndInstallMode) {
  const host::UpdaterSettings s = context::updater_settings();
  EXPECT_EQ(s.endpoints, std::vector<std::string>{"https://obrinthal.app/desktop/latest.json"});
  EXPECT_EQ(s.install_mode, "passive");
}

// The key is the base64 of a minisign public-key file: a comment line ending in the key id as 16
// upper-case hex digits, then a line with the base64 of "Ed", the same id least significant byte
// first, and the 32-byte Ed25519 key.
TEST(UpdaterSettings, PublicKeyIsAMinisignPublicKeyFile) {
  const std::string pubkey = context::updater_settings().pubkey;
  ASSERT_EQ(pubkey.size(), 152u);
  const std::optional<std::string> file = base64_decode(pubkey);
  ASSERT_TRUE(file.has_value());

  const std::size_t first_end = file->find('\n');
  ASSERT_NE(first_end, std::string::npos);
  ASSERT_EQ(file->back(), '\n');
  const std::string comment = file->substr(0, first_end);
  const std::string key_line = file->substr(first_end + 1, file->size() - first_end - 2);
  EXPECT_EQ(key_line.find('\n'), std::string::npos);

  ASSERT_TRUE(comment.starts_with("untrusted comment: ")) << comment;
  ASSERT_GE(comment.size(), 16u);
  const std::string id_hex = comment.substr(comment.size() - 16);
  for (char c : id_hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id_hex;

  const std::optional<std::string> key = base64_decode(key_line);
  ASSERT_TRUE(key.has_value());
  ASSERT_EQ(key->size(), 42u);
  EXPECT_EQ(key->substr(0, 2), "Ed");
  std::string id_from_key;
  for (int i = 9; i >= 2; --i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>((*key)[static_cast<std::size_t>(i)]));
    id_from_key += byte;
  }
  EXPECT_EQ(id_from_key, id_hex);
  EXPECT_NE(key->substr(10), std::string(32, '\0'));
}

}  // namespace
