// Decoding by format, crops, resizes and data: URLs of images.
#include "engine/image/image_operations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/base/base64.h"
#include "engine/image/ico_codec.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"

namespace engine {

namespace {

// Picks a decoder for raw bytes, and crops, resizes or encodes bitmaps. The operations on an image
// set loop over its representations, work on each bitmap at its own scale, and collect the
// successes in a new set, so one representation's failure does not stop the others. Scaled
// coordinates are computed as doubles and brought into range before they become ints.
constexpr char kPngDataUrlPrefix[] = "data:image/png;base64,";

// Script gives any int; scaled, it may leave the int range.
int SaturatedInt(double value) {
  // Converting a double outside the int range is undefined behaviour, so the clamp has to come
  // before the cast.
  return static_cast<int>(std::clamp(value, double{INT_MIN}, double{INT_MAX}));
}

int ScaledFloor(int value, float scale) {
  return SaturatedInt(std::floor(static_cast<double>(value) * scale));
}

int ScaledCeil(int value, float scale) {
  return SaturatedInt(std::ceil(static_cast<double>(value) * scale));
}

}  // namespace

std::optional<Bitmap> DecodeImage(std::span<const uint8_t> bytes) {
  // The signature settles the format: a damaged PNG or icon file is not tried as something else.
  // All other bytes go to the JPEG codec, which tests for its own marker.
  if (PngCodec::HasSignature(bytes))
    return PngCodec::Decode(bytes);
  if (IcoCodec::HasSignature(bytes))
    return IcoCodec::Decode(bytes);
  return JpegCodec::Decode(bytes);
}

std::optional<Bitmap> CropBitmap(const Bitmap& bitmap, const Rect& rect) {
  Rect clipped = rect;
  // Clipping first keeps the row copies below inside the source bitmap.
  clipped.Intersect(Rect(bitmap.width(), bitmap.height()));
  if (bitmap.IsNull() || clipped.IsEmpty())
    return std::nullopt;
  std::optional<Bitmap> crop = Bitmap::Allocate(ImageInfo(
      clipped.width(), clipped.height(), bitmap.format(), bitmap.alpha_type()));
  if (!crop)
    return std::nullopt;
  const size_t row_bytes = crop->row_bytes();
  for (int y = 0; y < clipped.height(); ++y) {
    std::memcpy(crop->GetMutableRow(y),
                bitmap.GetRow(clipped.y() + y) +
                    static_cast<size_t>(clipped.x()) * kBytesPerPixel,
                row_bytes);
  }
  return crop;
}

ScaledImageSet CropImage(const ScaledImageSet& image, const Rect& rect) {
  ScaledImageSet result;
  for (const ScaledImageRep& rep : image.representations()) {
    const float scale = rep.scale();
    const int left = ScaledFloor(rect.x(), scale);
    const int top = ScaledFloor(rect.y(), scale);
    // The edges are scaled, not the width. With x = 1 and width 3 at scale 1.5, left is floor(1.5)
    // = 1 and right is ceil(6) = 6, giving 5 pixels.
    const int right = ScaledCeil(rect.right(), scale);
    const int bottom = ScaledCeil(rect.bottom(), scale);
    std::optional<Bitmap> crop = CropBitmap(
        rep.bitmap(),
        Rect(left, top, SaturatedInt(static_cast<double>(right) - left),
             SaturatedInt(static_cast<double>(bottom) - top)));
    if (crop)
      result.AddRepresentation(std::move(*crop), scale);
  }
  return result;
}

ScaledImageSet ResizeImage(const ScaledImageSet& image,
                           ResizeMethod method,
                           const Size& size) {
  ScaledImageSet result;
  for (const ScaledImageRep& rep : image.representations()) {
    const double width =
        std::round(size.width() * static_cast<double>(rep.scale()));
    const double height =
        std::round(size.height() * static_cast<double>(rep.scale()));
    // Tested while still doubles, so the casts below only see values from 1 to
    // kMaxBitmapDimension.
    if (width < 1 || height < 1 || width > kMaxBitmapDimension ||
        height > kMaxBitmapDimension) {
      continue;
    }
    std::optional<Bitmap> resized =
        BitmapResizer::Resize(rep.bitmap(), static_cast<int>(width),
                              static_cast<int>(height), method);
    if (resized)
      result.AddRepresentation(std::move(*resized), rep.scale());
  }
  return result;
}

std::string BitmapToDataUrl(const Bitmap& bitmap) {
  std::string url = kPngDataUrlPrefix;
  if (bitmap.IsNull())
    return url;
  std::optional<std::vector<uint8_t>> png = PngCodec::Encode(bitmap);
  if (png)
    url += Base64Encode(*png);
  return url;
}

}  // namespace engine
