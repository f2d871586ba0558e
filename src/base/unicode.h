#pragma once
// Small Unicode helpers over UTF-8 text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct DecodedCodePoint {
  uint32_t code_point;
  std::size_t length;
};

// The code point whose UTF-8 sequence starts at byte `i` of `s`, or nothing for a byte that starts
// none (a stray continuation byte, a cut or overlong sequence, a surrogate).
std::optional<DecodedCodePoint> decode_utf8_at(std::string_view s, std::size_t i);

// True for the code points of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing Unicode White_Space. Invalid UTF-8 is kept as it is.
std::string_view trim_white_space(std::string_view text);

}  // namespace base
