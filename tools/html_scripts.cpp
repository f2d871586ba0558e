#include "html_scripts.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace tools {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

// True when `html` has the tag `<name` or `</name` (after `prefix`) at `pos`, ended as a tag name
// ends: by white space, a slash or '>' (or the end of the text).
bool tag_at(std::string_view html, std::size_t pos, std::string_view prefix, std::string_view name) {
  const std::size_t end = pos + prefix.size() + name.size();
  if (end > html.size()) return false;
  if (html.substr(pos, prefix.size()) != prefix) return false;
  if (!iequals(html.substr(pos + prefix.size(), name.size()), name)) return false;
  return end == html.size() || is_space(html[end]) || html[end] == '/' || html[end] == '>';
}

// Position of the closing tag `</name` at or after `from`, or npos.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t pos = html.find("</", from); pos != std::string_view::npos; pos = html.find("</", pos + 2)) {
    if (tag_at(html, pos, "</", name)) return pos;
  }
  return std::string_view::npos;
}

struct StartTag {
  std::size_t end = 0;  // just after the closing '>'
  bool has_src = false;
};

// Reads the attributes of a start tag whose name ends at `pos`. Quoted values may hold '>'.
StartTag read_start_tag(std::string_view html, std::size_t pos) {
  StartTag tag;
  while (pos < html.size()) {
    const char c = html[pos];
    if (c == '>') {
      tag.end = pos + 1;
      return tag;
    }
    if (is_space(c) || c == '/') {
      ++pos;
      continue;
    }
    const std::size_t name_start = pos;
    while (pos < html.size() && !is_space(html[pos]) && html[pos] != '/' && html[pos] != '>' && html[pos] != '=') {
      ++pos;
    }
    if (iequals(html.substr(name_start, pos - name_start), "src")) tag.has_src = true;
    while (pos < html.size() && is_space(html[pos])) ++pos;
    if (pos < html.size() && html[pos] == '=') {
      ++pos;
      while (pos < html.size() && is_space(html[pos])) ++pos;
      if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
        const std::size_t close = html.find(html[pos], pos + 1);
        pos = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
      }
    }
  }
  throw std::runtime_error("a start tag is never closed");
}

// Elements whose content a parser reads as text, so a "<script" inside them opens nothing.
constexpr std::array<std::string_view, 3> kTextElements = {"style", "textarea", "title"};

}  // namespace

std::vector<std::string_view> inline_script_texts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (html.substr(pos, 4) == "<!--") {
      // "<!-->" and "<!--->" close at once, so the search for "-->" starts inside the opener.
      const std::size_t close = html.find("-->", pos + 2);
      if (close == std::string_view::npos) break;
      pos = close + 3;
      continue;
    }
    if (tag_at(html, pos, "<", "script")) {
      const StartTag tag = read_start_tag(html, pos + 7);
      const std::size_t close = find_end_tag(html, tag.end, "script");
      if (close == std::string_view::npos) throw std::runtime_error("a script element is never closed");
      if (!tag.has_src) scripts.push_back(html.substr(tag.end, close - tag.end));
      pos = close + 2;
      continue;
    }
    const auto text_element = std::find_if(kTextElements.begin(), kTextElements.end(),
                                           [&](std::string_view name) { return tag_at(html, pos, "<", name); });
    if (text_element != kTextElements.end()) {
      const StartTag tag = read_start_tag(html, pos + 1 + text_element->size());
      const std::size_t close = find_end_tag(html, tag.end, *text_element);
      if (close == std::string_view::npos) break;
      pos = close + 2;
      continue;
    }
    // Any other start tag: step over its attributes, whose quoted values may hold markup.
    if (pos + 1 < html.size() && std::isalpha(static_cast<unsigned char>(html[pos + 1]))) {
      std::size_t name_end = pos + 1;
      while (name_end < html.size() && !is_space(html[name_end]) && html[name_end] != '/' && html[name_end] != '>') {
        ++name_end;
      }
      pos = read_start_tag(html, name_end).end;
      continue;
    }
    ++pos;
  }
  return scripts;
}

std::string csp_script_hash(std::string_view text) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)> b64{};
  sodium_bin2base64(b64.data(), b64.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64.data()) + "'";
}

}  // namespace tools
