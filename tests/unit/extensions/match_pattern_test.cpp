/*
 * Checks engine_patterns_for, which turns one web-extension match pattern into the list of
 * patterns the engine takes. A wildcard scheme and <all_urls> expand to one http and one https
 * pattern, and a port, fixed or wildcard, is dropped. File and ftp patterns are accepted but yield
 * an empty list, while malformed patterns are errors.
 */
#include "host/extensions/match_pattern.h"

#include <gtest/gtest.h>

namespace host::extensions {
namespace {

using Patterns = std::vector<std::string>;

TEST(MatchPatternTest, WebPatternsBecomeEnginePatterns) {
  struct Case {
    const char* pattern;
    Patterns engine;
  } cases[] = {
      {"<all_urls>", {"http://*/*", "https://*/*"}},
      {"*://*/*", {"http://*/*", "https://*/*"}},
      {"https://*.example.com/path*", {"https://*.example.com/path*"}},
      {"http://example.com/", {"http://example.com/"}},
      {"*://127.0.0.1:8080/*", {"http://127.0.0.1/*", "https://127.0.0.1/*"}},
      {"https://example.com:*/*", {"https://example.com/*"}},
      {"http://[::1]/*", {"http://[::1]/*"}},
      {"file:///home/*", {}},
      {"ftp://example.com/*", {}},
  };
  for (const Case& c : cases) {
    auto engine = engine_patterns_for(c.pattern);
    // On failure the error text is printed and the case stops before the result is dereferenced.
    ASSERT_TRUE(engine.ok()) << c.pattern << ": " << engine.error_text();
    EXPECT_EQ(*engine, c.engine) << c.pattern;
  }
}

TEST(MatchPatternTest, MalformedPatternsAreErrors) {
  // Covers a missing scheme, a missing path, an empty host, an unknown scheme, a wildcard that is
  // not a whole leading label, a port that is not a number and a port above 65535.
  for (const char* pattern :
       {"", "example.com", "http://example.com", "http:///path", "gopher://x/*", "http://*foo.com/*",
        "http://foo.*.com/*", "http://*./*x", "http://a:port/*", "http://a:123456/*"}) {
    EXPECT_FALSE(engine_patterns_for(pattern).ok()) << pattern;
  }
}

}  // namespace
}  // namespace host::extensions
