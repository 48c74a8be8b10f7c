// The shape of a 32-bit bitmap: dimensions, channel order and alpha meaning,
// with the checked size arithmetic every allocation of pixels goes through.
#ifndef ENGINE_IMAGE_IMAGE_INFO_H_
#define ENGINE_IMAGE_IMAGE_INFO_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace engine {

// Byte order of one 32-bit pixel in memory.
enum class PixelFormat : uint8_t {
  kRgba8888 = 1,
  kBgra8888 = 2,
};

// The engine's own pixel order: what decoders produce and raw pixel buffers
// from script are read as.
inline constexpr PixelFormat kNativePixelFormat = PixelFormat::kBgra8888;

enum class AlphaType : uint8_t {
  // Every alpha byte is 255 (or to be treated as 255).
  kOpaque = 1,
  // Colour channels are already multiplied by alpha.
  kPremultiplied = 2,
  kUnpremultiplied = 3,
};

// Limits on bitmaps made from outside input (decoded files, raw buffers,
// deserialised messages). Larger images are refused rather than allocated.
inline constexpr int kMaxBitmapDimension = 65535;
inline constexpr uint64_t kMaxBitmapByteSize = uint64_t{1} << 28;  // 256 MiB.
inline constexpr int kBytesPerPixel = 4;

// A value type. Rows are always packed: a row is width * 4 bytes.
class ImageInfo {
 public:
  constexpr ImageInfo() = default;
  constexpr ImageInfo(int width,
                      int height,
                      PixelFormat format,
                      AlphaType alpha_type)
      : width_(width),
        height_(height),
        format_(format),
        alpha_type_(alpha_type) {}

  constexpr int width() const { return width_; }
  constexpr int height() const { return height_; }
  constexpr PixelFormat format() const { return format_; }
  constexpr AlphaType alpha_type() const { return alpha_type_; }

  ImageInfo WithAlphaType(AlphaType alpha_type) const {
    return ImageInfo(width_, height_, format_, alpha_type);
  }

  // The minimal row length and the whole size in bytes, computed in 64 bits.
  // Only meaningful for non-negative dimensions.
  constexpr uint64_t MinRowBytes64() const {
    return static_cast<uint64_t>(width_) * kBytesPerPixel;
  }
  // The byte size when the info describes an image that may be allocated:
  // both dimensions positive and at most kMaxBitmapDimension, known format and
  // alpha type, and at most kMaxBitmapByteSize bytes. Empty otherwise.
  std::optional<size_t> ComputeAllocationSize() const;

  friend constexpr bool operator==(const ImageInfo&,
                                   const ImageInfo&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = kNativePixelFormat;
  AlphaType alpha_type_ = AlphaType::kPremultiplied;
};

bool IsKnownPixelFormat(uint8_t value);
bool IsKnownAlphaType(uint8_t value);

}  // namespace engine

#endif  // ENGINE_IMAGE_IMAGE_INFO_H_
