// JPEG decoding and encoding on libjpeg. The bytes decoded come from outside.
#ifndef ENGINE_IMAGE_JPEG_CODEC_H_
#define ENGINE_IMAGE_JPEG_CODEC_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/bitmap.h"

namespace engine {

// Stateless; any thread.
class JpegCodec {
 public:
  JpegCodec() = delete;

  // An opaque bitmap in the native pixel format. Grey, colour and (Adobe)
  // CMYK files are read. Empty for anything that is not a valid JPEG, for a
  // file that ends before its last scan, and for images larger than the bitmap
  // limits (refused before the pixels are allocated).
  static std::optional<Bitmap> Decode(std::span<const uint8_t> data);

  // A baseline JPEG of |bitmap| at |quality| (clamped to 1..100). Transparent
  // pixels are composited over black. Empty for a null bitmap.
  static std::optional<std::vector<uint8_t>> Encode(const Bitmap& bitmap,
                                                    int quality);
};

}  // namespace engine

#endif  // ENGINE_IMAGE_JPEG_CODEC_H_
