// Filling image sets from encoded bytes, raw pixels and files, including the
// scale-suffix convention by which one path stands for several files
// ("icon.png", "icon@2x.png", ...).
#ifndef COMMON_NATIVE_IMAGE_SCALED_IMAGE_REPS_H_
#define COMMON_NATIVE_IMAGE_SCALED_IMAGE_REPS_H_

#include <cstdint>
#include <span>

#include "engine/base/native_path.h"
#include "engine/image/scaled_image_set.h"

namespace vornelle {

// Each returns whether a representation was added. Bytes and files come from
// outside: whatever does not decode adds nothing. Nothing is thrown or logged.

// PNG bytes, decoded to native premultiplied pixels.
bool AddImageRepFromPng(engine::ScaledImageSet* image_set,
                        std::span<const uint8_t> bytes,
                        float scale);

// JPEG bytes, decoded to native opaque pixels.
bool AddImageRepFromJpeg(engine::ScaledImageSet* image_set,
                         std::span<const uint8_t> bytes,
                         float scale);

// PNG, else JPEG, else raw native premultiplied 32-bit pixels of |width| by
// |height| with packed rows. Raw pixels need both sizes positive, a size the
// bitmap limits allow (checked in 64 bits) and at least width * height * 4
// bytes; bytes past that are ignored.
bool AddImageRepFromBuffer(engine::ScaledImageSet* image_set,
                           std::span<const uint8_t> bytes,
                           int width,
                           int height,
                           float scale);

// The whole file (which may lie inside an archive) as PNG or JPEG. Blocks.
bool AddImageRepFromPath(engine::ScaledImageSet* image_set,
                         const engine::NativePath& path,
                         float scale);

// A file whose base name ends in a scale suffix (in any ASCII letter case)
// adds only itself, at that suffix's scale. Any other path adds the file at
// the base scale and each of its suffixed siblings at their scales, missing
// files adding nothing. Blocks.
bool AddScaledImageRepsFromPath(engine::ScaledImageSet* image_set,
                                const engine::NativePath& path);

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_SCALED_IMAGE_REPS_H_
