/*
 * Backs the test host with an in-memory page table. FixturePages answers asset lookups, listings
 * with text sizes, and the inline script hashes for a page's policy. The free helpers build the
 * rest: a page carrying the style nonce placeholder, a context with a fixed content policy and
 * those pages, grant tables, and a one-page extension on disk.
 */
#include "fixture_pages.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

#include "host/extensions/extension.h"

namespace hosttest {

std::optional<std::string> FixturePages::get(std::string_view path) const {
  auto it = pages_.find(path);
  if (it == pages_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::pair<std::string, std::size_t>> FixturePages::list() const {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const auto& [path, text] : pages_) out.emplace_back(path, text.size());
  return out;
}

std::vector<std::string> FixturePages::script_hashes(std::string_view path) const {
  std::vector<std::string> hashes;
  auto it = pages_.find(path);
  if (it == pages_.end()) return hashes;
  const std::string& text = it->second;
  // Only literal attribute-free <script> tags match, and a final script with no closing tag gives
  // no hash. The next search starts at the close, so no script text is scanned twice.
  for (auto open = text.find("<script>"); open != std::string::npos; open = text.find("<script>", open)) {
    // 8 is the length of "<script>", so the hash covers the script text exactly as written between
    // the tags.
    const auto start = open + 8;
    const auto close = text.find("</script>", start);
    if (close == std::string::npos) break;
    const std::string_view script(text.data() + start, close - start);
    if (script.find(kUnhashedMarker) == std::string_view::npos) hashes.push_back(script_hash(script));
    open = close;
  }
  return hashes;
}

std::string script_hash(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // libsodium sizes this buffer for the padded original-alphabet encoding plus its terminating
  // NUL, so b64 can be read as a C string.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::string page(std::string_view body, std::string_view css) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><style nonce=\"" +
         std::string(host::kStyleNoncePlaceholder) + "\">" + std::string(css) + "</style></head><body>" +
         std::string(body) + "</body></html>";
}

host::Context fixture_context(std::map<std::string, std::string> pages, host::GrantTable grants) {
  host::Context c;
  c.product_name = "Host Test";
  c.identifier = "app.obrinthal.hosttest";
  c.csp = {{"default-src", "'self'"},
           {"img-src", "'self' data:"},
           {"object-src", "'none'"},
           {"script-src", "'self'"},
           {"style-src", "'self' 'unsafe-inline'"}};
  c.assets = std::make_shared<FixturePages>(std::move(pages));
  c.grants = std::move(grants);
  return c;
}

host::GrantTable grant(std::initializer_list<std::pair<std::string, std::vector<std::string>>> table) {
  host::GrantTable grants;
  for (const auto& [command, views] : table) {
    for (const auto& view : views) grants[command].push_back(host::CommandGrant{true, {}, {view}});
  }
  return grants;
}

std::string write_extension(const std::filesystem::path& extensions_folder) {
  const auto folder = extensions_folder / "tiny";
  std::filesystem::create_directories(folder);
  // Each temporary ofstream flushes and closes at the end of its statement, so both files are
  // complete before load_extensions reads the folder.
  std::ofstream(folder / "manifest.json") << R"({"name": "Tiny", "version": "1.0", "manifest_version": 3})";
  std::ofstream(folder / "page.html") << "<!doctype html><title>tiny</title><p>tiny</p>";
  auto loaded = host::extensions::load_extensions(extensions_folder);
  EXPECT_TRUE(loaded.ok() && loaded->extensions.size() == 1);
  // The result is empty when loading failed or found nothing. The EXPECT above records the failure
  // without ending the test.
  return loaded.ok() && !loaded->extensions.empty() ? loaded->extensions.front().id : "";
}

}  // namespace hosttest
