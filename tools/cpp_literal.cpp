#include "cpp_literal.h"

#include <cstdio>

namespace tools {
namespace {

// Printable ASCII stays as it is; everything else becomes a three-digit octal escape. An octal
// escape never takes more than three digits, so a digit that follows one is read as itself. A
// question mark is escaped so that no two of them ever look like a trigraph to the compiler.
void append_escaped(std::string& out, unsigned char c) {
  if (c == '"' || c == '\\' || c == '?') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c >= 0x20 && c < 0x7f) {
    out += static_cast<char>(c);
  } else {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    out += buf;
  }
}

}  // namespace

std::string cpp_bytes_expression(std::string_view bytes) {
  constexpr std::size_t kBytesPerLine = 64;
  std::string out = "std::string_view(";
  if (bytes.empty()) out += "\"\"";
  for (std::size_t i = 0; i < bytes.size(); i += kBytesPerLine) {
    out += "\n    \"";
    for (unsigned char c : bytes.substr(i, kBytesPerLine)) append_escaped(out, c);
    out += '"';
  }
  out += ", " + std::to_string(bytes.size()) + "u)";
  return out;
}

std::string cpp_text_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) append_escaped(out, c);
  out += '"';
  return out;
}

}  // namespace tools
