// Tests of the bitmap byte form: round trips and refusal of malformed bytes.
#include "engine/image/bitmap_serialization.h"

#include <functional>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Fills the pixels with multiples of 7 modulo 256. As 7 is odd, the first 256 bytes all differ, so
// a shifted, swapped or dropped byte shows up in a comparison. Allocate's result is dereferenced
// unchecked, so the size must be one that Bitmap accepts.
Bitmap MakePattern(int width, int height, PixelFormat format, AlphaType alpha) {
  Bitmap bitmap = *Bitmap::Allocate(ImageInfo(width, height, format, alpha));
  std::span<uint8_t> pixels = bitmap.mutable_pixels();
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>(i * 7);
  }
  return bitmap;
}

TEST(BitmapSerializationTest, RoundTripKeepsShapeAndPixels) {
  for (PixelFormat format : {PixelFormat::kRgba8888, PixelFormat::kBgra8888}) {
    for (AlphaType alpha : {AlphaType::kOpaque, AlphaType::kPremultiplied,
                            AlphaType::kUnpremultiplied}) {
      Bitmap bitmap = MakePattern(3, 5, format, alpha);
      std::vector<uint8_t> bytes = SerializeBitmap(bitmap);
      // 3 * 5 pixels of 4 bytes each make the 60.
      EXPECT_EQ(bytes.size(), kSerializedBitmapHeaderSize + 60);
      std::optional<Bitmap> read = DeserializeBitmap(bytes);
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, bitmap);
    }
  }
  // The null bitmap's header says 0 by 0, which the reader turns down at its zero-size check.
  EXPECT_FALSE(DeserializeBitmap(SerializeBitmap(Bitmap())));
}

TEST(BitmapSerializationTest, MalformedBytesAreRefused) {
  // 32 bytes: the 16-byte header and 2 * 2 * 4 pixel bytes.
  const std::vector<uint8_t> good = SerializeBitmap(
      MakePattern(2, 2, kNativePixelFormat, AlphaType::kPremultiplied));
  // Overwrites four bytes in place, low byte first as in the header. Width sits at offset 8 and
  // height at 12.
  auto set_uint32 = [](std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
  };
  // A named edit that turns the good bytes into bad ones. In the last case, for example, width 1
  // calls for 1 * 2 * 4 = 8 pixel bytes while 16 still follow.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> mutate;
  } cases[] = {
      {"empty", [](auto* b) { b->clear(); }},
      {"header only", [](auto* b) { b->resize(kSerializedBitmapHeaderSize); }},
      {"one pixel byte short", [](auto* b) { b->pop_back(); }},
      {"one byte too many", [](auto* b) { b->push_back(0); }},
      {"bad magic", [](auto* b) { (*b)[0] = 'X'; }},
      {"unknown pixel format", [](auto* b) { (*b)[4] = 9; }},
      {"unknown alpha type", [](auto* b) { (*b)[5] = 0; }},
      {"reserved byte set", [](auto* b) { (*b)[7] = 1; }},
      {"zero width", [&](auto* b) { set_uint32(b, 8, 0); }},
      {"width wraps to negative",
       [&](auto* b) { set_uint32(b, 8, 0x80000002); }},
      {"height over the limit",
       [&](auto* b) { set_uint32(b, 12, kMaxBitmapDimension + 1); }},
      // 2^32 / 4 pixels would wrap a 32-bit size computation to 0 bytes.
      {"size wraps in 32 bits",
       [&](auto* b) {
         set_uint32(b, 8, 65536);
         set_uint32(b, 12, 16384);
         // With no pixel bytes left, the input would agree with a size that had wrapped to 0, so
         // the length comparison alone could not catch it.
         b->resize(kSerializedBitmapHeaderSize);
       }},
      {"dimensions disagree with the bytes",
       [&](auto* b) { set_uint32(b, 8, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one edit from carrying over into the next.
    std::vector<uint8_t> bytes = good;
    c.mutate(&bytes);
    EXPECT_FALSE(DeserializeBitmap(bytes));
  }
}

}  // namespace
}  // namespace engine
