/*
 * Tests for turning ICO files into square RGBA icons: one test checks the executable's built-in
 * icons, and the rest build ICO files in memory and feed them to context::decode_ico. The helpers
 * are layered: put16 and put32 write little-endian integers, bitmap and png produce the bytes of
 * one image, ico wraps a list of Image records in a header and a directory, and solid is a
 * one-colour bitmap. Results are read back through pixel, which indexes the top-down RGBA buffer.
 * Decoding is expected to give straight top-down RGBA, keep one image per size with the smallest
 * first, and drop images or whole files it cannot read.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "context/window_icon.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

// Reads column x, row y from a top-down buffer of four bytes per pixel; on a 32-wide icon, (7, 16)
// starts at byte (16*32+7)*4 = 2076. Nothing checks the bounds, so callers keep x and y inside the
// icon.
Rgba pixel(const host::Icon& icon, uint32_t x, uint32_t y) {
  const std::size_t at = (std::size_t{y} * icon.width + x) * 4;
  return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

// The same mark at every size, the largest from the icon's PNG image: points given as fractions of
// the side land on the same feature whatever the size.
TEST(WindowIcon, DefaultIconsAreTheExecutablesOwnMarkAtEverySizeItHolds) {
  const std::vector<host::Icon> icons = context::default_window_icons();
  std::vector<uint32_t> sizes;
  for (const host::Icon& icon : icons) {
    sizes.push_back(icon.width);
    ASSERT_EQ(icon.height, icon.width);
    ASSERT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.width * 4u);
    // A fraction of the side becomes a pixel by truncation: 0.5 on a 16-wide icon is pixel 8, and
    // 31/32 on a 256-wide icon is pixel 248. This lets one fraction name the same feature at every
    // size.
    const auto at = [&](double fx, double fy) {
      return pixel(icon, static_cast<uint32_t>(fx * icon.width), static_cast<uint32_t>(fy * icon.width));
    };
    EXPECT_EQ(at(0, 0)[3], 0) << icon.width;  // the rounded corners are transparent
    EXPECT_EQ(at(31.0 / 32, 31.0 / 32)[3], 0) << icon.width;
    EXPECT_EQ(at(0.5, 0.5), (Rgba{0x23, 0x26, 0x5f, 255})) << icon.width;  // the square
  }
  // Each size appears once, smallest first.
  EXPECT_EQ(sizes, (std::vector<uint32_t>{16, 24, 32, 48, 64, 128, 256}));

  // Given the order checked above, index 2 is the 32-pixel icon, so the coordinates below are
  // absolute pixels in it.
  const host::Icon& standard = icons[2];
  EXPECT_EQ(pixel(standard, 7, 16), (Rgba{255, 255, 255, 255}));     // the ring
  EXPECT_EQ(pixel(standard, 23, 9), (Rgba{0xf5, 0xa6, 0x23, 255}));  // the dot, upper right
}

// The low byte comes first, which is the order ICO and bitmap header fields use.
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
  // The 40-byte info header holds its size, the width, and twice the height, because the colour
  // rows are followed by an AND mask of the same height. Then come planes, depth and compression,
  // and five zeroed fields.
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
  // Rows are written from the last to the first, giving the bottom-up order a bitmap stores, and
  // each pixel is written as blue, green, red, alpha.
  for (uint32_t y = h; y-- > 0;) {
    for (uint32_t x = 0; x < w; ++x) {
      const Rgba& p = pixels[y * w + x];
      s += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]), static_cast<char>(p[3])};
    }
  }
  // Mask rows hold one bit per pixel, padded to a multiple of four bytes: w=3 gives (3+31)/32*4 =
  // 4 bytes, and w=48 gives 8.
  const uint32_t row = (w + 31) / 32 * 4;
  for (uint32_t y = h; y-- > 0;) {
    std::string bits(row, '\0');
    for (uint32_t x = 0; x < w; ++x) {
      // The most significant bit is the leftmost pixel. An empty mask leaves every bit clear, so
      // no pixel is masked.
      if (!mask.empty() && mask[y * w + x]) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    }
    s += bits;
  }
  return s;
}

// PNG integers are written most significant byte first, unlike the ICO fields.
void put32_big_endian(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

// A PNG file of top-down RGBA pixels: 8-bit RGBA, no filtering, one compressed data chunk.
std::string png(uint32_t w, uint32_t h, const std::vector<Rgba>& pixels) {
  // Each chunk is written as its data length, then the type and data, then a CRC-32 taken over the
  // type and data together.
  auto chunk = [](std::string& out, const std::string& type, const std::string& data) {
    put32_big_endian(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    put32_big_endian(out, static_cast<uint32_t>(
                              crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string header;
  put32_big_endian(header, w);
  put32_big_endian(header, h);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // depth 8, RGBA, deflate, no filter, no interlace
  std::string raw;
  for (uint32_t y = 0; y < h; ++y) {
    // Each scanline starts with its filter type byte.
    raw += '\0';  // the row's filter: none
    for (uint32_t x = 0; x < w; ++x) raw.append(reinterpret_cast<const char*>(pixels[y * w + x].data()), 4);
  }
  // The output of compress can be larger than its input, so the buffer is first sized to
  // compressBound and then cut to the size compress reports.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(packed_size);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

// One image to place in an ICO file: size fills the directory's width and height, and data is
// copied in unchanged.
struct Image {
  uint32_t size;
  std::string data;
  uint16_t directory_bits = 32;  // the depth the directory entry claims
};

std::string ico(const std::vector<Image>& images) {
  std::string s;
  put16(s, 0);
  put16(s, 1);
  put16(s, static_cast<uint16_t>(images.size()));
  // Image data begins after the 6-byte header and one 16-byte entry per image. With two images,
  // the first starts at 6+32 = 38 and the second at 38 plus the first one's length.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const Image& im : images) {
    // A size of 256 cannot fit in a byte, so it is written as 0.
    s += static_cast<char>(im.size == 256 ? 0 : im.size);
    s += static_cast<char>(im.size == 256 ? 0 : im.size);
    // The colour count and a reserved byte come next, then planes and the claimed depth, which may
    // differ from the depth inside the image data.
    s += '\0';
    s += '\0';
    put16(s, 1);
    put16(s, im.directory_bits);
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

// bitmap turns top-down RGBA into bottom-up BGRA, so getting the input back unchanged shows that
// the decoder undoes both steps.
TEST(WindowIcon, BitmapRowsRunBottomUpInBlueGreenRedAlpha) {
  const std::vector<Rgba> pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  const auto icons = context::decode_ico(ico({{2, bitmap(2, 2, pixels)}}));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].width, 2u);
  EXPECT_EQ(icons[0].height, 2u);
  EXPECT_EQ(icons[0].rgba, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

// Every pixel has alpha 0, so the alpha channel alone would hide the whole image. Here the mask
// decides instead: set bits give alpha 0 and clear bits give 255.
TEST(WindowIcon, WithoutAlphaTheAndMaskGivesTransparency) {
  // Three columns wide, so each mask row is padded to four bytes.
  std::vector<Rgba> square(9, Rgba{200, 100, 50, 0});
  const std::vector<bool> square_mask = {true, false, false, false, false, false, false, false, true};
  const auto decoded = context::decode_ico(ico({{3, bitmap(3, 3, square, square_mask)}}));
  ASSERT_EQ(decoded.size(), 1u);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(pixel(decoded[0], i % 3, i / 3), (Rgba{200, 100, 50, static_cast<uint8_t>(square_mask[i] ? 0 : 255)}))
        << i;
  }
}

// png keeps the rows top-down in RGBA order, and the decoder must return them as they are.
TEST(WindowIcon, PngImagesDecodeToStraightRgba) {
  const std::vector<Rgba> pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  const auto icons = context::decode_ico(ico({{2, png(2, 2, pixels)}}));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].width, 2u);
  EXPECT_EQ(icons[0].rgba, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

// The result must keep the red 16 and drop the 16 whose directory claims 24 bits. It must also
// leave out the 24-bit 24 bitmap and keep the PNG 256. Pixel (5, 5) shows which source image each
// size came from.
TEST(WindowIcon, GivesEverySizeOnceSmallestFirstAndLeavesOutWhatItCannotDecode) {
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  const auto icons = context::decode_ico(ico({
      {48, solid(48, blue)},
      {16, bitmap(16, 16, std::vector<Rgba>(256, green), {}, 24), 24},  // a shallower 16: passed over
      {16, solid(16, red)},
      {24, bitmap(24, 24, std::vector<Rgba>(576, green), {}, 24)},  // a 24-bit bitmap: left out
      {256, png(256, 256, std::vector<Rgba>(65536, green))},
  }));
  std::vector<std::pair<uint32_t, Rgba>> got;
  for (const host::Icon& icon : icons) got.emplace_back(icon.width, pixel(icon, 5, 5));
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, Rgba>>{{16, red}, {48, blue}, {256, green}}));
}

TEST(WindowIcon, UndecodableFilesGiveNoIcon) {
  // This untouched file must decode, so each case below fails only through its own change.
  const std::string good = ico({{32, solid(32, {1, 2, 3, 255})}});
  ASSERT_EQ(context::decode_ico(good).size(), 1u);

  std::string cursor = good;
  // Byte 2 is the type field that ico sets to 1.
  cursor[2] = 2;  // a cursor file, not an icon
  std::string no_images = good.substr(0, 6);
  // Only the header is kept, and the low byte of the image count is set to zero.
  no_images[4] = 0;
  std::string past_end = good;
  // Byte 18 is the low byte of the first entry's data offset. It moves the start from 22 to 255,
  // and 255 plus the image's 4264 bytes is past the 4286-byte file.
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
      {"png of another size", ico({{32, png(16, 16, std::vector<Rgba>(256))}})},
      {"png cut short", ico({{32, png(32, 32, std::vector<Rgba>(1024)).substr(0, 40)}})},
      {"24-bit bitmap", ico({{32, bitmap(32, 32, std::vector<Rgba>(1024), {}, 24)}})},
      {"compressed bitmap", ico({{32, bitmap(32, 32, std::vector<Rgba>(1024), {}, 32, 3)}})},
      {"bitmap of another size", ico({{32, solid(16, {1, 2, 3, 255})}})},
  };
  // Each case must give an empty result, not a partial one.
  for (const auto& c : cases) EXPECT_TRUE(context::decode_ico(c.file).empty()) << c.name;
}

}  // namespace
