#pragma once
// URLs after the WHATWG URL Standard (https://url.spec.whatwg.org): the basic URL parser, its
// serialisation and components, origins, and the application/x-www-form-urlencoded serializer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

class Url {
 public:
  // The components as the standard's URL API names them.
  std::string href() const;      // the serialisation
  std::string protocol() const;  // "https:"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // hostname plus ":port" when there is a port
  std::string hostname() const;  // "example.com", "1.2.3.4", "[::1]", or ""
  std::string port() const;      // "" when none (the default port is never kept)
  std::string pathname() const;
  std::string search() const;  // "" or "?…"
  std::string hash() const;    // "" or "#…"
  // The origin's serialisation: "scheme://host[:port]" for a tuple origin, "null" for an opaque one.
  // Special schemes and the own scheme "obrinthal" have tuple origins (blob: takes its path's).
  std::string origin() const;

  std::string scheme() const { return scheme_; }  // lower case, without ':'
  bool has_host() const { return host_.has_value(); }
  bool is_special() const;

  // Replace the fragment (without '#'), or clear it with nullopt.
  void set_fragment(std::optional<std::string_view> fragment);
  // Replace the query (without '?'), percent-encoded with the query set, or clear it with nullopt.
  void set_query(std::optional<std::string_view> query);

  bool operator==(const Url& o) const { return href() == o.href(); }

  // Parser internals, public for the parser's own use.
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host
  std::optional<uint16_t> port_;
  bool opaque_path_ = false;
  std::string path_;  // serialised path ("/a/b" or the opaque path)
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The basic URL parser with an optional base. The error says the input is not a valid URL.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded serialisation of one text (UTF-8; space becomes '+').
std::string form_urlencode(std::string_view text);

// Sets the URL's query to the one pair name=value, form-urlencoded.
void url_set_query_pair(Url& url, std::string_view name, std::string_view value);

}  // namespace base
