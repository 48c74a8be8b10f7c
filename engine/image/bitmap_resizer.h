// Resampling of bitmaps to another pixel size.
#ifndef ENGINE_IMAGE_BITMAP_RESIZER_H_
#define ENGINE_IMAGE_BITMAP_RESIZER_H_

#include <optional>

#include "engine/image/bitmap.h"

namespace engine {

enum class ResizeMethod {
  // Each target pixel is the area-weighted average of the source pixels it
  // covers: the right filter for shrinking, blocky when enlarging.
  kBox,
  // Linear interpolation between the four nearest source pixels: smooth when
  // enlarging, aliased when shrinking a lot.
  kBilinear,
  // Windowed sinc over three source pixels each side (widened when
  // shrinking): the sharpest of the three, with slight ringing at hard edges.
  kLanczos3,
};

// Stateless; any thread.
class BitmapResizer {
 public:
  BitmapResizer() = delete;

  // |bitmap| resampled to |width| by |height| in the same format and alpha
  // type. Colours are blended premultiplied, so transparent pixels lend no
  // colour to their neighbours. Empty for a null bitmap or a target size
  // Bitmap refuses (zero, negative, over the limits).
  static std::optional<Bitmap> Resize(const Bitmap& bitmap,
                                      int width,
                                      int height,
                                      ResizeMethod method);
};

}  // namespace engine

#endif  // ENGINE_IMAGE_BITMAP_RESIZER_H_
