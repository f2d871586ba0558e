/*
 * Checks that an extension identifier derived from a base64 public key, or from a folder path,
 * equals a value computed independently, that text which is not strict base64 is refused, and that
 * is_extension_id accepts exactly 32 characters drawn from the letters a to p.
 */
#include "host/extensions/identifier.h"

#include <gtest/gtest.h>

namespace host::extensions {
namespace {

// Expected values computed apart from this code: python3 hashlib.sha256 over the decoded key (or
// the path's bytes), first 32 hex digits mapped 0-f to a-p.
constexpr const char* kRsaKey =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAtHa270UePdbFwcEzJoAS85icLMnYXrv40ZSr4ap//EseetDT4sc7ZmeoG23E76rj"
    "NZiha5O1EWlFSMPinJjTBJTbadFB4l7JlbENgjtWVVfKHe16qGt5FJRTOldmvJWglfiFXkcnWlHeXYTPJxPdRYjIpwBjjjugSqURuWjMDdPp"
    "yiFLa202/QPqrQ36Th+HOTGX2C0Cc5kU41Ci7ETJ8TQiKV8ZW0Lv73T3ar+RGpIbN1L60ksPVfdIWn+jEUpatYHgzEtwMhsCzTbACmqKM4xF"
    "3uSLQ/cya/Qg2O4P2SNdFLLICX/7TD8HCcAy2YbwBXLqzzU4fX/OYZCC2j0YvQIDAQAB";

// Each case pairs a base64 key with the identifier expected for it; the second case is a very
// short key, so the derivation must not depend on the key being a real RSA key.
TEST(ExtensionIdTest, KeyGivesTheBrowsersIdentifier) {
  struct Case {
    const char* key;
    const char* id;
  } cases[] = {
      {kRsaKey, "giopkdlegcgmfjnciegepdpljpfhbdbn"},
      {"AAECAw==", "afeonombnacbbpgceponamlmkjnepjea"},
  };
  for (const Case& c : cases) {
    auto id = extension_id_from_key(c.key);
    // ASSERT rather than EXPECT, so a failed derivation stops this case before the identifier is
    // dereferenced.
    ASSERT_TRUE(id.ok()) << c.key;
    EXPECT_EQ(*id, c.id);
    // Ties the two functions together: whatever the key derivation produces must also pass the
    // validator.
    EXPECT_TRUE(is_extension_id(*id));
  }
}

TEST(ExtensionIdTest, KeyThatIsNotBase64IsRefused) {
  // Empty text, characters outside the alphabet, missing padding, an embedded space and an extra
  // padding character must each be refused.
  for (const char* key : {"", "not base64!", "AAECAw", "AAEC Aw==", "AAECAw==="}) {
    EXPECT_FALSE(extension_id_from_key(key).ok()) << '"' << key << '"';
  }
}

TEST(ExtensionIdTest, PathGivesAStableIdentifier) {
  // The path form returns a value that compares directly with a string, with no ok() check, so the
  // same path gives the same identifier on every run.
  EXPECT_EQ(extension_id_from_path("/opt/obrinthal/extensions/my-extension"), "elllolmhdbjfodcngnmglnmfjoehbkhf");
}

TEST(ExtensionIdTest, OnlyThirtyTwoLettersAToPAreIdentifiers) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"hjbaemnkpcfgoildhjbaemnkpcfgoild", true},   {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
      {"pppppppppppppppppppppppppppppppp", true},   {"hjbaemnkpcfgoildhjbaemnkpcfgoil", false},  // 31
      {"hjbaemnkpcfgoildhjbaemnkpcfgoilda", false},                                              // 33
      {"qjbaemnkpcfgoildhjbaemnkpcfgoild", false},                                               // q is past p
      {"Hjbaemnkpcfgoildhjbaemnkpcfgoild", false},                                               // upper case
      {"0jbaemnkpcfgoildhjbaemnkpcfgoild", false},  {"", false},
  };
  // The all-a and all-p cases are the bounds of the accepted range; 31 and 33 letters, a letter
  // past p, upper case, a digit and the empty string all fail.
  for (const Case& c : cases) EXPECT_EQ(is_extension_id(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace host::extensions
