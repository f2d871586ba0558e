#pragma once
// Writing bytes into generated C++ source.

#include <string>
#include <string_view>

namespace tools {

// A std::string_view expression holding exactly `bytes` (embedded NULs included), written as
// adjacent narrow string literals of bounded line length.
std::string cpp_bytes_expression(std::string_view bytes);

// `text` as one string literal; for short texts such as paths and hash sources.
std::string cpp_text_literal(std::string_view text);

}  // namespace tools
