// The grant check in front of every page command.

#include <string_view>

#include "host/host.h"

namespace host {

namespace {

// One bracket expression starting at p[i] == '['. Sets `end` past the closing ']' and `hit` to
// whether c is in the class; false when the bracket is not closed (then '[' is an ordinary char).
bool match_class(std::string_view p, std::size_t i, char c, std::size_t& end, bool& hit) {
  std::size_t j = i + 1;
  bool negate = j < p.size() && (p[j] == '!' || p[j] == '^');
  if (negate) ++j;
  bool found = false;
  bool first = true;
  while (j < p.size() && (p[j] != ']' || first)) {
    first = false;
    char lo = p[j];
    char hi = lo;
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      hi = p[j + 2];
      j += 3;
    } else {
      j += 1;
    }
    if (lo <= c && c <= hi) found = true;
  }
  if (j >= p.size()) return false;
  end = j + 1;
  hit = found != negate;
  return true;
}

// Shell-style glob over the whole text: `*` any run, `?` one character, `[...]` a class.
bool glob_match(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0;
  std::size_t star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char pc = p[pi];
      if (pc == '*') {
        star_p = pi++;
        star_s = si;
        continue;
      }
      if (pc == '?') {
        ++pi;
        ++si;
        continue;
      }
      if (pc == '[') {
        std::size_t end = 0;
        bool hit = false;
        if (match_class(p, pi, s[si], end, hit)) {
          if (hit) {
            pi = end;
            ++si;
            continue;
          }
        } else if (s[si] == '[') {
          ++pi;
          ++si;
          continue;
        }
      } else if (pc == s[si]) {
        ++pi;
        ++si;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p + 1;
    si = ++star_s;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool command_allowed(const GrantTable& grants, std::string_view command, std::string_view view_label,
                     bool served_from_own_origin) {
  auto it = grants.find(std::string(command));
  if (it == grants.end()) return false;
  for (const CommandGrant& g : it->second) {
    if (g.local && !served_from_own_origin) continue;
    for (const std::string& pattern : g.view_patterns) {
      if (glob_match(pattern, view_label)) return true;
    }
  }
  return false;
}

}  // namespace host
