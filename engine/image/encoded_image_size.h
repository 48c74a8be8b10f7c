// The pixel size an encoded image declares in its header, read without
// decoding the image: what a document needs to answer an image's natural
// size. PNG, JPEG, GIF and WebP (lossy, lossless and extended).
//
// Threading: any.
#ifndef ENGINE_IMAGE_ENCODED_IMAGE_SIZE_H_
#define ENGINE_IMAGE_ENCODED_IMAGE_SIZE_H_

#include <cstdint>
#include <optional>
#include <span>

#include "engine/geometry/size.h"

namespace engine {

// Nullopt when the bytes are none of those formats, the header is cut
// short, or it declares an empty side.
std::optional<Size> ReadEncodedImageSize(std::span<const uint8_t> bytes);

}  // namespace engine

#endif  // ENGINE_IMAGE_ENCODED_IMAGE_SIZE_H_
