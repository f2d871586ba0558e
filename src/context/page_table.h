#pragma once
// The embedded pages as the build lays them down: each file of the front-end folder stored as one
// brotli stream, with the CSP sources that let its inline scripts run. The build-time embedder
// (tools/) writes these tables; nothing here is filled in at run time.

#include <span>
#include <string_view>

namespace context {

struct EmbeddedPage {
  std::string_view path;    // the file's name under the front-end folder, with a leading slash
  std::string_view stored;  // the brotli stream
  // One "'sha256-…'" source per inline script element, in document order; empty for non-pages.
  std::span<const std::string_view> script_hashes;
};

struct PageTable {
  std::span<const EmbeddedPage> pages;
};

// The table built from the front-end folder `ui`; defined by the generated library ob_pages.
const PageTable& embedded_pages();

}  // namespace context
