// Fuzz target: outside bytes through the PNG and JPEG decoders and the bitmap
// byte form (seeds: fuzz/image_decode_seeds.py). Besides not crashing:
// - each decoder, run twice on the same bytes, gives identical bitmaps;
// - a decoded PNG encodes again and decodes to the same pixels (the encoder
//   is lossless, and its unpremultiplied form premultiplies back exactly);
// - a decoded JPEG encodes again and decodes to an opaque image of the same
//   size;
// - bitmap bytes that read back write out as the very same bytes;
// - an icon file decodes the same twice, every picture within the bitmap
//   limits, and DecodeImage gives its largest picture;
// - the header size reader gives a decoded PNG's size, and never an empty
//   side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/check.h"
#include "engine/image/bitmap_serialization.h"
#include "engine/image/encoded_image_size.h"
#include "engine/image/ico_codec.h"
#include "engine/image/image_operations.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"

namespace {

void CheckPng(std::span<const uint8_t> bytes) {
  std::optional<engine::Bitmap> png = engine::PngCodec::Decode(bytes);
  std::optional<engine::Bitmap> second = engine::PngCodec::Decode(bytes);
  CHECK_EQ(png.has_value(), second.has_value());
  if (!png)
    return;
  CHECK(engine::PngCodec::HasSignature(bytes));
  CHECK(*png == *second) << "two decodes of one PNG differ";
  CHECK(engine::ReadEncodedImageSize(bytes) ==
        engine::Size(png->width(), png->height()))
      << "the PNG header reader and the decoder disagree on the size";

  std::optional<std::vector<uint8_t>> encoded = engine::PngCodec::Encode(*png);
  CHECK(encoded);
  std::optional<engine::Bitmap> again = engine::PngCodec::Decode(*encoded);
  CHECK(again);
  CHECK_EQ(again->width(), png->width());
  CHECK_EQ(again->height(), png->height());
  CHECK_EQ(again->format(), png->format());
  CHECK(std::equal(again->pixels().begin(), again->pixels().end(),
                   png->pixels().begin(), png->pixels().end()))
      << "a decoded PNG does not survive encoding";
}

void CheckJpeg(std::span<const uint8_t> bytes) {
  std::optional<engine::Bitmap> jpeg = engine::JpegCodec::Decode(bytes);
  std::optional<engine::Bitmap> second = engine::JpegCodec::Decode(bytes);
  CHECK_EQ(jpeg.has_value(), second.has_value());
  if (!jpeg)
    return;
  CHECK(*jpeg == *second) << "two decodes of one JPEG differ";
  CHECK(jpeg->alpha_type() == engine::AlphaType::kOpaque);

  std::optional<std::vector<uint8_t>> encoded =
      engine::JpegCodec::Encode(*jpeg, 50);
  CHECK(encoded);
  std::optional<engine::Bitmap> again = engine::JpegCodec::Decode(*encoded);
  CHECK(again);
  CHECK_EQ(again->width(), jpeg->width());
  CHECK_EQ(again->height(), jpeg->height());
  CHECK(again->alpha_type() == engine::AlphaType::kOpaque);
}

void CheckBitmapBytes(std::span<const uint8_t> bytes) {
  std::optional<engine::Bitmap> bitmap = engine::DeserializeBitmap(bytes);
  if (!bitmap)
    return;
  std::vector<uint8_t> written = engine::SerializeBitmap(*bitmap);
  CHECK(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()))
      << "bitmap bytes change when read and written";
  std::optional<engine::Bitmap> again = engine::DeserializeBitmap(written);
  CHECK(again && *again == *bitmap);
}

void CheckIco(std::span<const uint8_t> bytes) {
  std::vector<engine::Bitmap> pictures = engine::IcoCodec::DecodeAll(bytes);
  std::vector<engine::Bitmap> second = engine::IcoCodec::DecodeAll(bytes);
  CHECK(pictures == second) << "two decodes of one icon file differ";
  for (const engine::Bitmap& picture : pictures) {
    CHECK(picture.info().ComputeAllocationSize());
    CHECK_EQ(picture.byte_size(), picture.row_bytes() * picture.height());
  }
  if (pictures.empty() || engine::PngCodec::HasSignature(bytes))
    return;
  std::optional<engine::Bitmap> largest = engine::IcoCodec::Decode(bytes);
  std::optional<engine::Bitmap> decoded = engine::DecodeImage(bytes);
  CHECK(largest && decoded && *largest == *decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (std::optional<engine::Size> declared =
          engine::ReadEncodedImageSize(bytes))
    CHECK(!declared->IsEmpty());
  CheckPng(bytes);
  CheckJpeg(bytes);
  CheckBitmapBytes(bytes);
  CheckIco(bytes);
  return 0;
}
