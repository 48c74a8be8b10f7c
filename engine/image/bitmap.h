// A 32-bit bitmap that owns its pixels.
#ifndef ENGINE_IMAGE_BITMAP_H_
#define ENGINE_IMAGE_BITMAP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/image_info.h"

namespace engine {

// A value type: copying copies the pixels (image sets share bitmaps through
// their own reference-counted storage instead). A default-constructed bitmap is
// null: no pixels, zero size. Rows are packed (row_bytes() == width * 4).
// Not thread-safe; a bitmap may be handed between threads.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(const Bitmap&) = default;
  Bitmap& operator=(const Bitmap&) = default;
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;
  ~Bitmap() = default;

  // A bitmap of |info| with every byte zero; empty when ImageInfo refuses the
  // size (see ImageInfo::ComputeAllocationSize).
  static std::optional<Bitmap> Allocate(const ImageInfo& info);

  // A bitmap of |info| whose pixels are the first byte size of |info| bytes of
  // |pixels|; empty when the size is refused or |pixels| is shorter.
  static std::optional<Bitmap> CopyFrom(const ImageInfo& info,
                                        std::span<const uint8_t> pixels);

  bool IsNull() const { return pixels_.empty(); }
  const ImageInfo& info() const { return info_; }
  int width() const { return info_.width(); }
  int height() const { return info_.height(); }
  PixelFormat format() const { return info_.format(); }
  AlphaType alpha_type() const { return info_.alpha_type(); }
  size_t row_bytes() const {
    return static_cast<size_t>(info_.width()) * kBytesPerPixel;
  }
  size_t byte_size() const { return pixels_.size(); }

  std::span<const uint8_t> pixels() const { return pixels_; }
  std::span<uint8_t> mutable_pixels() { return pixels_; }
  const uint8_t* GetRow(int y) const {
    return pixels_.data() + row_bytes() * static_cast<size_t>(y);
  }
  uint8_t* GetMutableRow(int y) {
    return pixels_.data() + row_bytes() * static_cast<size_t>(y);
  }

  // Relabels the pixels without touching them (a decoder that knows its
  // output has no transparency marks it opaque). No effect on a null bitmap.
  void SetAlphaType(AlphaType alpha_type);

  // A copy in another channel order and alpha meaning: channels are swapped,
  // alpha is multiplied in or divided out as needed (opaque sources and
  // targets keep colour as is; an opaque target gets alpha 255). Colour bytes
  // above their alpha in premultiplied input are clamped when divided out.
  // A null bitmap converts to a null bitmap.
  Bitmap ConvertTo(PixelFormat format, AlphaType alpha_type) const;

  // The pixel at (x, y) as 0xAARRGGBB, unpremultiplied; for tests and
  // diagnostics. The coordinates must lie inside the bitmap.
  uint32_t GetColor(int x, int y) const;

  // Same size, format, alpha type and pixel bytes.
  friend bool operator==(const Bitmap&, const Bitmap&) = default;

 private:
  Bitmap(const ImageInfo& info, std::vector<uint8_t> pixels)
      : info_(info), pixels_(std::move(pixels)) {}

  ImageInfo info_;
  std::vector<uint8_t> pixels_;
};

}  // namespace engine

#endif  // ENGINE_IMAGE_BITMAP_H_
