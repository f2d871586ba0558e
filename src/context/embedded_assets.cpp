/*
 * Serves the embedded pages to the host. Lookup is a linear scan for an exact path. get decodes
 * the page's brotli stream again on every call. list reports each path with its compressed size.
 * script_hashes copies a page's hashes, or returns none for an unknown path.
 */
#include "context/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace context {

std::optional<std::string> brotli_decode(std::string_view stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // Start at the stored length and double whenever the decoder asks for room.
  std::string out(std::max<std::size_t>(stored.size(), 1), '\0');
  std::size_t available_in = stored.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(stored.data());
  std::size_t written = 0;
  for (;;) {
    // Recomputed on every pass because a resize may move the buffer.
    std::size_t available_out = out.size() - written;
    auto* next_out = reinterpret_cast<uint8_t*>(out.data()) + written;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Bytes the decoder produced so far. Resizing keeps them, so the next pass continues after
    // them.
    written = out.size() - available_out;
    switch (r) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: out.resize(out.size() * 2); continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream stops short of its end
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
    // Reached only for a result outside the four above.
    return std::nullopt;
  }
}

const EmbeddedPage* EmbeddedAssets::find(std::string_view path) const {
  const auto it =
      std::find_if(table_.pages.begin(), table_.pages.end(), [&](const EmbeddedPage& p) { return p.path == path; });
  // The first page with that path, or null when none matches.
  return it == table_.pages.end() ? nullptr : &*it;
}

std::optional<std::string> EmbeddedAssets::get(std::string_view path) const {
  const EmbeddedPage* page = find(path);
  if (page == nullptr) return std::nullopt;
  return brotli_decode(page->stored);
}

std::vector<std::pair<std::string, std::size_t>> EmbeddedAssets::list() const {
  std::vector<std::pair<std::string, std::size_t>> entries;
  // The size is the stored brotli length, not the decoded length.
  for (const EmbeddedPage& p : table_.pages) entries.emplace_back(std::string(p.path), p.stored.size());
  return entries;
}

std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view path) const {
  const EmbeddedPage* page = find(path);
  if (page == nullptr) return {};
  return {page->script_hashes.begin(), page->script_hashes.end()};
}

}  // namespace context
