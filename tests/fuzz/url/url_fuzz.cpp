// Fuzzes the URL parser: whatever the bytes, parsing never crashes, and a URL's serialisation
// parses back to the same URL (also after resolving against a base and after the setters).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.h"

namespace {

void require(bool condition, const char* what, std::string_view input, const std::string& href) {
  if (condition) return;
  std::fprintf(stderr, "%s\n  input: %.*s\n  href:  %s\n", what, static_cast<int>(input.size()), input.data(),
               href.c_str());
  std::abort();
}

// Reads every component, then checks that the serialisation is a fixed point of the parser.
void check(const base::Url& url, std::string_view input) {
  const std::string href = url.href();
  for (const char c : href) {
    require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F,
            "serialisation is not printable ASCII", input, href);
  }
  require(href.starts_with(url.protocol()), "serialisation does not start with the protocol", input, href);
  require(href.ends_with(url.hash()), "serialisation does not end with the hash", input, href);
  const std::string port = url.port();
  require(url.host() == url.hostname() + (port.empty() ? "" : ":" + port), "host is not hostname and port", input,
          href);
  const std::string origin = url.origin();
  require(origin == "null" || url.scheme() == "blob" || origin.starts_with(url.protocol() + "//"),
          "origin does not match the URL", input, href);
  const auto again = base::parse_url(href);
  require(again.ok(), "serialisation does not parse", input, href);
  require(again->href() == href, "serialisation parses to another URL", input, href);
}

const base::Url& base_url(size_t index) {
  static const base::Url bases[] = {
      base::parse_url("https://user:pass@example.com:8080/a/b/c?q=1#f").value(),
      base::parse_url("file:///C:/dir/file.txt").value(),
      base::parse_url("sc://host/path/to/x").value(),
      base::parse_url("obrinthal://app/index.html").value(),
      base::parse_url("data:text/plain,hello").value(),
  };
  return bases[index % (sizeof(bases) / sizeof(bases[0]))];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto url = base::parse_url(input);
  if (url.ok()) {
    check(*url, input);
    url->set_query(input);
    check(*url, input);
    url->set_fragment(input);
    check(*url, input);
    base::url_set_query_pair(*url, input, input);
    check(*url, input);
    url->set_query(std::nullopt);
    url->set_fragment(std::nullopt);
    check(*url, input);
  }
  const auto relative = base::parse_url(input, &base_url(size));
  if (relative.ok()) check(*relative, input);
  (void)base::form_urlencode(input);
  return 0;
}
