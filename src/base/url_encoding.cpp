// Percent-encoding and UTF-8 repair for the URL module.

#include <cstring>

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
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && !in_encode_set(static_cast<unsigned char>(text[i]), set)) ++i;
  if (i == n) {
    out.append(text);
    return;
  }
  // The result's size is known before writing, so the string grows once.
  size_t encoded = 0;
  for (size_t k = i; k < n; ++k) encoded += in_encode_set(static_cast<unsigned char>(text[k]), set);
  const size_t at = out.size();
  out.resize(at + n + 2 * encoded);
  char* w = out.data() + at;
  std::memcpy(w, text.data(), i);
  w += i;
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!in_encode_set(c, set)) {
      *w++ = static_cast<char>(c);
      continue;
    }
    w[0] = '%';
    w[1] = kUpperHex[c >> 4];
    w[2] = kUpperHex[c & 0xF];
    w += 3;
  }
}

namespace {

// Calls `bad(start, length)` for each maximal ill-formed subpart of `text`, in order.
template <typename Bad>
void for_each_ill_formed(std::string_view text, Bad bad) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad_len = 0;
    const size_t len = sequence_length(text, i, bad_len);
    if (len == 0) {
      bad(i, bad_len);
      i += bad_len;
    } else {
      i += len;
    }
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  for_each_ill_formed(text, [&](size_t, size_t) { valid = false; });
  return valid;
}

std::string repair_utf8(std::string_view text) {
  // Each ill-formed subpart becomes the three bytes of U+FFFD; the size is counted first so that
  // the result is allocated once.
  size_t size = text.size();
  for_each_ill_formed(text, [&](size_t, size_t len) { size = size - len + 3; });
  std::string out;
  out.reserve(size);
  size_t run = 0;
  for_each_ill_formed(text, [&](size_t start, size_t len) {
    out.append(text.data() + run, start - run);
    out += "\xEF\xBF\xBD";
    run = start + len;
  });
  out.append(text.data() + run, text.size() - run);
  return out;
}

}  // namespace base::url_detail
