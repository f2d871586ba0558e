/*
 * Validates, repairs, decodes and encodes UTF-8, and trims Unicode white space. sequence_length is
 * the single validator, and decoding, validation, repair and trimming all reach it. A maximal
 * ill-formed subpart is the unit that one U+FFFD replaces, so repair_utf8 matches a decoder that
 * replaces errors.
 */
#include "base/unicode.h"

namespace base {
namespace {

// The decoder's table of which bytes may follow each lead byte. Kept in this file beside the loops
// that run it over long texts (addresses of a megabyte and more), so that they inline it.
inline std::size_t sequence_length(std::string_view text, std::size_t i, std::size_t& bad_len) {
  const auto b = static_cast<unsigned char>(text[i]);
  // A lead byte that is never valid (0x80 to 0xC1, or 0xF5 to 0xFF) is a one-byte subpart by
  // itself.
  bad_len = 1;
  if (b < 0x80) return 1;
  std::size_t needed = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed = 2;
    if (b == 0xE0) lower = 0xA0;  // shorter forms are overlong
    if (b == 0xED) upper = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed = 3;
    if (b == 0xF0) lower = 0x90;  // overlong
    if (b == 0xF4) upper = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // Only the first continuation byte has a narrowed range. Example: in E0 9F 80 the byte 0x9F is
  // below 0xA0, so bad_len is 1 and only E0 is replaced. 9F and 80 are then each replaced as stray
  // continuation bytes.
  for (std::size_t k = 1; k <= needed; ++k) {
    // A cut sequence counts the lead byte plus the valid continuations seen so far, so "E2 82" at
    // the end of the text is one two-byte subpart.
    if (i + k >= text.size()) {
      bad_len = k;
      return 0;
    }
    const auto next = static_cast<unsigned char>(text[i + k]);
    if (next < lower || next > upper) {
      bad_len = k;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

// Calls `bad(start, length)` for each maximal ill-formed subpart of `text`, in order.
template <typename Bad>
void for_each_ill_formed(std::string_view text, Bad bad) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad_len = 0;
    const std::size_t len = sequence_length(text, i, bad_len);
    if (len == 0) {
      bad(i, bad_len);
      i += bad_len;
    } else {
      i += len;
    }
  }
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i, std::size_t* ill_formed) {
  std::size_t bad_len = 0;
  // An index at or past the end gives a length of 0 and an ill_formed of 0.
  const std::size_t length = i < s.size() ? sequence_length(s, i, bad_len) : 0;
  if (ill_formed) *ill_formed = bad_len;
  return length;
}

std::optional<DecodedCodePoint> decode_utf8_at(std::string_view s, std::size_t i) {
  const std::size_t length = utf8_sequence_length(s, i);
  if (length == 0) return std::nullopt;
  const auto byte = [&](std::size_t k) -> uint32_t { return static_cast<unsigned char>(s[i + k]); };
  // The table is indexed by length. Example: E2 82 AC gives (0x2 << 12) | (0x02 << 6) | 0x2C =
  // 0x20AC.
  constexpr uint32_t lead_bits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t cp = byte(0) & lead_bits[length];
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(k) & 0x3F);
  return DecodedCodePoint{cp, length};
}

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  for_each_ill_formed(text, [&](std::size_t, std::size_t) { valid = false; });
  return valid;
}

std::string repair_utf8(std::string_view text) {
  // Each ill-formed subpart becomes the three bytes of U+FFFD; the size is counted first so that
  // the result is allocated once.
  std::size_t size = text.size();
  // Each subpart of len bytes becomes 3 bytes, so a lone 0xFF grows the text by 2.
  for_each_ill_formed(text, [&](std::size_t, std::size_t len) { size = size - len + 3; });
  std::string out;
  out.reserve(size);
  std::size_t run = 0;
  for_each_ill_formed(text, [&](std::size_t start, std::size_t len) {
    out.append(text.data() + run, start - run);
    out += "\xEF\xBF\xBD";
    // run marks the end of the last subpart, and the bytes up to the next subpart are copied
    // unchanged.
    run = start + len;
  });
  out.append(text.data() + run, text.size() - run);
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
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
