// The engine's byte form of a bitmap, used where bitmaps cross a process
// boundary (structured-clone messages). The bytes read back come from outside.
#ifndef ENGINE_IMAGE_BITMAP_SERIALIZATION_H_
#define ENGINE_IMAGE_BITMAP_SERIALIZATION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/bitmap.h"

namespace engine {

// Layout, little-endian: the four bytes "VBM1"; the pixel format byte; the
// alpha type byte; two zero bytes; width and height as 32-bit unsigned; then
// width * height * 4 pixel bytes, rows packed.
inline constexpr size_t kSerializedBitmapHeaderSize = 16;

// The bytes of |bitmap|; a null bitmap gives just a header of size 0 by 0,
// which DeserializeBitmap refuses.
std::vector<uint8_t> SerializeBitmap(const Bitmap& bitmap);

// The bitmap that |bytes| describe. Empty unless the header is well formed,
// the size is one Bitmap may allocate and exactly that many pixel bytes
// follow.
std::optional<Bitmap> DeserializeBitmap(std::span<const uint8_t> bytes);

}  // namespace engine

#endif  // ENGINE_IMAGE_BITMAP_SERIALIZATION_H_
