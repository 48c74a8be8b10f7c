// Allocation and pixel conversion of 32-bit bitmaps.
#include "engine/image/bitmap.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/base/check.h"

namespace engine {
namespace {

// Offsets of red, green, blue and alpha inside one pixel.
struct ChannelOrder {
  int red;
  int green;
  int blue;
  int alpha;
};

ChannelOrder OrderOf(PixelFormat format) {
  if (format == PixelFormat::kRgba8888) {
    return {0, 1, 2, 3};
  }
  // Every format other than kRgba8888 is taken as blue, green, red, alpha, so a new channel order
  // needs its own case above.
  return {2, 1, 0, 3};
}

uint8_t Multiply(uint8_t color, uint8_t alpha) {
  // Rounded color * alpha / 255.
  unsigned product = static_cast<unsigned>(color) * alpha + 128;
  // Adding the high part of the product before the last shift stands in for a division by 255: 200
  // * 128 + 128 is 25728, plus 100 is 25828, and the shift gives 100.
  return static_cast<uint8_t>((product + (product >> 8)) >> 8);
}

uint8_t Divide(uint8_t color, uint8_t alpha) {
  if (alpha == 0) {
    // Avoids dividing by zero; a fully transparent pixel comes out with its colour as 0.
    return 0;
  }
  // Adding half of alpha rounds to nearest: 100 at alpha 128 gives 25564 / 128 = 199. A colour
  // above its alpha would pass 255, as 200 at alpha 100 gives 510, so it is capped before
  // narrowing.
  unsigned value = (static_cast<unsigned>(color) * 255 + alpha / 2) / alpha;
  return static_cast<uint8_t>(std::min(value, 255u));
}

}  // namespace

std::optional<Bitmap> Bitmap::Allocate(const ImageInfo& info) {
  std::optional<size_t> size = info.ComputeAllocationSize();
  if (!size) {
    return std::nullopt;
  }
  return Bitmap(info, std::vector<uint8_t>(*size));
}

std::optional<Bitmap> Bitmap::CopyFrom(const ImageInfo& info,
                                       std::span<const uint8_t> pixels) {
  std::optional<size_t> size = info.ComputeAllocationSize();
  // This must pass before the copy below, whose end iterator is computed from the size alone.
  // Extra bytes in |pixels| are ignored.
  if (!size || pixels.size() < *size) {
    return std::nullopt;
  }
  return Bitmap(info, std::vector<uint8_t>(
                          pixels.begin(),
                          pixels.begin() + static_cast<std::ptrdiff_t>(*size)));
}

void Bitmap::SetAlphaType(AlphaType alpha_type) {
  if (!IsNull()) {
    // The stored alpha bytes stay as they were; ConvertTo and GetColor use 255 in their place once
    // the type is kOpaque.
    info_ = info_.WithAlphaType(alpha_type);
  }
}

Bitmap Bitmap::ConvertTo(PixelFormat format, AlphaType alpha_type) const {
  if (IsNull()) {
    return Bitmap();
  }
  ImageInfo target(width(), height(), format, alpha_type);
  std::vector<uint8_t> out(pixels_.size());
  const ChannelOrder from = OrderOf(this->format());
  const ChannelOrder to = OrderOf(format);
  const AlphaType source_alpha = this->alpha_type();
  for (size_t i = 0; i < pixels_.size(); i += kBytesPerPixel) {
    const uint8_t* pixel = &pixels_[i];
    uint8_t red = pixel[from.red];
    uint8_t green = pixel[from.green];
    uint8_t blue = pixel[from.blue];
    uint8_t alpha = pixel[from.alpha];
    // The alpha byte of an opaque source is ignored, and its colour needs no scaling because it
    // counts as fully covered.
    if (source_alpha == AlphaType::kOpaque) {
      alpha = 255;
    } else if (alpha_type == AlphaType::kPremultiplied &&
               source_alpha == AlphaType::kUnpremultiplied) {
      red = Multiply(red, alpha);
      green = Multiply(green, alpha);
      blue = Multiply(blue, alpha);
    } else if (alpha_type == AlphaType::kUnpremultiplied &&
               source_alpha == AlphaType::kPremultiplied) {
      red = Divide(red, alpha);
      green = Divide(green, alpha);
      blue = Divide(blue, alpha);
    }
    if (alpha_type == AlphaType::kOpaque) {
      alpha = 255;
    }
    uint8_t* target_pixel = &out[i];
    target_pixel[to.red] = red;
    target_pixel[to.green] = green;
    target_pixel[to.blue] = blue;
    target_pixel[to.alpha] = alpha;
  }
  return Bitmap(target, std::move(out));
}

uint32_t Bitmap::GetColor(int x, int y) const {
  // GetRow does no bounds check of its own, so the coordinates are checked before the pointer is
  // formed.
  CHECK(x >= 0 && y >= 0 && x < width() && y < height())
      << "pixel outside the bitmap";
  const uint8_t* pixel = GetRow(y) + static_cast<size_t>(x) * kBytesPerPixel;
  const ChannelOrder order = OrderOf(format());
  uint8_t red = pixel[order.red];
  uint8_t green = pixel[order.green];
  uint8_t blue = pixel[order.blue];
  uint8_t alpha = alpha_type() == AlphaType::kOpaque ? 255 : pixel[order.alpha];
  if (alpha_type() == AlphaType::kPremultiplied) {
    red = Divide(red, alpha);
    green = Divide(green, alpha);
    blue = Divide(blue, alpha);
  }
  // The shifted bytes are widened first, because an alpha of 128 or more shifted as an int would
  // reach the sign bit. Red 30, green 20, blue 10 at alpha 255 give 0xFF1E140A.
  return (uint32_t{alpha} << 24) | (uint32_t{red} << 16) |
         (uint32_t{green} << 8) | blue;
}

}  // namespace engine
