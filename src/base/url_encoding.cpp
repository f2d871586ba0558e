// Percent-encoding and UTF-8 repair for the URL module.

#include "base/url_internal.h"

namespace base::url_detail {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Decodes one UTF-8 sequence at `text[i]` following the decoder's rules for which bytes may follow
// a lead byte. Returns its length when well-formed, or 0 with `bad_len` set to the length of the
// maximal ill-formed subpart (at least 1), which becomes one U+FFFD.
size_t sequence_length(std::string_view text, size_t i, size_t& bad_len) {
  const auto b = static_cast<unsigned char>(text[i]);
  bad_len = 1;
  if (b < 0x80) return 1;
  size_t needed = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed = 2;
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed = 3;
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= needed; ++k) {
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

}  // namespace

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  size_t run = 0;  // start of the pending run of bytes that need no encoding
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!in_encode_set(c, set)) continue;
    out.append(text.data() + run, i - run);
    const char enc[3] = {'%', kUpperHex[c >> 4], kUpperHex[c & 0xF]};
    out.append(enc, 3);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad = 0;
    const size_t len = sequence_length(text, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string repair_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    size_t bad = 0;
    const size_t len = sequence_length(text, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(text.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace base::url_detail
