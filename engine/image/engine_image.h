// The engine's image: a picture that windows, trays, menus and script objects
// pass around, backed by a shared scaled image set.
#ifndef ENGINE_IMAGE_ENGINE_IMAGE_H_
#define ENGINE_IMAGE_ENGINE_IMAGE_H_

#include <utility>

#include "engine/image/bitmap.h"
#include "engine/image/scaled_image_set.h"

namespace engine {

// A value type; copies share the representations (see ScaledImageSet). An
// image without representations is empty.
class EngineImage {
 public:
  EngineImage() = default;
  explicit EngineImage(ScaledImageSet image_set)
      : image_set_(std::move(image_set)) {}
  // An image with |bitmap| as its one representation at the base scale (none
  // for a null bitmap).
  static EngineImage FromBitmap(Bitmap bitmap);

  bool IsEmpty() const { return image_set_.IsEmpty(); }
  const ScaledImageSet& image_set() const { return image_set_; }
  ScaledImageSet& image_set() { return image_set_; }

  // The image's single-bitmap form: the representation that best serves the
  // base scale; null for an empty image.
  Bitmap AsBitmap() const;

  // The size in density-independent pixels, from the base-scale
  // representation (or the best one for the base scale), rounded down; 0 by 0
  // for an empty image.
  int width() const;
  int height() const;

 private:
  ScaledImageSet image_set_;
};

}  // namespace engine

#endif  // ENGINE_IMAGE_ENGINE_IMAGE_H_
