#pragma once
// Own pages for the tests: a table of page texts behind the asset-provider interface, with the
// script hashes computed here from the pages as written.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/host.h"

namespace hosttest {

// An inline script whose text contains this marker gets no hash, so the policy blocks it.
inline constexpr const char* kUnhashedMarker = "UNHASHED";

class FixturePages final : public host::AssetProvider {
 public:
  explicit FixturePages(const std::map<std::string, std::string>& pages) : pages_(pages.begin(), pages.end()) {}
  std::optional<std::string> get(std::string_view path) const override;
  std::vector<std::pair<std::string, std::size_t>> list() const override;
  std::vector<std::string> script_hashes(std::string_view path) const override;

 private:
  std::map<std::string, std::string, std::less<>> pages_;
};

// "'sha256-…'" of a script text.
std::string script_hash(std::string_view script);

// An HTML page whose style element carries the nonce placeholder and `css`, with `body` inside <body>.
std::string page(std::string_view body, std::string_view css = "html,body{margin:0}");

// A context with the fixture pages, a policy like the application's and the given grants.
host::Context fixture_context(std::map<std::string, std::string> pages, host::GrantTable grants);

// An unpacked extension with one page (page.html, titled "tiny") in `extensions_folder`, a folder of
// extensions of its own; returns its identifier, empty when it does not load.
std::string write_extension(const std::filesystem::path& extensions_folder);

// A `local` grant of each command to the given view labels.
host::GrantTable grant(std::initializer_list<std::pair<std::string, std::vector<std::string>>> table);

}  // namespace hosttest
