/*
 * Resolves a path given for an extension to a real file that cannot lie outside the extension's
 * folder, and picks a content type from the file's extension. Both public resolvers split the path
 * on '/' and drop empty segments; the URL resolver also percent-decodes each segment, so encoded
 * dots and separators face the same checks as literal ones. resolve_segments then refuses dot
 * segments and segments holding a separator or NUL. It canonicalizes the joined path, following
 * links, and accepts it only if root's components begin the real path and the result is a regular
 * file.
 */
#include "host/extensions/resource.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace host::extensions {
namespace {

using Outcome = ResourceLookup::Outcome;

// Neither of these outcomes carries a file; only Found does.
ResourceLookup refused(std::string reason) { return {Outcome::Refused, {}, std::move(reason)}; }
ResourceLookup not_found(std::string reason) { return {Outcome::NotFound, {}, std::move(reason)}; }

// The value of one hex digit in either case, or -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as the URL Standard does it: a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present and hex: "a%2Fb" becomes "a/b", while "%zz" and a trailing "x%4"
    // are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Skips the two digits just consumed.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> split_segments(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // Empty segments are dropped, so "/a//b/" gives ["a", "b"] and "" gives none; looping while
  // start <= size takes the last segment, which has no '/' after it.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// Joins the decoded segments onto `root`, then checks where the result really is.
ResourceLookup resolve_segments(const base::Path& root, const std::vector<std::string>& segments) {
  // An empty or all-slash path names no file, so it is not found rather than resolving to the
  // folder itself.
  if (segments.empty()) return not_found("no file named");
  base::Path candidate = root;
  for (const std::string& segment : segments) {
    // The check runs on decoded text, so "%2e%2e" is refused just like "..".
    if (segment == "." || segment == "..") return refused("a path segment leads out of the folder");
    // The explicit length 3 keeps the NUL in the set; a decoded "%2F" or "%5C" is refused here.
    if (segment.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      return refused("a path segment holds a separator or a NUL");
    }
    candidate /= segment;
  }
  std::error_code ec;
  // canonical follows every link and fails when any part is missing, so a missing file ends as not
  // found before the folder check runs.
  const base::Path real = std::filesystem::canonical(candidate, ec);
  if (ec) return not_found("no such file");
  // Component-wise prefix test: "/ext/a" must not pass for "/ext/ab/...".
  auto [root_end, real_it] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  // Every component of root must match the start of real: root /ext/a accepts /ext/a/x.js but
  // refuses /ext/ab/x.js, and refuses a link inside the folder that resolves to /tmp/x.
  if (root_end != root.end()) return refused("the file lies outside the extension's folder");
  // A folder inside root is reported as not found, not refused.
  if (!std::filesystem::is_regular_file(real, ec)) return not_found("not a file");
  return {Outcome::Found, real, {}};
}

}  // namespace

ResourceLookup resolve_url_path(const base::Path& root, std::string_view url_path) {
  std::vector<std::string> segments = split_segments(url_path);
  // Decoding comes after splitting, so an encoded slash stays inside its segment and is refused
  // there.
  for (std::string& segment : segments) segment = percent_decode(segment);
  return resolve_segments(root, segments);
}

ResourceLookup resolve_manifest_path(const base::Path& root, std::string_view relative_path) {
  // Manifest paths are used as written, with no percent-decoding.
  return resolve_segments(root, split_segments(relative_path));
}

std::string content_type_for(const base::Path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
  };
  // Only the last extension counts, lowercased first: "Logo.PNG" gives image/png, "a.tar.gz" gives
  // application/octet-stream, and a name with no extension gives application/octet-stream.
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = kTypes.find(extension);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

}  // namespace host::extensions
