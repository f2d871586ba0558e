/*
 * Parses, prints and orders Semantic Versioning strings. parse_version takes the text apart from
 * the right: first the build identifiers after the first '+', then the pre-release identifiers
 * after the first '-' of what remains, then exactly three dot-separated numbers. Each helper
 * returns an Error that quotes the whole text. compare_precedence orders versions by their
 * numbers, then by their pre-release lists pair by pair through compare_identifier.
 */
#include "base/semver.h"

#include <charconv>

namespace base {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<uint64_t> numeric_part(std::string_view s, std::string_view what, std::string_view text) {
  if (!is_digits(s))
    return error("invalid version " + std::string(text) + ": " + std::string(what) + " is not a number");
  // A lone "0" is allowed, but "01" is rejected.
  if (s.size() > 1 && s[0] == '0')
    return error("invalid version " + std::string(text) + ": " + std::string(what) + " has a leading zero");
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The digits were checked already, so the failure left is a value beyond uint64_t, such as
  // "18446744073709551616".
  if (ec != std::errc() || p != s.data() + s.size())
    return error("invalid version " + std::string(text) + ": " + std::string(what) + " is too large");
  return v;
}

Result<std::vector<std::string>> identifiers(std::string_view s, bool numeric_rules, std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    // When no dot follows, the substring runs to the end. "a..b" or a trailing dot yields an empty
    // id, which is rejected on the next line.
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return error("invalid version " + std::string(text) + ": empty identifier");
    for (char c : id)
      if (!is_identifier_char(c))
        return error("invalid version " + std::string(text) + ": unexpected character '" + std::string(1, c) + "'");
    // Leading zeros are barred only in numeric pre-release identifiers. Build identifiers pass
    // numeric_rules false, so "+001" is accepted.
    if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0')
      return error("invalid version " + std::string(text) + ": numeric identifier has a leading zero");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

int compare_identifier(const std::string& a, const std::string& b) {
  const bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // A longer digit string ranks higher, so "10" is above "9" although "10" sorts first as text.
    // This holds for parsed versions, whose numeric identifiers have no leading zeros.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  std::string_view rest = text;
  Version v;
  // '+' is split off before '-' because build metadata may itself contain '-', as in
  // "1.0.0+build-7".
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    auto build = identifiers(rest.substr(plus + 1), false, text);
    if (!build) return build.error();
    v.build = std::move(build).value();
    rest = rest.substr(0, plus);
  }
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto pre = identifiers(rest.substr(dash + 1), true, text);
    if (!pre) return pre.error();
    v.pre = std::move(pre).value();
    rest = rest.substr(0, dash);
  }
  const std::size_t d1 = rest.find('.');
  const std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos)
    return error("invalid version " + std::string(text) + ": expected major.minor.patch");
  auto major = numeric_part(rest.substr(0, d1), "major", text);
  if (!major) return major.error();
  auto minor = numeric_part(rest.substr(d1 + 1, d2 - d1 - 1), "minor", text);
  if (!minor) return minor.error();
  auto patch = numeric_part(rest.substr(d2 + 1), "patch", text);
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string version_text(const Version& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto join = [&out](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) out += '.';
      out += ids[i];
    }
  };
  join('-', v.pre);
  join('+', v.build);
  return out;
}

int compare_precedence(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A version with a pre-release has lower precedence than the same version without one.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  }
  // When all shared identifiers match, the longer list ranks higher, so 1.0.0-alpha is below
  // 1.0.0-alpha.1.
  if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
  return 0;
}

}  // namespace base
