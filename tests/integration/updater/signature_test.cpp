// The package check: signatures made by the minisign tool with keys made for the test, then taken
// apart and altered the way an attacker or a broken mirror would.

#include <gtest/gtest.h>
#include <algorithm>

#include <functional>
#include <sstream>

#include "base/semver.h"
#include "host/updater/minisign.h"
#include "host/updater/release_signature.h"
#include "updater_fixtures.h"

namespace {

using namespace updater_test;
using host::updater::PublicKey;

// The four lines of a signature file, to alter one and put them back together.
struct SignatureLines {
  std::string untrusted, signature, trusted, global;

  static SignatureLines from(const std::string& base64_file) {
    std::istringstream in(base64_decode(base64_file));
    SignatureLines l;
    std::getline(in, l.untrusted);
    std::getline(in, l.signature);
    std::getline(in, l.trusted);
    std::getline(in, l.global);
    return l;
  }
  std::string to_base64() const {
    return base64_encode(untrusted + "\n" + signature + "\n" + trusted + "\n" + global + "\n");
  }

  // Replaces `count` bytes at `offset` of the decoded signature line (algorithm 0-1, key id 2-9).
  void patch_signature_line(size_t offset, std::string_view bytes) {
    std::string blob = base64_decode(signature);
    blob.replace(offset, bytes.size(), bytes);
    signature = base64_encode(blob);
  }
  std::string key_id() const { return base64_decode(signature).substr(2, 8); }
};

class SignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    ours_ = new SigningKey(folder_->path(), "ours");
    theirs_ = new SigningKey(folder_->path(), "theirs");
  }
  static void TearDownTestSuite() {
    delete theirs_;
    delete ours_;
    delete folder_;
  }

  static PublicKey our_key() { return *host::updater::parse_public_key(ours_->pubkey_setting()); }

  static host::Release release(const std::string& version, std::string signature) {
    host::Release r;
    r.version = *base::parse_version(version);
    r.signature = std::move(signature);
    return r;
  }

  static TempFolder* folder_;
  static SigningKey* ours_;
  static SigningKey* theirs_;
};

TempFolder* SignatureTest::folder_ = nullptr;
SigningKey* SignatureTest::ours_ = nullptr;
SigningKey* SignatureTest::theirs_ = nullptr;

TEST_F(SignatureTest, PackagesAreAcceptedOnlyWhenEverySignedPartMatches) {
  const std::string package = "#!/bin/sh\necho installer\n" + std::string(1000, '\x01');
  const std::string comment = "timestamp:1700000000\tfile:package\tversion:1.7.0";

  struct Case {
    const char* name;
    std::function<std::string()> signature;  // base64 of the signature file
    std::string release_version;
    std::string verified_package;  // empty: the package itself
    std::string error;             // empty: accepted
  };
  const std::vector<Case> cases = {
      {"pre-hashed form", [&] { return ours_->sign(package, comment); }, "1.7.0", "", ""},
      {"plain form", [&] { return ours_->sign(package, comment, /*legacy=*/true); }, "1.7.0", "", ""},
      {"version token among blanks", [&] { return ours_->sign(package, "version:1.7.0 timestamp:1"); }, "1.7.0", "",
       ""},
      {"one byte of the package changed", [&] { return ours_->sign(package, comment); }, "1.7.0",
       package.substr(0, 30) + "X" + package.substr(31), "signature: the package does not match its signature"},
      {"plain form, package changed", [&] { return ours_->sign(package, comment, true); }, "1.7.0", package + "\n",
       "signature: the package does not match its signature"},
      {"key id altered",
       [&] {
         auto l = SignatureLines::from(ours_->sign(package, comment));
         l.patch_signature_line(2, "\x01\x02\x03\x04\x05\x06\x07\x08");
         return l.to_base64();
       },
       "1.7.0", "", "signature: key id mismatch (signed with key 0807060504030201, expected "},
      {"signed by another key", [&] { return theirs_->sign(package, comment); }, "1.7.0", "",
       "signature: key id mismatch"},
      {"another key's signature under our key id",
       [&] {
         auto l = SignatureLines::from(theirs_->sign(package, comment));
         l.patch_signature_line(2, SignatureLines::from(ours_->sign(package, comment)).key_id());
         return l.to_base64();
       },
       "1.7.0", "", "signature: the package does not match its signature"},
      {"unknown algorithm",
       [&] {
         auto l = SignatureLines::from(ours_->sign(package, comment));
         l.patch_signature_line(0, "XY");
         return l.to_base64();
       },
       "1.7.0", "", "signature: unknown algorithm"},
      {"plain signature relabelled as pre-hashed",
       [&] {
         auto l = SignatureLines::from(ours_->sign(package, comment, true));
         l.patch_signature_line(0, "ED");
         return l.to_base64();
       },
       "1.7.0", "", "signature: the package does not match its signature"},
      {"not base64", [] { return std::string("not*base64!"); }, "1.7.0", "", "signature: not valid base64"},
      {"not a signature file", [] { return base64_encode("hello\n"); }, "1.7.0", "",
       "signature: not a minisign signature file"},
      {"trusted comment altered",
       [&] {
         auto l = SignatureLines::from(ours_->sign(package, comment));
         l.trusted.replace(l.trusted.find("1.7.0"), 5, "1.9.0");
         return l.to_base64();
       },
       "1.9.0", "", "signature: the trusted comment does not match its signature"},
      {"global signature cut short",
       [&] {
         auto l = SignatureLines::from(ours_->sign(package, comment));
         l.global = l.global.substr(0, 40);
         return l.to_base64();
       },
       "1.7.0", "", "signature: the trusted comment's signature is malformed"},
      {"signed for another version", [&] { return ours_->sign(package, comment); }, "1.8.0", "",
       "signature: signed for version 1.7.0, but the release is 1.8.0"},
      {"build metadata differs", [&] { return ours_->sign(package, "version:1.7.0+nightly"); }, "1.7.0", "",
       "signature: signed for version 1.7.0+nightly, but the release is 1.7.0"},
      {"version token is no version", [&] { return ours_->sign(package, "version:latest"); }, "1.7.0", "",
       "signature: signed for version latest, but the release is 1.7.0"},
      {"no version in the trusted comment", [&] { return ours_->sign(package, "timestamp:1\tfile:package"); }, "1.7.0",
       "", "signature: the trusted comment names no version"},
      {"version only as part of a token", [&] { return ours_->sign(package, "fileversion:1.7.0"); }, "1.7.0", "",
       "signature: the trusted comment names no version"},
  };

  const PublicKey key = our_key();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& bytes = c.verified_package.empty() ? package : c.verified_package;
    base::Status verdict = host::updater::verify_release(key, release(c.release_version, c.signature()), bytes);
    if (c.error.empty()) {
      EXPECT_TRUE(verdict.ok()) << verdict.error_text();
    } else {
      ASSERT_FALSE(verdict.ok());
      EXPECT_TRUE(verdict.error_text().starts_with(c.error)) << verdict.error_text();
    }
  }
}

TEST_F(SignatureTest, PublicKeySettingMustBeAMinisignPublicKeyFile) {
  const std::string file = base64_decode(ours_->pubkey_setting());
  const std::string key_line = file.substr(file.find('\n') + 1);
  struct Case {
    const char* name;
    std::string setting;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"the tool's file", ours_->pubkey_setting(), ""},
      {"not base64", "@@@", "public key: not valid base64"},
      {"key line only", base64_encode(key_line), "public key: not a minisign public-key file"},
      {"key line cut short", base64_encode("untrusted comment: k\n" + key_line.substr(0, 40) + "\n"),
       "public key: the key line is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = host::updater::parse_public_key(c.setting);
    if (c.error.empty()) {
      EXPECT_TRUE(key.ok()) << key.error_text();
    } else {
      ASSERT_FALSE(key.ok());
      EXPECT_EQ(key.error_text(), c.error);
    }
  }
  // The key id the tool prints in the file's comment is the one the error texts name; the tool
  // leaves out leading zeros.
  std::string id = host::updater::key_id_text(our_key().key_id);
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_NE(file.find(id), std::string::npos) << file;
}

}  // namespace
