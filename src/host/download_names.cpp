#include "host/download_names.h"

#include "base/unicode.h"

namespace host {
namespace {

// Leaves room in a file name's 255 bytes for a number and the temporary name's decoration.
constexpr std::size_t kMaxNameBytes = 200;
// An extension longer than this is no extension worth keeping whole when a name is cut.
constexpr std::size_t kMaxExtensionBytes = 16;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The byte where the extension's dot stands, or npos when the name has none (a leading dot is none).
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

// The longest prefix of valid UTF-8 `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view cut(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  for (std::size_t i = 0; i < suggested.size();) {
    const auto decoded = base::decode_utf8_at(suggested, i);
    if (!decoded) {
      name += '_';
      ++i;
      continue;
    }
    const char32_t c = decoded->code_point;
    if (c == '/' || c == '\\' || is_control(c))
      name += '_';
    else
      name.append(suggested.substr(i, decoded->length));
    i += decoded->length;
  }
  name.erase(0, name.find_first_not_of('.'));
  if (name.size() > kMaxNameBytes) {
    const std::size_t dot = extension_start(name);
    const std::string_view extension =
        dot != std::string::npos && name.size() - dot <= kMaxExtensionBytes ? std::string_view(name).substr(dot) : "";
    name = std::string(cut(name, kMaxNameBytes - extension.size())) + std::string(extension);
  }
  return name.empty() ? "download" : name;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t dot = extension_start(name);
  const std::string number = " (" + std::to_string(n) + ")";
  if (dot == std::string_view::npos) return std::string(name) + number;
  return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

}  // namespace host
