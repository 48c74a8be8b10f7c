// PNG decoding and encoding on libpng. The bytes decoded come from outside.
#ifndef ENGINE_IMAGE_PNG_CODEC_H_
#define ENGINE_IMAGE_PNG_CODEC_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/bitmap.h"

namespace engine {

// Stateless; any thread.
class PngCodec {
 public:
  PngCodec() = delete;

  // A bitmap in the native pixel format with premultiplied alpha. Empty for
  // anything that is not a complete, valid PNG, and for images larger than
  // the bitmap limits (refused before the pixels are allocated). Gamma and
  // colour profiles are not applied.
  static std::optional<Bitmap> Decode(std::span<const uint8_t> data);

  // True when |data| starts with the PNG signature (cheap; says nothing about
  // the rest).
  static bool HasSignature(std::span<const uint8_t> data);

  // An 8-bit RGBA PNG (unpremultiplied, as the format wants) of |bitmap|.
  // Empty for a null bitmap.
  static std::optional<std::vector<uint8_t>> Encode(const Bitmap& bitmap);
};

}  // namespace engine

#endif  // ENGINE_IMAGE_PNG_CODEC_H_
