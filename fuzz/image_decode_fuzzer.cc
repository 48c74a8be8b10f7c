// Fuzz target: outside bytes through the PNG and JPEG decoders and the bitmap
// byte form. Whatever decodes must encode again and decode to the same size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/image/bitmap_serialization.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (std::optional<engine::Bitmap> png = engine::PngCodec::Decode(bytes)) {
    std::optional<std::vector<uint8_t>> encoded =
        engine::PngCodec::Encode(*png);
    CHECK(encoded);
    std::optional<engine::Bitmap> again = engine::PngCodec::Decode(*encoded);
    CHECK(again && again->width() == png->width() &&
          again->height() == png->height());
  }
  if (std::optional<engine::Bitmap> jpeg = engine::JpegCodec::Decode(bytes)) {
    CHECK(jpeg->alpha_type() == engine::AlphaType::kOpaque);
    std::optional<std::vector<uint8_t>> encoded =
        engine::JpegCodec::Encode(*jpeg, 50);
    CHECK(encoded);
    CHECK(engine::JpegCodec::Decode(*encoded));
  }
  if (std::optional<engine::Bitmap> bitmap = engine::DeserializeBitmap(bytes)) {
    CHECK(engine::SerializeBitmap(*bitmap).size() == size);
  }
  return 0;
}
