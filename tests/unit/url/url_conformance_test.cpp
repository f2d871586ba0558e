// Runs every entry of the web-platform-tests URL data through parse_url and the component getters.
// The data is read from the shared conformance folder (OB_SHARED_TESTDATA), never copied here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "base/url.h"

namespace {

using nlohmann::json;

// The data holds some lone UTF-16 surrogates as \u escapes. A browser turns them into U+FFFD before
// the URL parser sees them; the JSON reader refuses them, so they are replaced in the text first.
std::string replace_lone_surrogates(const std::string& text) {
  auto hex4 = [&](size_t at, unsigned& v) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    v = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
      const char c = text[k];
      unsigned d = 0;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
      else return false;
      v = v * 16 + d;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    unsigned v = 0;
    if (!hex4(i, v)) {  // some other escape: copy it whole
      out += text[i];
      // Copying the escaped character with its backslash means that in an escaped backslash
      // followed by u, the u is never read as the start of an escape.
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    unsigned low = 0;
    // A high surrogate counts as paired only when a low-surrogate escape follows at once. The 12
    // characters of both escapes are then copied as they are, and i moves to the last of them
    // before the loop's ++i.
    if (v >= 0xD800 && v <= 0xDBFF && hex4(i + 6, low) && low >= 0xDC00 && low <= 0xDFFF) {
      out.append(text, i, 12);  // a proper pair
      i += 11;
    } else if (v >= 0xD800 && v <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

json load_test_data() {
  // With the variable unset, the path starts at the root. A file that cannot be opened yields a
  // null json, which the test's is_array assertion reports.
  const char* dir = std::getenv("OB_SHARED_TESTDATA");
  const std::string path = std::string(dir != nullptr ? dir : "") + "/url/urltestdata.json";
  std::ifstream file(path, std::ios::binary);
  if (!file) return json();
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(replace_lone_surrogates(text.str()));
}

TEST(UrlConformance, EveryWebPlatformTestEntry) {
  const json data = load_test_data();
  ASSERT_TRUE(data.is_array()) << "urltestdata.json not found under OB_SHARED_TESTDATA";
  int total = 0;
  int passed = 0;
  for (const json& entry : data) {
    if (entry.is_string()) continue;  // comments
    ++total;
    const std::string input = entry.at("input").get<std::string>();
    const std::string base_text = entry.at("base").is_null() ? "" : entry.at("base").get<std::string>();
    SCOPED_TRACE("input <" + input + "> base <" + base_text + ">");
    // An entry counts as passing when no test part result was recorded while it ran, judged by
    // comparing this count before and after the entry.
    const int failures_before = ::testing::UnitTest::GetInstance()->current_test_info()->result()
                                    ->total_part_count();

    std::optional<base::Url> base_url;
    if (!entry.at("base").is_null()) {
      auto parsed_base = base::parse_url(base_text);
      // An ASSERT here ends the whole test, not just this entry, when a base fails to parse.
      ASSERT_TRUE(parsed_base.ok()) << "base does not parse";
      base_url = std::move(parsed_base.value());
    }
    // Entries without a base are parsed with a null base pointer.
    const auto url = base::parse_url(input, base_url ? &*base_url : nullptr);
    // Entries without a "failure" key default to false and must parse.
    if (entry.value("failure", false)) {
      // The streamed href is only evaluated when the expectation fails, that is, when url holds a
      // value.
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
      if (entry.contains("origin")) {
        EXPECT_EQ(url->origin(), entry.at("origin").get<std::string>());
      }
      // The serialisation reads back as the same URL.
      const auto again = base::parse_url(url->href());
      // Short-circuiting keeps again->href() from being read when the reparse failed.
      EXPECT_TRUE(again.ok() && again->href() == url->href()) << "serialisation does not read back";
    }
    const int failures_after = ::testing::UnitTest::GetInstance()->current_test_info()->result()
                                   ->total_part_count();
    if (failures_after == failures_before) ++passed;
  }
  // The tally is printed before the final check, so it shows how many entries pass even when that
  // check fails.
  std::cout << "URL conformance: " << passed << "/" << total << " entries pass\n";
  EXPECT_EQ(passed, total);
}

}  // namespace
