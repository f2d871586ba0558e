// The URL module's behaviour beyond the shared conformance data: the application's own origin,
// form encoding of search queries, the setters, and input that is not valid UTF-8.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/url.h"

namespace {

using base::parse_url;

struct OriginCase {
  const char* input;
  const char* origin;
};

TEST(Url, Origins) {
  const OriginCase cases[] = {
      {"obrinthal://app/index.html", "obrinthal://app"},
      {"obrinthal://APP:8080/start.html#theme=dark", "obrinthal://APP:8080"},
      {"obrinthal:app", "null"},            // no host: nothing to make a tuple of
      {"obrinthal:///index.html", "null"},  // empty host
      {"chrome-extension://hjbaemnkpcfgoildhjbaemnkpcfgoild/popup/popup.html", "null"},
      {"about:blank", "null"},
      {"file:///home/user/a.html", "null"},
      {"https://Example.com:443/x", "https://example.com"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"ws://[::1]:81/", "ws://[::1]:81"},
      {"blob:https://example.com/uuid", "https://example.com"},
      {"blob:obrinthal://app/uuid", "null"},
      {"blob:file:///x", "null"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
  }
}

struct EncodeCase {
  const char* text;
  const char* encoded;
};

TEST(Url, FormUrlencode) {
  const EncodeCase cases[] = {
      {"hello world", "hello+world"},           {"what is 2.5?", "what+is+2.5%3F"}, {"a*b-c.d_e", "a*b-c.d_e"},
      {"1+1=2 & ~x!", "1%2B1%3D2+%26+%7Ex%21"}, {"caf\xC3\xA9", "caf%C3%A9"},       {"", ""},
      {"bad \xFF byte", "bad+%EF%BF%BD+byte"},  // ill-formed UTF-8 becomes U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(base::form_urlencode(c.text), c.encoded) << c.text;
}

TEST(Url, SetQueryPairReplacesTheWholeQuery) {
  auto url = parse_url("https://www.google.com/search?old=1&x=2#frag");
  ASSERT_TRUE(url.ok());
  base::url_set_query_pair(*url, "q", "what is 2.5?");
  EXPECT_EQ(url->href(), "https://www.google.com/search?q=what+is+2.5%3F#frag");
  EXPECT_EQ(url->search(), "?q=what+is+2.5%3F");
  // The result is stable under a round trip through the parser.
  EXPECT_EQ(parse_url(url->href())->href(), url->href());
}

TEST(Url, SettersEncodeAndClear) {
  auto url = parse_url("https://example.com/start.html");
  ASSERT_TRUE(url.ok());
  url->set_fragment("theme=midnight");
  EXPECT_EQ(url->href(), "https://example.com/start.html#theme=midnight");
  url->set_fragment("a b<\t>`");
  EXPECT_EQ(url->hash(), "#a%20b%3C%3E%60");
  url->set_fragment(std::nullopt);
  EXPECT_EQ(url->href(), "https://example.com/start.html");

  url->set_query("a b#'");
  EXPECT_EQ(url->search(), "?a%20b%23%27");  // ' is encoded in special URLs only
  url->set_query("");
  EXPECT_EQ(url->href(), "https://example.com/start.html?");
  url->set_query(std::nullopt);
  EXPECT_EQ(url->href(), "https://example.com/start.html");

  auto other = parse_url("sc://h/p");
  ASSERT_TRUE(other.ok());
  other->set_query("it's");
  EXPECT_EQ(other->search(), "?it's");
}

TEST(Url, OpaquePathKeepsItsShapeWhenQueryOrFragmentGoes) {
  // The space before '?' is encoded, so removing the query cannot leave a trailing space that
  // would vanish on the next parse.
  auto url = parse_url("data:space ?query#frag");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->pathname(), "space%20");
  url->set_query(std::nullopt);
  url->set_fragment(std::nullopt);
  EXPECT_EQ(parse_url(url->href())->href(), url->href());
}

struct Utf8Case {
  const char* input;
  const char* href;  // nullptr: the input is not a URL
};

TEST(Url, IllFormedUtf8IsReadAsReplacementCharacters) {
  const Utf8Case cases[] = {
      {"https://example.com/\xFF", "https://example.com/%EF%BF%BD"},
      {"https://example.com/?\xC3", "https://example.com/?%EF%BF%BD"},
      {"https://example.com/#\xE2\x82", "https://example.com/#%EF%BF%BD"},
      {"https://example.com/\xED\xA0\x80", "https://example.com/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://u\xF0\x9F@example.com/", "https://u%EF%BF%BD@example.com/"},
      {"sc://\xC0\xAF/", "sc://%EF%BF%BD%EF%BF%BD/"},
      {"https://ex\xFF"
       "ample.com/",
       nullptr},  // U+FFFD is no domain code point
      {"https://%FF.example/", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.ok()) << c.input;
    } else {
      ASSERT_TRUE(url.ok()) << c.input;
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

TEST(Url, TabsAndNewlinesGoAfterIllFormedUtf8IsReplaced) {
  // The bytes on the two sides of a tab or newline are never read as one character: each broken
  // sequence becomes U+FFFD on its own.
  const Utf8Case cases[] = {
      {"http://\xE2\x98\n\x83.com/", nullptr},  // not the snowman's domain
      {"https://h/\xE2\x98\n\x83", "https://h/%EF%BF%BD%EF%BF%BD"},
      {"https://h/?\xC3\t\xA9", "https://h/?%EF%BF%BD%EF%BF%BD"},
      {"https://h/#\xF0\x9F\r\n\x98\x80", "https://h/#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://u\xC3\n\xA9@h/", "https://u%EF%BF%BD%EF%BF%BD@h/"},
      {"sc://\xE2\x98\t\x83/", "sc://%EF%BF%BD%EF%BF%BD/"},
      {"https://h/caf\xC3\xA9\t/x\n", "https://h/caf%C3%A9/x"},  // whole characters stay
      {" \thttps://h/\xE2\x98\x83\n ", "https://h/%E2%98%83"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.ok()) << c.input << " parsed as " << url->href();
    } else {
      ASSERT_TRUE(url.ok()) << c.input;
      EXPECT_EQ(url->href(), c.href);
    }
  }
  auto url = parse_url("https://h/");
  ASSERT_TRUE(url.ok());
  url->set_query("\xC3\n\xA9");
  EXPECT_EQ(url->search(), "?%EF%BF%BD%EF%BF%BD");
}

TEST(Url, RelativeReferencesAgainstTheOwnOrigin) {
  const auto base = parse_url("obrinthal://app/index.html");
  ASSERT_TRUE(base.ok());
  const auto start = parse_url("start.html", &*base);
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(start->href(), "obrinthal://app/start.html");
  EXPECT_EQ(start->origin(), base->origin());
  EXPECT_FALSE(parse_url("start.html").ok());
  EXPECT_FALSE(parse_url("").ok());
}

}  // namespace
