#pragma once
// Reads the web-platform-tests URL data from the shared conformance folder (OB_SHARED_TESTDATA).
// Used by the URL conformance test and the URL benchmark.

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace ob_test {

// The data holds some lone UTF-16 surrogates as \u escapes. A browser turns them into U+FFFD before
// the URL parser sees them; the JSON reader refuses them, so they are replaced in the text first.
inline std::string replace_lone_surrogates(const std::string& text) {
  auto hex4 = [&](size_t at, unsigned& v) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    v = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
      const char c = text[k];
      unsigned d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
      } else {
        return false;
      }
      v = v * 16 + d;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    unsigned v = 0;
    if (!hex4(i, v)) {  // some other escape: copy it whole
      out += text[i];
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    unsigned low = 0;
    if (v >= 0xD800 && v <= 0xDBFF && hex4(i + 6, low) && low >= 0xDC00 && low <= 0xDFFF) {
      out.append(text, i, 12);  // a proper pair
      i += 11;
    } else if (v >= 0xD800 && v <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

// The parsed urltestdata.json, or a null value when the file is missing.
inline nlohmann::json load_url_test_data() {
  const char* dir = std::getenv("OB_SHARED_TESTDATA");
  std::ifstream file(std::string(dir != nullptr ? dir : "") + "/url/urltestdata.json", std::ios::binary);
  if (!file) return nlohmann::json();
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace ob_test
