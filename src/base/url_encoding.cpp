// Percent-encoding for the URL module.

#include <cstring>

#include "base/url_internal.h"

namespace base::url_detail {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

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

}  // namespace base::url_detail
