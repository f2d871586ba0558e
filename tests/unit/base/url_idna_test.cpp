// Long domains are converted in runs of labels; the result must be the one ICU gives for the whole
// domain at once, including the Bidi rule, which spans labels that end up in different runs.

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <cstdint>
#include <string>

#include "base/url.h"
#include "base/url_internal.h"

namespace {

// Error bits for empty or long labels, too-long domains and hyphen placement are masked off on the
// ICU side. The rest, such as Bidi, joiner context, disallowed characters and bad Punycode, decide
// whether a domain counts as failed.
constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                              UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ICU's conversion of the whole domain in one call, with the URL options.
struct Whole {
  std::string ascii;
  uint32_t errors = 0;
};

// Opens a UTS #46 converter with Bidi and joiner-context checks and nontransitional processing,
// converts the whole domain in one call, and keeps the masked error bits.
Whole whole_domain(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
      &status);
  Whole whole;
  // Room for eight bytes per input byte plus 64. The 1,800-byte "one long label" case gets 14,464
  // bytes. If the result did not fit, status would report an error and the check below would fail.
  whole.ascii.resize(domain.size() * 8 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length =
      uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), whole.ascii.data(),
                             static_cast<int32_t>(whole.ascii.size()), &info, &status);
  uidna_close(idna);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  // The buffer is cut down to the length ICU actually wrote.
  whole.ascii.resize(static_cast<size_t>(length));
  whole.errors = info.errors & ~kIgnored;
  return whole;
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct DomainCase {
  const char* what;
  std::string domain;
};

// Runs of 300 to 600 labels make the domain long enough to be split into several runs. The cases
// put Bidi-relevant labels and late errors far from each other, and use each dot variant as a
// separator.
TEST(UrlIdna, LongDomainsConvertAsTheWholeDomainDoes) {
  const std::string u = "\xC3\xBC";     // ü
  const std::string alef = "\xD7\x90";  // א, right-to-left
  const DomainCase cases[] = {
      {"many non-ASCII labels", repeat(u + ".", 600) + "com"},
      {"mostly ASCII", repeat("a.", 500) + u},
      {"upper case and composed", repeat("U\xCC\x88.", 400) + "COM"},
      {"one long label", repeat(u, 900)},
      {"empty labels and a trailing dot", repeat(u + "..", 300) + "com."},
      {"ideographic full stops", repeat(u + "\xE3\x80\x82", 400) + "com"},
      {"fullwidth full stops", repeat(u + "\xEF\xBC\x8E", 400) + "com"},
      {"halfwidth full stops", repeat(u + "\xEF\xBD\xA1", 400) + "com"},
      {"small full stops", repeat(u + "\xEF\xB9\x92", 400) + "com"},
      {"sharp s kept", repeat("\xC3\x9F.", 400) + "de"},
      {"labels that vanish", repeat("\xC2\xAD", 400) + ".a"},
      {"right-to-left labels only", repeat(alef + ".", 500) + alef},
      {"LTR labels around an RTL one", "a." + repeat(u + ".", 400) + alef + "." + repeat("b.", 300)},
      {"leading digit far from an RTL label", "1a." + repeat(u + ".", 400) + alef},
      {"leading digit, RTL label first", alef + "." + repeat(u + ".", 400) + "1a"},
      {"trailing hyphen far from an RTL label", alef + "." + repeat("b.", 400) + "c-"},
      {"leading digit without any RTL label", "1a." + repeat(u + ".", 400) + "com"},
      {"RTL label in Punycode", "xn--4db." + repeat("a.", 400) + "1x"},
      {"RTL label breaking the rule itself", repeat(u + ".", 400) + alef + "a"},
      {"disallowed character late", repeat(u + ".", 400) + "a\xEF\xBF\xBD"},
      {"joiner without context late", repeat(u + ".", 400) + "a\xE2\x80\x8C"
                                                             "b"},
      {"bad Punycode late", repeat(u + ".", 400) + "xn--a"},
      {"combining mark starting labels", repeat(u + ".\xCC\x81"
                                                    "a.",
                                                300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Whole whole = whole_domain(c.domain);
    std::string out;
    uint32_t errors = 0;
    // The conversion itself must not fail for any case. Only whether any error bit is set is
    // compared, not which bits.
    ASSERT_TRUE(base::url_detail::idna_to_ascii(c.domain, out, errors));
    EXPECT_EQ(errors != 0, whole.errors != 0) << "whole-domain errors " << whole.errors;
    // The ASCII text is compared only when ICU saw no error.
    if (whole.errors == 0) {
      EXPECT_EQ(out, whole.ascii);
    }
  }
}

// 20,000 labels, each becoming "xn--tda", make a hostname of 160,003 characters, which must still
// parse, with no failure for its length.
TEST(UrlIdna, ManyLabelHostsParse) {
  std::string input = "http://";
  for (int i = 0; i < 20000; ++i) input += "\xC3\xBC.";
  input += "com/";
  const auto url = base::parse_url(input);
  ASSERT_TRUE(url.ok()) << url.error_text();
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "xn--tda.";
  expected += "com";
  EXPECT_EQ(url->hostname(), expected);
}

}  // namespace
