// The engine image's views of its representations.
#include "engine/image/engine_image.h"

#include <cmath>

namespace engine {
namespace {

int ToDensityIndependent(int pixels, float scale) {
  // pixels / scale cannot exceed the pixel count for scales >= 1; for smaller
  // scales it may, so it is clamped.
  double value = std::floor(static_cast<double>(pixels) / scale);
  return value >= 2147483647.0 ? 2147483647 : static_cast<int>(value);
}

}  // namespace

EngineImage EngineImage::FromBitmap(Bitmap bitmap) {
  EngineImage image;
  image.image_set_.AddRepresentation(std::move(bitmap), kBaseImageScale);
  return image;
}

Bitmap EngineImage::AsBitmap() const {
  const ScaledImageRep* rep = image_set_.GetRepresentation(kBaseImageScale);
  return rep ? rep->bitmap() : Bitmap();
}

int EngineImage::width() const {
  const ScaledImageRep* rep = image_set_.GetRepresentation(kBaseImageScale);
  return rep ? ToDensityIndependent(rep->pixel_width(), rep->scale()) : 0;
}

int EngineImage::height() const {
  const ScaledImageRep* rep = image_set_.GetRepresentation(kBaseImageScale);
  return rep ? ToDensityIndependent(rep->pixel_height(), rep->scale()) : 0;
}

}  // namespace engine
