#include "base/unicode.h"

namespace base {

std::optional<DecodedCodePoint> decode_utf8_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) -> uint32_t { return static_cast<unsigned char>(s[k]); };
  const uint32_t c0 = byte(i);
  std::size_t length;
  uint32_t cp;
  if (c0 < 0x80) return DecodedCodePoint{c0, 1};
  if ((c0 & 0xE0) == 0xC0) {
    length = 2;
    cp = c0 & 0x1F;
  } else if ((c0 & 0xF0) == 0xE0) {
    length = 3;
    cp = c0 & 0x0F;
  } else if ((c0 & 0xF8) == 0xF0) {
    length = 4;
    cp = c0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (i + length > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;  // not UTF-8
  return DecodedCodePoint{cp, length};
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}


std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto d = decode_utf8_at(text, begin);
    if (!d || !is_unicode_white_space(d->code_point)) break;
    begin += d->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto d = decode_utf8_at(text, start);
    if (!d || start + d->length != end || !is_unicode_white_space(d->code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace base
