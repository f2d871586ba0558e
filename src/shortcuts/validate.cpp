#include "shortcuts/validate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shortcuts/reserved.h"

namespace shortcuts {
namespace {

struct Decoded {
  uint32_t code_point;
  std::size_t length;
};

// The code point whose UTF-8 sequence starts at `i`, or nothing for a byte that starts none.
std::optional<Decoded> decode_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) -> uint32_t { return static_cast<unsigned char>(s[k]); };
  const uint32_t c0 = byte(i);
  std::size_t length;
  uint32_t cp;
  if (c0 < 0x80) return Decoded{c0, 1};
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
  return Decoded{cp, length};
}

bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

const std::string kFormMessage = ": use Ctrl or Alt with a letter, a digit or F1\u2013F12.";

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The canonical key of an upper-cased token: one letter or digit, or F1 to F12. A function-key number
// written with leading zeros is rewritten ("F05" is F5), so every canonical key names a key that
// registration knows; the digits are never converted as a whole, so no length can overflow.
std::optional<std::string> canonical_key(const std::string& upper) {
  if (upper.size() == 1 && ascii_alnum(upper[0])) return upper;
  if (upper.size() < 2 || upper[0] != 'F') return std::nullopt;
  std::string_view digits = std::string_view(upper).substr(1);
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  const int number = digits.size() > 2 ? 0 : std::stoi(std::string(digits));
  if (number < 1 || number > 12) return std::nullopt;
  return "F" + std::to_string(number);
}

// The canonical text of one non-empty field, or nothing when its form is wrong.
std::optional<std::string> canonical_accelerator(std::string_view text) {
  bool ctrl = false, alt = false, shift = false;
  std::optional<std::string> key;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string_view token =
        trim_white_space(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (!token.empty()) {
      if (equals_ignoring_ascii_case(token, "ctrl") || equals_ignoring_ascii_case(token, "control")) {
        ctrl = true;
      } else if (equals_ignoring_ascii_case(token, "alt")) {
        alt = true;
      } else if (equals_ignoring_ascii_case(token, "shift")) {
        shift = true;
      } else {
        if (key) return std::nullopt;
        std::string upper(token);
        for (char& c : upper) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        key = canonical_key(upper);
        if (!key) return std::nullopt;
      }
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key || !(ctrl || alt)) return std::nullopt;
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  return out + *key;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto d = decode_at(text, begin);
    if (!d || !is_white_space(d->code_point)) break;
    begin += d->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto d = decode_at(text, start);
    if (!d || start + d->length != end || !is_white_space(d->code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

base::Result<Keys> validate_keys(const Keys& keys) {
  const std::string* fields[3] = {&keys.activate, &keys.analyze, &keys.visibility};
  const std::string_view labels[3] = {kActivateLabel, kAnalyzeLabel, kVisibilityLabel};
  std::vector<std::string> accepted;
  std::string results[3];
  for (std::size_t i = 0; i < 3; ++i) {
    if (trim_white_space(*fields[i]).empty()) continue;
    const auto canonical = canonical_accelerator(*fields[i]);
    if (!canonical) return base::error(std::string(labels[i]) + kFormMessage);
    for (const auto& reserved : kReservedBrowserShortcuts) {
      if (reserved.text == *canonical) {
        return base::error(std::string(labels[i]) + ": " + *canonical + " is a browser shortcut.");
      }
    }
    for (const auto& earlier : accepted) {
      if (earlier == *canonical) return base::error(*canonical + " is used twice.");
    }
    accepted.push_back(*canonical);
    results[i] = *canonical;
  }
  return Keys{results[0], results[1], results[2]};
}

}  // namespace shortcuts
