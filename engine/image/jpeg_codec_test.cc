// Tests of the JPEG codec: round trips within JPEG's loss, quality, and
// refusal of damaged files.
#include "engine/image/jpeg_codec.h"

#include <cstdio>  // jpeglib.h needs FILE declared first.
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "gtest/gtest.h"

namespace engine {
namespace {

// A 16x16 picture of four flat 8x8 quadrants (flat blocks survive JPEG almost
// exactly).
Bitmap MakeQuadrants(PixelFormat format, AlphaType alpha, uint8_t alpha_value) {
  Bitmap bitmap = *Bitmap::Allocate(ImageInfo(16, 16, format, alpha));
  const uint32_t colors[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  const bool bgra = format == PixelFormat::kBgra8888;
  for (int y = 0; y < 16; ++y) {
    uint8_t* row = bitmap.GetMutableRow(y);
    for (int x = 0; x < 16; ++x) {
      // The quadrant index is two for the lower half plus one for the right half: (12, 3) gives 0
      // * 2 + 1, green, and (3, 12) gives 1 * 2 + 0, blue. The tests sample by these positions.
      uint32_t color = colors[(y / 8) * 2 + x / 8];
      uint8_t red = static_cast<uint8_t>(color >> 16);
      uint8_t green = static_cast<uint8_t>(color >> 8);
      uint8_t blue = static_cast<uint8_t>(color);
      uint8_t* pixel = row + x * 4;
      // Only red and blue trade places between the two formats; green is byte 1 and alpha byte 3
      // in both. The colour is stored as it is, not multiplied by alpha, so a premultiplied bitmap
      // is only valid here with |alpha_value| 255.
      pixel[0] = bgra ? blue : red;
      pixel[1] = green;
      pixel[2] = bgra ? red : blue;
      pixel[3] = alpha_value;
    }
  }
  return bitmap;
}

// Compares two ARGB colours byte by byte, alpha included, so that a small loss in one channel
// cannot carry into the next. The bytes are widened to int because the difference may be negative.
// With tolerance 8, 0xFF7A0000 matches 0xFF800000, being 6 apart in red.
void ExpectNear(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int a = static_cast<int>((actual >> shift) & 0xFF);
    int e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_LE(std::abs(a - e), tolerance)
        << std::hex << actual << " vs " << expected;
  }
}

TEST(JpegCodecTest, EncodeThenDecodeIsCloseAndOpaque) {
  struct Case {
    const char* name;
    PixelFormat format;
    AlphaType alpha;
    // The opaque case stores 0 here and still expects full red, so it passes only if the encoder
    // ignores the alpha byte of an opaque bitmap.
    uint8_t alpha_value;
    uint32_t top_left;  // expected, as ARGB
  } cases[] = {
      {"bgra opaque", PixelFormat::kBgra8888, AlphaType::kOpaque, 0,
       0xFFFF0000},
      {"rgba premultiplied", PixelFormat::kRgba8888, AlphaType::kPremultiplied,
       255, 0xFFFF0000},
      // Half-transparent red, unpremultiplied: over black it is dark red.
      {"rgba unpremultiplied", PixelFormat::kRgba8888,
       AlphaType::kUnpremultiplied, 128, 0xFF800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::vector<uint8_t>> jpeg =
        JpegCodec::Encode(MakeQuadrants(c.format, c.alpha, c.alpha_value), 95);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(jpeg);
    std::optional<Bitmap> decoded = JpegCodec::Decode(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format(), kNativePixelFormat);
    EXPECT_EQ(decoded->alpha_type(), AlphaType::kOpaque);
    ASSERT_EQ(decoded->width(), 16);
    ASSERT_EQ(decoded->height(), 16);
    ExpectNear(decoded->GetColor(2, 2), c.top_left, 8);
    // Half-transparent pixels darken in the other quadrants too (green would be near 0xFF008000),
    // so these full-strength colours hold only for the cases without transparency.
    if (c.alpha_value == 255 || c.alpha == AlphaType::kOpaque) {
      ExpectNear(decoded->GetColor(12, 3), 0xFF00FF00, 8);
      ExpectNear(decoded->GetColor(3, 12), 0xFF0000FF, 8);
      ExpectNear(decoded->GetColor(12, 12), 0xFF808080, 8);
    }
  }
  EXPECT_FALSE(JpegCodec::Encode(Bitmap(), 90));
}

TEST(JpegCodecTest, QualityIsClampedAndOrdersSize) {
  Bitmap bitmap = MakeQuadrants(kNativePixelFormat, AlphaType::kOpaque, 255);
  // Noise makes the size depend on quality.
  std::span<uint8_t> pixels = bitmap.mutable_pixels();
  // The noise is a fixed function of the byte index, so each run encodes the same picture. The
  // cast keeps bits 13 to 20 of the product: index 0 leaves its byte alone, index 1 flips it with
  // 0xBB.
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>(pixels[i] ^ ((i * 2654435761u) >> 13));
  }
  std::optional<std::vector<uint8_t>> low = JpegCodec::Encode(bitmap, -20);
  std::optional<std::vector<uint8_t>> one = JpegCodec::Encode(bitmap, 1);
  std::optional<std::vector<uint8_t>> high = JpegCodec::Encode(bitmap, 100);
  std::optional<std::vector<uint8_t>> over = JpegCodec::Encode(bitmap, 1000);
  ASSERT_TRUE(low && one && high && over);
  // Clamping turns -20 into 1 and 1000 into 100, so the files must match byte for byte, not just
  // in size.
  EXPECT_EQ(*low, *one);
  EXPECT_EQ(*high, *over);
  EXPECT_LT(one->size(), high->size());
  EXPECT_TRUE(JpegCodec::Decode(*low));
}

// An 8x8 CMYK JPEG written by libjpeg itself, which marks it as Adobe's and so
// with inverted samples (255 is no ink).
std::vector<uint8_t> WriteCmykJpeg(const uint8_t (&inverted_cmyk)[4]) {
  jpeg_compress_struct info = {};
  jpeg_error_mgr errors;
  // The error manager must be in place before the object is made, since creation reports its own
  // failures through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer and size 0, libjpeg allocates the output with malloc and the
  // caller must free it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so that is set first; they also choose a quality, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  // One row serves all eight scanlines, as the picture is a single flat colour.
  uint8_t row[8 * 4];
  for (int x = 0; x < 8; ++x) {
    std::copy(std::begin(inverted_cmyk), std::end(inverted_cmyk), row + x * 4);
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing flushes the last bytes and stores the final |buffer| and |size|, so neither may be
  // read earlier.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  // Destroying the compressor does not release the output buffer; it is freed here, once copied.
  std::free(buffer);
  return out;
}

TEST(JpegCodecTest, CmykFilesBecomeColour) {
  struct Case {
    uint8_t inverted_cmyk[4];
    // Each expected channel is the inverted ink times the inverted black over 255: in the last
    // case 255 * 128 / 255 = 128, or 0x80.
    uint32_t color;
  } cases[] = {
      {{255, 0, 0, 255}, 0xFFFF0000},    // magenta and yellow ink: red
      {{0, 255, 255, 255}, 0xFF00FFFF},  // cyan ink
      {{255, 255, 255, 0}, 0xFF000000},  // black ink
      {{255, 255, 255, 128}, 0xFF808080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.color);
    std::optional<Bitmap> decoded =
        JpegCodec::Decode(WriteCmykJpeg(c.inverted_cmyk));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->alpha_type(), AlphaType::kOpaque);
    ExpectNear(decoded->GetColor(4, 4), c.color, 4);
  }
}

TEST(JpegCodecTest, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = *JpegCodec::Encode(
      MakeQuadrants(kNativePixelFormat, AlphaType::kOpaque, 255), 80);
  ASSERT_TRUE(JpegCodec::Decode(good));
  // Every truncation (a file ending before its last scan) fails cleanly; the
  // last two bytes are the end-of-image marker, which readers do not need.
  for (size_t length = 0; length + 2 < good.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(
        JpegCodec::Decode(std::span<const uint8_t>(good).first(length)));
  }
  const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11,
                                        0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x03};
  EXPECT_FALSE(JpegCodec::Decode(garbage));
  const std::vector<uint8_t> png_signature = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(JpegCodec::Decode(png_signature));
}

}  // namespace
}  // namespace engine
