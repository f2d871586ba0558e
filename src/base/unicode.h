#pragma once
// Unicode over UTF-8 text: the one decoder of the code (which byte sequences are well-formed, and
// how an ill-formed one is repaired), the encoder, and the White_Space property.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The length of the well-formed UTF-8 sequence that starts at byte `i` of `s`, or 0 when none does
// (a stray continuation byte, a cut, overlong or out-of-range sequence, a surrogate). Then
// `ill_formed`, when given, gets the length of the maximal ill-formed subpart at `i` (at least 1):
// the bytes that a decoder replaces by one U+FFFD.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i, std::size_t* ill_formed = nullptr);

struct DecodedCodePoint {
  uint32_t code_point;
  std::size_t length;
};

// The code point whose UTF-8 sequence starts at byte `i` of `s`, or nothing for a byte that starts
// none.
std::optional<DecodedCodePoint> decode_utf8_at(std::string_view s, std::size_t i);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// `text` with every maximal ill-formed subpart replaced by U+FFFD, the way a UTF-8 decoder that
// replaces errors reads it.
std::string repair_utf8(std::string_view text);

// Appends the UTF-8 form of `code_point`, a scalar value (no surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// True for the code points of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing Unicode White_Space. Invalid UTF-8 is kept as it is.
std::string_view trim_white_space(std::string_view text);

}  // namespace base
