/*
 * Checks and normalises the three user shortcuts. canonical_shortcut_text splits one text on '+',
 * collects Ctrl, Alt and Shift in any case and order, and accepts exactly one key through
 * canonical_key. validate_keys runs each non-blank field through it, then refuses reserved browser
 * keys and repeats, and returns the canonical texts.
 */
#include "shortcuts/validate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "host/hotkey.h"
#include "shortcuts/reserved.h"

namespace shortcuts {
namespace {

const std::string kFormMessage = ": use Ctrl or Alt with a letter, a digit or F1\u2013F12.";

// Only ASCII letters are folded, so non-ASCII bytes must match exactly.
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
  // Tokens arrive upper-cased, so "a" has already become "A"; digits pass unchanged.
  if (upper.size() == 1 && ascii_alnum(upper[0])) return upper;
  if (upper.size() < 2 || upper[0] != 'F') return std::nullopt;
  std::string_view digits = std::string_view(upper).substr(1);
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  // After stripping, more than two digits cannot be 1 to 12, so stoi only ever sees one or two
  // digits; e.g. "F123" becomes 0 and is refused.
  const int number = digits.size() > 2 ? 0 : std::stoi(std::string(digits));
  if (number < 1 || number > 12) return std::nullopt;
  return "F" + std::to_string(number);
}

}  // namespace

std::optional<std::string> canonical_shortcut_text(std::string_view text) {
  uint32_t modifiers = 0;
  std::optional<std::string> key;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // Each piece between '+' signs is trimmed; empty pieces, as in "Ctrl++A" or a trailing '+',
    // are skipped, so '+' itself can never be the key.
    const std::string_view token = base::trim_white_space(
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (!token.empty()) {
      // Modifiers may repeat: "Ctrl+Control+A" sets the same bit twice and is accepted.
      if (equals_ignoring_ascii_case(token, "ctrl") || equals_ignoring_ascii_case(token, "control")) {
        modifiers |= host::kCtrl;
      } else if (equals_ignoring_ascii_case(token, "alt")) {
        modifiers |= host::kAlt;
      } else if (equals_ignoring_ascii_case(token, "shift")) {
        modifiers |= host::kShift;
      } else {
        // A second non-modifier token, as in "Ctrl+A+B", fails.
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
  // Shift alone is not enough, so "Shift+A" fails. The output order comes from modifiers_text and
  // not from the input, so "a+shift+ctrl" and "Ctrl+Shift+A" give the same text.
  if (!key || !(modifiers & (host::kCtrl | host::kAlt))) return std::nullopt;
  return host::modifiers_text(modifiers) + *key;
}

base::Result<Keys> validate_keys(const Keys& keys) {
  const std::string* fields[3] = {&keys.activate, &keys.analyze, &keys.visibility};
  const std::string_view labels[3] = {kActivateLabel, kAnalyzeLabel, kVisibilityLabel};
  std::vector<std::string> accepted;
  std::string results[3];
  for (std::size_t i = 0; i < 3; ++i) {
    // Blank or white-space-only fields are allowed and come out as empty strings in the result.
    if (base::trim_white_space(*fields[i]).empty()) continue;
    const auto canonical = canonical_shortcut_text(*fields[i]);
    if (!canonical) return base::error(std::string(labels[i]) + kFormMessage);
    for (const auto& reserved : kReservedBrowserShortcuts) {
      if (reserved.text == *canonical) {
        return base::error(std::string(labels[i]) + ": " + *canonical + " is a browser shortcut.");
      }
    }
    // Repeats are judged on canonical text, so "alt+1" and "Alt + 1" count as one key; the message
    // names the canonical text, not a label.
    for (const auto& earlier : accepted) {
      if (earlier == *canonical) return base::error(*canonical + " is used twice.");
    }
    accepted.push_back(*canonical);
    results[i] = *canonical;
  }
  // Checks stop at the first failure, so a later field's fault is reported only once the earlier
  // fields pass.
  return Keys{results[0], results[1], results[2]};
}

}  // namespace shortcuts
