#pragma once
// Pieces that the URL module's own files share: percent-encode sets and host parsing (the UTF-8
// check and repair are base's own, in unicode.h). Not part of the module's public face; only
// src/base/url*.cpp and the module's tests include it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.h"

namespace base::url_detail {

// The percent-encode sets of the URL Standard, one bit each in a byte-indexed table. Bytes of
// 0x80 and above belong to every set, so a UTF-8 sequence is encoded byte by byte, which is what
// UTF-8 percent-encoding a code point amounts to.
enum EncodeSet : uint8_t {
  kC0ControlSet = 1 << 0,
  kFragmentSet = 1 << 1,
  kQuerySet = 1 << 2,
  kSpecialQuerySet = 1 << 3,
  kPathSet = 1 << 4,
  kUserinfoSet = 1 << 5,
  kComponentSet = 1 << 6,
  kFormUrlencodedSet = 1 << 7,
};

namespace table {
constexpr bool in_c0(unsigned c) { return c < 0x20 || c > 0x7E; }
constexpr bool in_fragment(unsigned c) { return in_c0(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'; }
constexpr bool in_query(unsigned c) { return in_c0(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; }
constexpr bool in_special_query(unsigned c) { return in_query(c) || c == '\''; }
constexpr bool in_path(unsigned c) { return in_query(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}'; }
constexpr bool in_userinfo(unsigned c) {
  return in_path(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
}
constexpr bool in_component(unsigned c) { return in_userinfo(c) || (c >= '$' && c <= '&') || c == '+' || c == ','; }
constexpr bool in_form(unsigned c) { return in_component(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~'; }
constexpr std::array<uint8_t, 256> build() {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    t[c] = static_cast<uint8_t>((in_c0(c) ? kC0ControlSet : 0) | (in_fragment(c) ? kFragmentSet : 0) |
                                (in_query(c) ? kQuerySet : 0) | (in_special_query(c) ? kSpecialQuerySet : 0) |
                                (in_path(c) ? kPathSet : 0) | (in_userinfo(c) ? kUserinfoSet : 0) |
                                (in_component(c) ? kComponentSet : 0) | (in_form(c) ? kFormUrlencodedSet : 0));
  }
  return t;
}
}  // namespace table

inline constexpr std::array<uint8_t, 256> kEncodeTable = table::build();

inline bool in_encode_set(unsigned char c, EncodeSet set) { return (kEncodeTable[c] & set) != 0; }

// Appends `text`, percent-encoding every byte in `set` as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(int c) { return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// UTS #46 ToASCII of a domain with the URL Standard's options, in time linear in its length.
// Returns false when ICU cannot convert it at all; otherwise `out` holds the result and `errors`
// ICU's error bits, without those of CheckHyphens and VerifyDnsLength (both off for URLs).
bool idna_to_ascii(std::string_view domain, std::string& out, uint32_t& errors);

// The host parser: `input` is the text between the authority's '@' (if any) and its port or path.
// With `is_opaque` (non-special URLs) it keeps the host as written, percent-encoded; otherwise it
// yields a domain (through IDNA), an IPv4 address or an IPv6 address, serialised into `out`.
// On failure returns false and sets `error` to a short reason.
bool parse_host(std::string_view input, bool is_opaque, std::string& out, const char*& error);

}  // namespace base::url_detail
