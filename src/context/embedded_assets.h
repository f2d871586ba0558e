#pragma once
// The embedded pages behind the host's asset-provider interface: exact-path lookup, decoded afresh
// for every request.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/page_table.h"
#include "host/host.h"

namespace context {

// The decoded bytes of one brotli stream, or nothing when the stream is corrupt, truncated or
// followed by stray bytes.
std::optional<std::string> brotli_decode(std::string_view stored);

class EmbeddedAssets final : public host::AssetProvider {
 public:
  explicit EmbeddedAssets(const PageTable& table) : table_(table) {}

  std::optional<std::string> get(std::string_view path) const override;
  std::vector<std::pair<std::string, std::size_t>> list() const override;
  std::vector<std::string> script_hashes(std::string_view path) const override;

 private:
  const EmbeddedPage* find(std::string_view path) const;

  PageTable table_;
};

}  // namespace context
