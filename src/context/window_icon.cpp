#include "context/window_icon.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <png.h>

namespace context {

// The bytes of icons/icon.ico, compiled in by the build.
std::string_view icon_resource();

namespace {

uint16_t u16(std::string_view d, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}
uint32_t u32(std::string_view d, std::size_t at) {
  return static_cast<uint32_t>(u16(d, at)) | static_cast<uint32_t>(u16(d, at + 2)) << 16;
}

struct DirEntry {
  uint32_t width = 0, height = 0;  // a stored 0 means 256
  uint16_t bit_count = 0;
  uint32_t bytes = 0, offset = 0;
};

// The directory: ICONDIR (6 bytes) followed by one 16-byte ICONDIRENTRY per image.
std::optional<std::vector<DirEntry>> read_directory(std::string_view ico) {
  if (ico.size() < 6 || u16(ico, 0) != 0 || u16(ico, 2) != 1) return std::nullopt;
  const std::size_t count = u16(ico, 4);
  if (count == 0 || ico.size() < 6 + 16 * count) return std::nullopt;
  std::vector<DirEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * i;
    DirEntry e;
    e.width = static_cast<uint8_t>(ico[at]) == 0 ? 256 : static_cast<uint8_t>(ico[at]);
    e.height = static_cast<uint8_t>(ico[at + 1]) == 0 ? 256 : static_cast<uint8_t>(ico[at + 1]);
    e.bit_count = u16(ico, at + 6);
    e.bytes = u32(ico, at + 8);
    e.offset = u32(ico, at + 12);
    if (e.offset > ico.size() || e.bytes > ico.size() - e.offset) return std::nullopt;
    entries.push_back(e);
  }
  return entries;
}

// One entry per size, the deepest where a size repeats, smallest first.
std::vector<DirEntry> one_per_size(const std::vector<DirEntry>& entries) {
  std::map<std::pair<uint32_t, uint32_t>, DirEntry> by_size;
  for (const DirEntry& e : entries) {
    auto [at, fresh] = by_size.try_emplace({e.width, e.height}, e);
    if (!fresh && e.bit_count > at->second.bit_count) at->second = e;
  }
  std::vector<DirEntry> chosen;
  chosen.reserve(by_size.size());
  for (const auto& [size, e] : by_size) chosen.push_back(e);
  return chosen;
}

// A 32-bit BI_RGB device-independent bitmap as an icon stores it: a BITMAPINFOHEADER whose height
// counts both the colour rows and the AND mask's rows, the colour rows in BGRA from the bottom up,
// then the 1-bit AND mask with rows padded to 32 bits.
std::optional<host::Icon> decode_bitmap(std::string_view d, const DirEntry& entry) {
  if (d.size() < 40) return std::nullopt;
  const uint32_t header_size = u32(d, 0);
  const auto width = static_cast<int32_t>(u32(d, 4));
  const auto double_height = static_cast<int32_t>(u32(d, 8));
  const uint16_t planes = u16(d, 12);
  const uint16_t bit_count = u16(d, 14);
  const uint32_t compression = u32(d, 16);
  constexpr uint32_t kBiRgb = 0;
  if (header_size < 40 || header_size > d.size() || planes != 1 || bit_count != 32 || compression != kBiRgb) {
    return std::nullopt;
  }
  if (width <= 0 || width > 256 || double_height <= 0 || double_height % 2 != 0) return std::nullopt;
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(double_height / 2);
  if (w != entry.width || h != entry.height) return std::nullopt;

  const std::size_t colour_row = std::size_t{w} * 4;
  const std::size_t mask_row = (std::size_t{w} + 31) / 32 * 4;
  const std::size_t colours = header_size;
  const std::size_t mask = colours + colour_row * h;
  if (d.size() < mask + mask_row * h) return std::nullopt;

  host::Icon icon;
  icon.width = w;
  icon.height = h;
  icon.rgba.resize(std::size_t{w} * h * 4);
  bool any_alpha = false;
  for (uint32_t y = 0; y < h; ++y) {
    const std::size_t src = colours + colour_row * (h - 1 - y);  // rows run from the bottom up
    for (uint32_t x = 0; x < w; ++x) {
      const std::size_t s = src + std::size_t{x} * 4;
      uint8_t* px = &icon.rgba[(std::size_t{y} * w + x) * 4];
      px[0] = static_cast<uint8_t>(d[s + 2]);
      px[1] = static_cast<uint8_t>(d[s + 1]);
      px[2] = static_cast<uint8_t>(d[s]);
      px[3] = static_cast<uint8_t>(d[s + 3]);
      any_alpha = any_alpha || px[3] != 0;
    }
  }
  // Old 32-bit icons leave the alpha bytes at zero and carry their transparency in the AND mask
  // alone (a set bit is transparent).
  if (!any_alpha) {
    for (uint32_t y = 0; y < h; ++y) {
      const std::size_t src = mask + mask_row * (h - 1 - y);
      for (uint32_t x = 0; x < w; ++x) {
        const bool transparent = (static_cast<uint8_t>(d[src + x / 8]) >> (7 - x % 8)) & 1;
        icon.rgba[(std::size_t{y} * w + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return icon;
}

// A PNG-compressed image, as icons store their largest sizes, decoded to straight RGBA.
std::optional<host::Icon> decode_png(std::string_view d, const DirEntry& entry) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d.data(), d.size())) return std::nullopt;
  // The entry's size bounds what is allocated, whatever the image's own header claims.
  if (image.width != entry.width || image.height != entry.height) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  host::Icon icon;
  icon.width = image.width;
  icon.height = image.height;
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  // Frees the reader whether or not it succeeds.
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) return std::nullopt;
  return icon;
}

bool is_png(std::string_view d) { return d.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)); }

}  // namespace

std::vector<host::Icon> decode_ico(std::string_view ico) {
  const auto entries = read_directory(ico);
  if (!entries) return {};
  std::vector<host::Icon> icons;
  for (const DirEntry& entry : one_per_size(*entries)) {
    const std::string_view image = ico.substr(entry.offset, entry.bytes);
    auto decoded = is_png(image) ? decode_png(image, entry) : decode_bitmap(image, entry);
    if (decoded) icons.push_back(std::move(*decoded));
  }
  return icons;
}

std::vector<host::Icon> default_window_icons() { return decode_ico(icon_resource()); }

}  // namespace context
