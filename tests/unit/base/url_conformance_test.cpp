// Runs every entry of the web-platform-tests URL data through parse_url and the component getters.
// The data is read from the shared conformance folder (OB_SHARED_TESTDATA), never copied here.

#include <gtest/gtest.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/url.h"
#include "url_testdata.h"

namespace {

using nlohmann::json;

// Counts entries and entries without any failed check, prints the tally, and passes only when the
// two match.
TEST(UrlConformance, EveryWebPlatformTestEntry) {
  const json data = ob_test::load_url_test_data();
  ASSERT_TRUE(data.is_array()) << "urltestdata.json not found under OB_SHARED_TESTDATA";
  int total = 0;
  int passed = 0;
  for (const json& entry : data) {
    // String entries in the data array are comments, not cases.
    if (entry.is_string()) continue;  // comments
    ++total;
    const std::string input = entry.at("input").get<std::string>();
    const json& base_entry = entry.at("base");
    // The empty text for a null base is only used in the trace; no base URL is passed for it.
    const std::string base_text = base_entry.is_null() ? "" : base_entry.get<std::string>();
    SCOPED_TRACE("input <" + input + "> base <" + base_text + ">");
    // The count of results recorded for this test grows with each failed check. Comparing it
    // before and after an entry tells whether that entry passed.
    const int failures_before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();

    std::optional<base::Url> base_url;
    if (!base_entry.is_null()) {
      auto parsed_base = base::parse_url(base_text);
      // An ASSERT here ends the whole test, not just this entry.
      ASSERT_TRUE(parsed_base.ok()) << "base does not parse";
      base_url = std::move(parsed_base.value());
    }
    const auto url = base::parse_url(input, base_url ? &*base_url : nullptr);
    if (entry.value("failure", false)) {
      // The message, and so href(), is only built when the check fails, that is, when the URL did
      // parse.
      EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
    } else if (!url.ok()) {
      ADD_FAILURE() << "failed: " << url.error_text();
    } else {
      EXPECT_EQ(url->href(), entry.at("href").get<std::string>());
      EXPECT_EQ(url->protocol(), entry.at("protocol").get<std::string>());
      EXPECT_EQ(url->username(), entry.at("username").get<std::string>());
      EXPECT_EQ(url->password(), entry.at("password").get<std::string>());
      EXPECT_EQ(url->host(), entry.at("host").get<std::string>());
      EXPECT_EQ(url->hostname(), entry.at("hostname").get<std::string>());
      EXPECT_EQ(url->port(), entry.at("port").get<std::string>());
      EXPECT_EQ(url->pathname(), entry.at("pathname").get<std::string>());
      EXPECT_EQ(url->search(), entry.at("search").get<std::string>());
      EXPECT_EQ(url->hash(), entry.at("hash").get<std::string>());
      // Origin is compared only for entries that list one.
      if (entry.contains("origin")) {
        EXPECT_EQ(url->origin(), entry.at("origin").get<std::string>());
      }
      // The serialisation reads back as the same URL.
      const auto again = base::parse_url(url->href());
      EXPECT_TRUE(again.ok() && again->href() == url->href()) << "serialisation does not read back";
    }
    const int failures_after = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    if (failures_after == failures_before) ++passed;
  }
  std::cout << "URL conformance: " << passed << "/" << total << " entries pass\n";
  EXPECT_EQ(passed, total);
}

}  // namespace
