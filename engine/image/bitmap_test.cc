// Tests of bitmap shapes, size limits and pixel conversion.
#include "engine/image/bitmap.h"

#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Only computes sizes and allocates no pixels, so the 256 MiB case costs nothing. The limits are
// probed from both sides: the largest allowed value passes and one more fails, for a side as well
// as for the byte total. The smallest int is written as -2147483647 - 1 because 2147483648 does
// not fit an int literal.
TEST(ImageInfoTest, AllocationSizeRefusesWhatCannotBeAllocated) {
  struct Case {
    int width;
    int height;
    bool allowed;
  } cases[] = {
      {1, 1, true},
      {3, 2, true},
      {0, 5, false},
      {5, 0, false},
      {-1, 5, false},
      {5, -2147483647 - 1, false},
      {kMaxBitmapDimension, 1, true},
      {kMaxBitmapDimension + 1, 1, false},
      {1, kMaxBitmapDimension + 1, false},
      // 8192 * 8192 * 4 is exactly the byte limit; one more row is over it.
      {8192, 8192, true},
      {8192, 8193, false},
      {kMaxBitmapDimension, kMaxBitmapDimension, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    ImageInfo info(c.width, c.height, kNativePixelFormat,
                   AlphaType::kPremultiplied);
    std::optional<size_t> size = info.ComputeAllocationSize();
    EXPECT_EQ(size.has_value(), c.allowed);
    if (size) {
      // The cast comes first so that the whole product is worked out in size_t rather than int.
      EXPECT_EQ(*size, static_cast<size_t>(c.width) * c.height * 4);
    }
  }
  // A 1 by 1 size is allowed in the table above, so the refusal here can only come from the format
  // value.
  ImageInfo bad_format(1, 1, static_cast<PixelFormat>(7),
                       AlphaType::kPremultiplied);
  EXPECT_FALSE(bad_format.ComputeAllocationSize());
}

TEST(BitmapTest, CopyFromNeedsEnoughBytesAndIgnoresTheRest) {
  ImageInfo info(2, 2, kNativePixelFormat, AlphaType::kPremultiplied);
  // One byte more than the 2 * 2 * 4 = 16 needed, which lets the same buffer serve as too short
  // (its first 15) and too long (all 17).
  std::vector<uint8_t> bytes(17);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Each byte holds its own offset, so a value read back tells where it came from.
    bytes[i] = static_cast<uint8_t>(i);
  }
  EXPECT_FALSE(Bitmap::CopyFrom(info, std::span(bytes).first(15)));
  std::optional<Bitmap> bitmap = Bitmap::CopyFrom(info, bytes);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->byte_size(), 16u);
  // Row 1 starts right after the two 4-byte pixels of row 0, at offset 8.
  EXPECT_EQ(bitmap->GetRow(1)[0], 8);
  EXPECT_EQ(bitmap->row_bytes(), 8u);
}

// The expected bytes pin down the rounding to nearest: premultiplying 128 by alpha 128 gives 128 *
// 128 / 255 = 64.25, so 64, and undoing it gives 64 * 255 / 128 = 127.5, so 128. In the clamping
// case 200 * 255 / 100 = 510 is held at 255, while 10 * 255 / 100 = 25.5 becomes 26. For an opaque
// target the premultiplied colours stay as they are, since black adds nothing, and alpha becomes
// 255.
TEST(BitmapTest, ConvertToSwapsChannelsAndMovesAlpha) {
  // One pixel in, one pixel out; bytes in memory order.
  struct Case {
    const char* name;
    PixelFormat from_format;
    AlphaType from_alpha;
    std::vector<uint8_t> from;
    PixelFormat to_format;
    AlphaType to_alpha;
    std::vector<uint8_t> to;
  } cases[] = {
      {"swap only",
       PixelFormat::kRgba8888,
       AlphaType::kPremultiplied,
       {10, 20, 30, 40},
       PixelFormat::kBgra8888,
       AlphaType::kPremultiplied,
       {30, 20, 10, 40}},
      {"premultiply",
       PixelFormat::kRgba8888,
       AlphaType::kUnpremultiplied,
       {255, 128, 0, 128},
       PixelFormat::kRgba8888,
       AlphaType::kPremultiplied,
       {128, 64, 0, 128}},
      {"unpremultiply",
       PixelFormat::kBgra8888,
       AlphaType::kPremultiplied,
       {0, 64, 128, 128},
       PixelFormat::kRgba8888,
       AlphaType::kUnpremultiplied,
       {255, 128, 0, 128}},
      // Colour above its alpha is no valid premultiplied pixel: it clamps.
      {"unpremultiply clamps",
       PixelFormat::kRgba8888,
       AlphaType::kPremultiplied,
       {200, 10, 0, 100},
       PixelFormat::kRgba8888,
       AlphaType::kUnpremultiplied,
       {255, 26, 0, 100}},
      {"transparent unpremultiplies to black",
       PixelFormat::kRgba8888,
       AlphaType::kPremultiplied,
       {9, 9, 9, 0},
       PixelFormat::kRgba8888,
       AlphaType::kUnpremultiplied,
       {0, 0, 0, 0}},
      {"opaque source ignores its alpha byte",
       PixelFormat::kRgba8888,
       AlphaType::kOpaque,
       {1, 2, 3, 0},
       PixelFormat::kRgba8888,
       AlphaType::kPremultiplied,
       {1, 2, 3, 255}},
      {"opaque target over black",
       PixelFormat::kRgba8888,
       AlphaType::kPremultiplied,
       {50, 60, 70, 80},
       PixelFormat::kBgra8888,
       AlphaType::kOpaque,
       {70, 60, 50, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Bitmap> source =
        Bitmap::CopyFrom(ImageInfo(1, 1, c.from_format, c.from_alpha), c.from);
    ASSERT_TRUE(source);
    Bitmap converted = source->ConvertTo(c.to_format, c.to_alpha);
    EXPECT_EQ(converted.format(), c.to_format);
    EXPECT_EQ(converted.alpha_type(), c.to_alpha);
    // Compares raw memory rather than GetColor, which would hide a wrong channel order if the
    // format label were wrong too.
    EXPECT_EQ(std::vector<uint8_t>(converted.pixels().begin(),
                                   converted.pixels().end()),
              c.to);
  }
  EXPECT_TRUE(
      Bitmap().ConvertTo(PixelFormat::kRgba8888, AlphaType::kOpaque).IsNull());
}

TEST(BitmapTest, GetColorReadsUnpremultipliedArgb) {
  std::vector<uint8_t> bytes = {0, 64, 128, 128};  // BGRA, premultiplied.
  std::optional<Bitmap> bitmap = Bitmap::CopyFrom(
      ImageInfo(1, 1, PixelFormat::kBgra8888, AlphaType::kPremultiplied),
      bytes);
  ASSERT_TRUE(bitmap);
  // Red is 128 * 255 / 128 = 255 and green 64 * 255 / 128 = 127.5, rounded to 0x80; alpha stays
  // 0x80.
  EXPECT_EQ(bitmap->GetColor(0, 0), 0x80FF8000u);
  // Changes the label and leaves the bytes alone, so the same pixel now reads as its stored red
  // 0x80 and green 0x40 with full alpha.
  bitmap->SetAlphaType(AlphaType::kOpaque);
  EXPECT_EQ(bitmap->GetColor(0, 0), 0xFF804000u);
}

}  // namespace
}  // namespace engine
