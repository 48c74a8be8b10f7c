/*
 * Checks the size read from image headers against known sizes, and that damaged or foreign bytes
 * give nullopt. PNG and JPEG files come from the engine's encoders, while the GIF, WebP and
 * multi-segment JPEG inputs are short byte strings written by hand, holding little beyond the
 * header fields. Those strings pass through Bytes on their way to the reader. The tests share no
 * state and can run in any order.
 */
#include "engine/image/encoded_image_size.h"

#include <string>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Copies by the string's length, so zero bytes inside a header survive.
std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

Bitmap Blank(int width, int height) {
  return *Bitmap::Allocate(
      ImageInfo(width, height, kNativePixelFormat, AlphaType::kPremultiplied));
}

// Files the engine's own encoders write: the header agrees with the
// decoder, and a header cut short reads as nothing.
TEST(EncodedImageSizeTest, EncodedPngAndJpegSizesMatchTheirBitmaps) {
  const std::vector<std::vector<uint8_t>> files = {
      *PngCodec::Encode(Blank(7, 3)), *JpegCodec::Encode(Blank(40, 25), 80)};
  const Size sizes[] = {Size(7, 3), Size(40, 25)};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    std::optional<Size> size = ReadEncodedImageSize(files[i]);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, sizes[i]);
    // A PNG gives its size only from 24 bytes on, so either cut is too short; a JPEG gives none
    // while its frame header is incomplete.
    EXPECT_FALSE(ReadEncodedImageSize(std::span<const uint8_t>(files[i]).first(
        files[i].size() > 200 ? 20 : 10)));
  }
}

TEST(EncodedImageSizeTest, GifAndWebpHeaders) {
  // The explicit length keeps the zero bytes, at the first of which a plain C string would end.
  const std::string riff = std::string("RIFF\0\0\0\0WEBP", 12);
  // GIF and WebP fields are little-endian: 05 01 is 5 + 256 = 261, and 40 01 is 64 + 256 = 320.
  // The extended WebP form stores each side less one, so 0x1F means 32.
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Size> size;
  } cases[] = {
      {"gif89a", std::string("GIF89a\x05\x01\x02\x00", 10), Size(261, 2)},
      {"gif87a", std::string("GIF87a\x01\x00\x01\x00", 10), Size(1, 1)},
      {"gif cut short", std::string("GIF89a\x05\x01", 8), std::nullopt},
      {"gif empty side", std::string("GIF89a\x00\x00\x02\x00", 10),
       std::nullopt},
      {"webp lossy",
       riff + std::string("VP8 \0\0\0\0\0\0\0\x9d\x01\x2a\x40\x01\xf0\x00", 18),
       Size(320, 240)},
      {"webp lossy bad start code",
       riff + std::string("VP8 \0\0\0\0\0\0\0\x9d\x01\x2b\x40\x01\xf0\x00", 18),
       std::nullopt},
      // 1 + 99 wide, 1 + 49 high: bits 99 | 49 << 14.
      {"webp lossless",
       riff + std::string("VP8L\0\0\0\0\x2f\x63\x40\x0c\x00\0\0\0\0", 17),
       Size(100, 50)},
      {"webp extended",
       riff + std::string("VP8X\0\0\0\0\0\0\0\0\x1f\x00\x00\x0f\x00\x00", 18),
       Size(32, 16)},
      {"riff but not webp",
       std::string("RIFF\0\0\0\0WAVEfmt \0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                   30),
       std::nullopt},
      {"text", "<svg width='10' height='10'/>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing optionals covers both outcomes, as nullopt equals only nullopt.
    EXPECT_EQ(ReadEncodedImageSize(Bytes(c.bytes)), c.size);
  }
}

// A JPEG whose frame header follows other segments, with fill bytes.
TEST(EncodedImageSizeTest, JpegFrameAfterOtherSegments) {
  static constexpr char kJpeg[] =
      "\xff\xd8"
      "\xff\xe0\x00\x04\x4a\x46"                       // APP0, 2 bytes of data
      "\xff\xff\xc4\x00\x03\x00"                       // fill byte, then DHT
      "\xff\xc2\x00\x0b\x08\x01\x2c\x00\x64\x03\x01";  // progressive frame
  // The array's size counts the literal's closing zero, which is not part of the image.
  const std::string jpeg(kJpeg, sizeof(kJpeg) - 1);
  // The reader steps from offset 2 over APP0 to 8, past the fill byte to 9, then over DHT to the
  // frame at 14. There the height comes first, 0x012C = 300, then the width, 0x0064 = 100.
  EXPECT_EQ(ReadEncodedImageSize(Bytes(jpeg)), Size(100, 300));
  // A segment length running past the end.
  EXPECT_FALSE(
      ReadEncodedImageSize(Bytes(std::string("\xff\xd8\xff\xe0\xff\xff", 6))));
}

}  // namespace
}  // namespace engine
