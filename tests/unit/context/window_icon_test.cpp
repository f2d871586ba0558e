#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "context/window_icon.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

Rgba pixel(const host::Icon& icon, uint32_t x, uint32_t y) {
  const std::size_t at = (std::size_t{y} * icon.width + x) * 4;
  return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

TEST(WindowIcon, DefaultIconIsTheExecutablesOwnMarkAtThirtyTwoPixels) {
  const std::optional<host::Icon> icon = context::default_window_icon();
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 32u);
  ASSERT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(pixel(*icon, 0, 0)[3], 0);    // the rounded corners are transparent
  EXPECT_EQ(pixel(*icon, 31, 31)[3], 0);
  EXPECT_EQ(pixel(*icon, 16, 16), (Rgba{0x23, 0x26, 0x5f, 255}));  // the square
  EXPECT_EQ(pixel(*icon, 7, 16), (Rgba{255, 255, 255, 255}));     // the ring
  EXPECT_EQ(pixel(*icon, 23, 9), (Rgba{0xf5, 0xa6, 0x23, 255}));   // the dot, upper right
}

void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xffff));
  put16(s, static_cast<uint16_t>(v >> 16));
}

// A 32-bit icon bitmap from top-down RGBA pixels and a top-down AND mask (true: transparent).
std::string bitmap(uint32_t w, uint32_t h, const std::vector<Rgba>& pixels, const std::vector<bool>& mask = {},
                   uint16_t bit_count = 32, uint32_t compression = 0) {
  std::string s;
  put32(s, 40);
  put32(s, w);
  put32(s, h * 2);
  put16(s, 1);
  put16(s, bit_count);
  put32(s, compression);
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  for (uint32_t y = h; y-- > 0;) {
    for (uint32_t x = 0; x < w; ++x) {
      const Rgba& p = pixels[y * w + x];
      s += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]), static_cast<char>(p[3])};
    }
  }
  const uint32_t row = (w + 31) / 32 * 4;
  for (uint32_t y = h; y-- > 0;) {
    std::string bits(row, '\0');
    for (uint32_t x = 0; x < w; ++x) {
      if (!mask.empty() && mask[y * w + x]) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    }
    s += bits;
  }
  return s;
}

struct Image {
  uint32_t size;
  std::string data;
};

std::string ico(const std::vector<Image>& images) {
  std::string s;
  put16(s, 0);
  put16(s, 1);
  put16(s, static_cast<uint16_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const Image& im : images) {
    s += static_cast<char>(im.size == 256 ? 0 : im.size);
    s += static_cast<char>(im.size == 256 ? 0 : im.size);
    s += '\0';
    s += '\0';
    put16(s, 1);
    put16(s, 32);
    put32(s, static_cast<uint32_t>(im.data.size()));
    put32(s, offset);
    offset += static_cast<uint32_t>(im.data.size());
  }
  for (const Image& im : images) s += im.data;
  return s;
}

std::string solid(uint32_t size, Rgba colour) {
  return bitmap(size, size, std::vector<Rgba>(std::size_t{size} * size, colour));
}

TEST(WindowIcon, BitmapRowsRunBottomUpInBlueGreenRedAlpha) {
  const std::vector<Rgba> pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  const auto icon = context::decode_ico(ico({{2, bitmap(2, 2, pixels)}}), 2);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 2u);
  EXPECT_EQ(icon->height, 2u);
  EXPECT_EQ(icon->rgba, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(WindowIcon, WithoutAlphaTheAndMaskGivesTransparency) {
  // Three columns wide, so each mask row is padded to four bytes.
  std::vector<Rgba> square(9, Rgba{200, 100, 50, 0});
  const std::vector<bool> square_mask = {true, false, false, false, false, false, false, false, true};
  const auto decoded = context::decode_ico(ico({{3, bitmap(3, 3, square, square_mask)}}), 3);
  ASSERT_TRUE(decoded.has_value());
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(pixel(*decoded, i % 3, i / 3), (Rgba{200, 100, 50, static_cast<uint8_t>(square_mask[i] ? 0 : 255)}))
        << i;
  }
}

TEST(WindowIcon, PicksTheRequestedSizeElseTheLargest) {
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  const auto exact = context::decode_ico(ico({{16, solid(16, red)}, {32, solid(32, green)}, {48, solid(48, blue)}}), 32);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->width, 32u);
  EXPECT_EQ(pixel(*exact, 5, 5), green);

  const auto largest = context::decode_ico(ico({{16, solid(16, red)}, {48, solid(48, blue)}, {24, solid(24, green)}}), 32);
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->width, 48u);
  EXPECT_EQ(pixel(*largest, 47, 47), blue);
}

TEST(WindowIcon, UndecodableFilesGiveNoIcon) {
  const std::string good = ico({{32, solid(32, {1, 2, 3, 255})}});
  ASSERT_TRUE(context::decode_ico(good, 32).has_value());

  std::string cursor = good;
  cursor[2] = 2;  // a cursor file, not an icon
  std::string no_images = good.substr(0, 6);
  no_images[4] = 0;
  std::string past_end = good;
  past_end[6 + 12] = static_cast<char>(0xff);  // offset far beyond the file

  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"cursor", cursor},
      {"no images", no_images},
      {"directory cut short", good.substr(0, 6 + 8)},
      {"image past the end", past_end},
      {"file cut short", good.substr(0, good.size() - 1)},
      {"bitmap cut short", ico({{32, solid(32, {1, 2, 3, 255}).substr(0, 40 + 100)}})},
      {"png image", ico({{32, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0')}})},
      {"24-bit bitmap", ico({{32, bitmap(32, 32, std::vector<Rgba>(1024), {}, 24)}})},
      {"compressed bitmap", ico({{32, bitmap(32, 32, std::vector<Rgba>(1024), {}, 32, 3)}})},
      {"bitmap of another size", ico({{32, solid(16, {1, 2, 3, 255})}})},
  };
  for (const auto& c : cases) EXPECT_FALSE(context::decode_ico(c.file, 32).has_value()) << c.name;
}

}  // namespace
