// Reading the release feed: what counts as an update for the running version, and which records are
// refused with which text.

#include <gtest/gtest.h>

#include "base/semver.h"
#include "host/updater/https_fetch.h"
#include "host/updater/release_record.h"

namespace {

using host::updater::kPlatformTarget;

// Builds a release record as JSON text and splices the platforms value in raw, so a row can pass
// arrays, numbers or other malformed fragments.
std::string record(const std::string& version, const std::string& platforms) {
  return R"({"version": ")" + version + R"(", "platforms": )" + platforms + "}";
}

// Puts an entry under the key named by kPlatformTarget, the only platform key that newer_release
// reads, as the last row shows.
std::string ours(const std::string& entry) { return "{\"" + std::string(kPlatformTarget) + "\": " + entry + "}"; }

// The success branch expects exactly this url and signature, so every row that offers a version
// must use this entry.
const std::string kEntry = R"({"url": "https://example.invalid/p", "signature": "c2ln"})";

TEST(ReleaseRecord, DecidesNewerStrictlyByPrecedenceAndRefusesMalformedRecords) {
  struct Case {
    const char* name;
    std::string feed;
    std::string running = "1.6.6";
    std::string outcome;  // "none", the offered version, or the whole error text
  };
  // The rows pin SemVer precedence: 1.10.0 beats 1.9.0 because parts compare as numbers,
  // 1.7.0-rc.1 ranks below 1.7.0, and versions that differ only in build metadata (+b1, +b2) are
  // not newer. notes and pub_date may be absent or null but must otherwise be strings. Nested
  // faults are named by a dotted path such as platforms.<target>.url.
  const std::vector<Case> cases = {
      {"newer patch", record("1.6.7", ours(kEntry)), "1.6.6", "1.6.7"},
      {"newer major", record("2.0.0", ours(kEntry)), "1.6.6", "2.0.0"},
      {"same version", record("1.6.6", ours(kEntry)), "1.6.6", "none"},
      {"older version", record("1.5.9", ours(kEntry)), "1.6.6", "none"},
      {"numeric, not text, order", record("1.10.0", ours(kEntry)), "1.9.0", "1.10.0"},
      {"pre-release below its release", record("1.7.0-rc.1", ours(kEntry)), "1.7.0", "none"},
      {"release above its pre-release", record("1.7.0", ours(kEntry)), "1.7.0-rc.1", "1.7.0"},
      {"later pre-release", record("1.7.0-rc.2", ours(kEntry)), "1.7.0-rc.1", "1.7.0-rc.2"},
      {"build metadata alone is not newer", record("1.6.6+b2", ours(kEntry)), "1.6.6+b1", "none"},
      {"no entry for this platform",
       record("9.0.0", R"({"windows-x86_64": {"url": "https://example.invalid/w", "signature": "s"}})"), "1.6.6",
       "none"},
      {"no platforms at all", record("9.0.0", "{}"), "1.6.6", "none"},
      {"optional texts present",
       R"({"version": "1.7.0", "notes": "n", "pub_date": "2026-01-01T00:00:00Z", "platforms": )" + ours(kEntry) + "}",
       "1.6.6", "1.7.0"},
      {"optional texts null",
       R"({"version": "1.7.0", "notes": null, "pub_date": null, "platforms": )" + ours(kEntry) + "}", "1.6.6", "1.7.0"},
      {"not JSON", "<html>", "1.6.6", "update feed: not valid JSON: "},
      {"trailing garbage", record("1.7.0", ours(kEntry)) + " x", "1.6.6", "update feed: not valid JSON: "},
      {"an array", "[]", "1.6.6", "update feed: the release record must be an object, not array"},
      {"version missing", R"({"platforms": {}})", "1.6.6", "update feed: \"version\" is missing"},
      {"version a number", R"({"version": 2, "platforms": {}})", "1.6.6",
       "update feed: \"version\" must be a string, not number"},
      {"version not SemVer", record("1.7", ours(kEntry)), "1.6.6", "update feed: \"version\" is not a valid version: "},
      {"notes a number", R"({"version": "1.7.0", "notes": 3, "platforms": {}})", "1.6.6",
       "update feed: \"notes\" must be a string, not number"},
      {"pub_date an object", R"({"version": "1.7.0", "pub_date": {}, "platforms": {}})", "1.6.6",
       "update feed: \"pub_date\" must be a string, not object"},
      {"platforms missing", R"({"version": "1.7.0"})", "1.6.6", "update feed: \"platforms\" is missing"},
      {"platforms a list", record("1.7.0", "[]"), "1.6.6", "update feed: \"platforms\" must be an object, not array"},
      {"our entry a string", record("1.7.0", ours("\"x\"")), "1.6.6",
       "update feed: \"platforms." + std::string(kPlatformTarget) + "\" must be an object, not string"},
      {"url missing", record("1.7.0", ours(R"({"signature": "s"})")), "1.6.6",
       "update feed: \"platforms." + std::string(kPlatformTarget) + ".url\" is missing"},
      {"signature null", record("1.7.0", ours(R"({"url": "https://e.invalid/p", "signature": null})")), "1.6.6",
       "update feed: \"platforms." + std::string(kPlatformTarget) + ".signature\" must be a string, not null"},
      // A malformed entry is refused even when its version would not be an update.
      {"malformed entry of an older release", record("1.0.0", ours(R"({"url": 1, "signature": "s"})")), "1.6.6",
       "update feed: \"platforms." + std::string(kPlatformTarget) + ".url\" must be a string, not number"},
      {"another platform's entry is not read", record("1.7.0", R"({"linux-riscv": 5})"), "1.6.6", "none"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running text is parsed and dereferenced without a check, so every row must carry a valid
    // version there.
    auto outcome = host::updater::newer_release(c.feed, kPlatformTarget, *base::parse_version(c.running));
    if (!outcome.ok()) {
      // Error rows give only the stable start of the message, because texts such as the JSON
      // reader's detail follow the prefix.
      EXPECT_TRUE(outcome.error_text().starts_with(c.outcome)) << outcome.error_text();
      // An empty expected text would match any error through starts_with, so requiring the prefix
      // keeps such a row from passing by accident.
      EXPECT_TRUE(c.outcome.starts_with("update feed: ")) << outcome.error_text();
    } else if (!outcome->has_value()) {
      EXPECT_EQ(c.outcome, "none");
    } else {
      // version_text must give back the feed's spelling, including any pre-release tag such as
      // rc.2.
      EXPECT_EQ(base::version_text((*outcome)->version), c.outcome);
      EXPECT_EQ((*outcome)->url, "https://example.invalid/p");
      EXPECT_EQ((*outcome)->signature, "c2ln");
    }
  }
}

// parse_content_length accepts surrounding spaces, tabs and CR LF, and otherwise only plain
// decimal digits that fit in 64 bits. UINT64_MAX parses and one more gives nullopt. Signs, hex,
// exponents, inner spaces and empty or blank values also give nullopt.
TEST(ReleaseRecord, DeclaredLengthIsADecimalNumberOrNone) {
  struct Case {
    std::string header_value;
    // nullopt where the header value must be rejected.
    std::optional<uint64_t> length;
  };
  const std::vector<Case> cases = {
      {" 1000\r\n", 1000},
      {"0", 0},
      {"\t42 \t\r\n", 42},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {" \r\n", std::nullopt},
      {"-5", std::nullopt},
      {"0x10", std::nullopt},
      {"12 34", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header_value);
    EXPECT_EQ(host::updater::parse_content_length(c.header_value), c.length);
  }
}

}  // namespace
