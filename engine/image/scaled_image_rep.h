// One bitmap of a picture at one scale factor.
#ifndef ENGINE_IMAGE_SCALED_IMAGE_REP_H_
#define ENGINE_IMAGE_SCALED_IMAGE_REP_H_

#include <utility>

#include "engine/image/bitmap.h"

namespace engine {

// The scale of unsuffixed files, icons and anything that names no scale.
inline constexpr float kBaseImageScale = 1.0f;

// True for a scale an image set accepts: finite and positive.
bool IsValidImageScale(float scale);

// A value type. The bitmap's pixel size is its size in device pixels; divided
// by the scale it gives the picture's size in density-independent pixels.
class ScaledImageRep {
 public:
  ScaledImageRep(Bitmap bitmap, float scale)
      : bitmap_(std::move(bitmap)), scale_(scale) {}

  const Bitmap& bitmap() const { return bitmap_; }
  float scale() const { return scale_; }
  int pixel_width() const { return bitmap_.width(); }
  int pixel_height() const { return bitmap_.height(); }

 private:
  Bitmap bitmap_;
  float scale_;
};

}  // namespace engine

#endif  // ENGINE_IMAGE_SCALED_IMAGE_REP_H_
