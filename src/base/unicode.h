#pragma once
// Small Unicode helpers over UTF-8 text.

#include <string>
#include <string_view>

namespace base {

// True for the code points of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing Unicode White_Space. Invalid UTF-8 is kept as it is.
std::string_view trim_white_space(std::string_view text);

}  // namespace base
