// Whole-image operations the runtime asks of the engine: decoding bytes of
// any supported format, cropping and resizing every representation of an
// image, and a bitmap as a data: URL.
#ifndef ENGINE_IMAGE_IMAGE_OPERATIONS_H_
#define ENGINE_IMAGE_IMAGE_OPERATIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/image/bitmap.h"
#include "engine/image/bitmap_resizer.h"
#include "engine/image/scaled_image_set.h"

namespace engine {

// PNG, JPEG or icon-file bytes (from outside) as a native premultiplied
// bitmap; an icon file gives its largest picture. Empty when nothing decodes.
std::optional<Bitmap> DecodeImage(std::span<const uint8_t> bytes);

// The pixels of |bitmap| inside |rect| (clipped to the bitmap), copied into a
// bitmap of their own; empty when the clipped rectangle is empty.
std::optional<Bitmap> CropBitmap(const Bitmap& bitmap, const Rect& rect);

// |rect| is in density-independent pixels: each representation is cropped to
// the rectangle scaled by its scale (enclosing pixel rectangle). A
// representation the rectangle misses is left out, so a rectangle outside
// the image gives an empty set.
ScaledImageSet CropImage(const ScaledImageSet& image, const Rect& rect);

// Each representation resampled to |size| (density-independent pixels)
// times its scale, rounded to the nearest pixel. Representations whose
// target size Bitmap refuses (zero, over the limits) are left out.
ScaledImageSet ResizeImage(const ScaledImageSet& image,
                           ResizeMethod method,
                           const Size& size);

// "data:image/png;base64," followed by the bitmap's PNG; a null bitmap (or
// one that does not encode) gives the prefix with no payload.
std::string BitmapToDataUrl(const Bitmap& bitmap);

}  // namespace engine

#endif  // ENGINE_IMAGE_IMAGE_OPERATIONS_H_
