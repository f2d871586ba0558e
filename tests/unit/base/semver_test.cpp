/*
 * Checks the version parser against lists of valid and invalid texts, and compare_precedence
 * against an ordered list. Each valid text must parse and print back byte for byte through
 * version_text. Each invalid text must be refused with a message containing "invalid version".
 * Precedence is checked pair by pair on neighbours in the ordered list, in both directions, and
 * build metadata is shown to play no part.
 */
#include <gtest/gtest.h>

#include "base/semver.h"

namespace {

// The round trip keeps prerelease and build parts verbatim, including runs of hyphens such as
// "----RC". "18446744073709551615" is 2^64 - 1 and is accepted as a major version, while the
// invalid list refuses the next integer, so each number part fits in 64 unsigned bits.
TEST(Semver, ParsesAndPrintsValidVersions) {
  const char* valid[] = {"0.0.4",
                         "1.2.3",
                         "10.20.30",
                         "1.1.2-prerelease+meta",
                         "1.1.2+meta",
                         "1.1.2+meta-valid",
                         "1.0.0-alpha",
                         "1.0.0-beta",
                         "1.0.0-alpha.beta",
                         "1.0.0-alpha.beta.1",
                         "1.0.0-alpha.1",
                         "1.0.0-alpha0.valid",
                         "1.0.0-alpha.0valid",
                         "1.0.0-rc.1+build.1",
                         "2.0.0-rc.1+build.123",
                         "1.2.3-beta",
                         "10.2.3-DEV-SNAPSHOT",
                         "1.2.3-SNAPSHOT-123",
                         "1.0.0",
                         "2.0.0+build.1848",
                         "2.0.1-alpha.1227",
                         "1.0.0-alpha+beta",
                         "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
                         "1.2.3----R-S.12.9.1--.12+meta",
                         "1.2.3----RC-SNAPSHOT.12.9.1--.12",
                         "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
                         "18446744073709551615.0.0",
                         "1.0.0-0A.is.legal",
                         "1.6.6"};
  for (const char* text : valid) {
    auto v = base::parse_version(text);
    ASSERT_TRUE(v.ok()) << text << ": " << v.error_text();
    EXPECT_EQ(base::version_text(*v), text);
  }
}

TEST(Semver, RefusesInvalidVersionsWithAMessage) {
  // The rules shown here: exactly three number parts; no leading zero in a number part or in a
  // numeric prerelease identifier ("0123"), though "0A" is allowed as it is alphanumeric; no empty
  // identifiers; at most one '+'; no surrounding spaces or "v" prefix; no underscore.
  const char* invalid[] = {"1",
                           "1.2",
                           "1.2.3-0123",
                           "1.2.3-0123.0123",
                           "1.1.2+.123",
                           "+invalid",
                           "-invalid",
                           "-invalid+invalid",
                           "-invalid.01",
                           "alpha",
                           "alpha.beta",
                           "alpha.beta.1",
                           "alpha.1",
                           "alpha+beta",
                           "alpha_beta",
                           "alpha.",
                           "alpha..",
                           "beta",
                           "1.0.0-alpha_beta",
                           "-alpha.",
                           "1.0.0-alpha..",
                           "1.0.0-alpha..1",
                           "1.0.0-alpha...1",
                           "01.1.1",
                           "1.01.1",
                           "1.1.01",
                           "1.2.3.DEV",
                           "1.2-SNAPSHOT",
                           "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
                           "1.2-RC-SNAPSHOT",
                           "-1.0.3-gamma+b7718",
                           "+justmeta",
                           "9.8.7+meta+meta",
                           "9.8.7-whatever+meta+meta",
                           "18446744073709551616.0.0",
                           "",
                           " 1.2.3",
                           "1.2.3 ",
                           "v1.2.3"};
  for (const char* text : invalid) {
    auto v = base::parse_version(text);
    EXPECT_FALSE(v.ok()) << "accepted: " << text;
    // The message is only checked when the text was refused, so a wrongly accepted text gives one
    // failure, not two.
    if (!v.ok()) {
      EXPECT_NE(v.error_text().find("invalid version"), std::string::npos) << text;
    }
  }
}

// The list shows the ordering rules. A prerelease is lower than its release (1.0.0-rc.1 < 1.0.0).
// Numeric identifiers compare as numbers (beta.2 < beta.11) and rank below alphanumeric ones
// (alpha.1 < alpha.beta). A shorter identifier list is lower when it is a prefix (alpha <
// alpha.1). Number parts compare numerically (1.7.0 < 1.10.0).
TEST(Semver, PrecedenceFollowsTheStandardsOrdering) {
  // Each is lower than the next.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.6.5",
                           "1.6.6-rc.1",  "1.6.6",         "1.6.7",
                           "1.7.0",       "1.10.0",        "2.0.0",
                           "2.1.0",       "2.1.1"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = base::parse_version(ordered[i]), b = base::parse_version(ordered[i + 1]);
    EXPECT_LT(base::compare_precedence(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    // Checking the reversed pair as well catches a comparison that gives the same sign both ways.
    EXPECT_GT(base::compare_precedence(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  // Versions differing only in build metadata have equal precedence.
  auto with_build = base::parse_version("1.6.6+build.5"), plain = base::parse_version("1.6.6");
  EXPECT_EQ(base::compare_precedence(*with_build, *plain), 0);
}

}  // namespace
