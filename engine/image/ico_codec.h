// Decoding of icon files (.ico): a directory of pictures of several sizes,
// each a PNG or a device-independent bitmap with a transparency mask. The
// bytes come from outside.
#ifndef ENGINE_IMAGE_ICO_CODEC_H_
#define ENGINE_IMAGE_ICO_CODEC_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/bitmap.h"

namespace engine {

// Stateless; any thread.
class IcoCodec {
 public:
  IcoCodec() = delete;

  // True when |data| starts like an icon file (reserved 0, type 1, at least
  // one entry).
  static bool HasSignature(std::span<const uint8_t> data);

  // Every picture of the file that decodes, in directory order, as native
  // premultiplied bitmaps. Bitmaps of 1, 4, 8, 24 and 32 bits per pixel and
  // embedded PNGs are read; other entries, and entries whose bytes lie outside
  // the file, are skipped. Empty for anything that is not an icon file.
  static std::vector<Bitmap> DecodeAll(std::span<const uint8_t> data);

  // The largest picture (the first of equal ones); empty when none decodes.
  static std::optional<Bitmap> Decode(std::span<const uint8_t> data);

  // The picture whose width is the smallest at or above |size|, else the
  // largest; empty when none decodes.
  static std::optional<Bitmap> DecodeForSize(std::span<const uint8_t> data,
                                             int size);
};

}  // namespace engine

#endif  // ENGINE_IMAGE_ICO_CODEC_H_
