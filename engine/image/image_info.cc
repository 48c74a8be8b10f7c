// Checked size arithmetic of bitmaps.
#include "engine/image/image_info.h"

namespace engine {

// Decides whether a bitmap's shape may be allocated and how many bytes it takes. The two
// predicates take raw bytes, so a value that matches no enumerator can be tested, and
// ComputeAllocationSize applies both before doing any arithmetic.
bool IsKnownPixelFormat(uint8_t value) {
  return value == static_cast<uint8_t>(PixelFormat::kRgba8888) ||
         value == static_cast<uint8_t>(PixelFormat::kBgra8888);
}

bool IsKnownAlphaType(uint8_t value) {
  return value == static_cast<uint8_t>(AlphaType::kOpaque) ||
         value == static_cast<uint8_t>(AlphaType::kPremultiplied) ||
         value == static_cast<uint8_t>(AlphaType::kUnpremultiplied);
}

std::optional<size_t> ImageInfo::ComputeAllocationSize() const {
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxBitmapDimension ||
      height_ > kMaxBitmapDimension ||
      !IsKnownPixelFormat(static_cast<uint8_t>(format_)) ||
      !IsKnownAlphaType(static_cast<uint8_t>(alpha_type_))) {
    return std::nullopt;
  }
  // Both factors are below 2^18, so the product cannot overflow 64 bits.
  uint64_t size = MinRowBytes64() * static_cast<uint64_t>(height_);
  // The limit itself is allowed: 8192 by 8192 pixels at 4 bytes is exactly 2^28 bytes.
  if (size > kMaxBitmapByteSize) {
    return std::nullopt;
  }
  return static_cast<size_t>(size);
}

}  // namespace engine
