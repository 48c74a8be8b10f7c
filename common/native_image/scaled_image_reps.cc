// Image representations from bytes and files.
#include "common/native_image/scaled_image_reps.h"

#include <string>

#include "common/archive/archive_cache.h"
#include "engine/base/pattern.h"
#include "engine/base/string_util.h"
#include "engine/base/thread_restrictions.h"
#include "engine/image/bitmap.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"

namespace vornelle {
namespace {

// Decodes image bytes and files into representations of a set, each under a scale.
// AddScaledImageRepsFromPath() derives the scales from file names and reads each file through
// AddImageRepFromPath(), which hands the bytes to AddImageRepFromBuffer(), where the codecs are
// tried in turn. A failure at any step shows only as false, so a missing or broken file does not
// stop the ones after it.
struct ScaleSuffix {
  const char* suffix;
  float scale;
};

// In search order. Every suffix starts with '@', so no suffix ends another
// ("@5x" does not end "icon@2.5x").
constexpr ScaleSuffix kScaleSuffixes[] = {
    {"@1x", 1.0f},   {"@1.25x", 1.25f}, {"@1.33x", 1.33f}, {"@1.4x", 1.4f},
    {"@1.5x", 1.5f}, {"@1.8x", 1.8f},   {"@2x", 2.0f},     {"@2.5x", 2.5f},
    {"@3x", 3.0f},   {"@4x", 4.0f},     {"@5x", 5.0f},
};
// Pins the number of rows, so that adding or dropping a scale is a deliberate change in two
// places.
static_assert(std::size(kScaleSuffixes) == 11);

// Names that end in a scale suffix, matched against the lower-cased name.
constexpr char kScaleSuffixPattern[] = "*@*x";

}  // namespace

bool AddImageRepFromPng(engine::ScaledImageSet* image_set,
                        std::span<const uint8_t> bytes,
                        float scale) {
  std::optional<engine::Bitmap> bitmap = engine::PngCodec::Decode(bytes);
  // A decoded bitmap can still be refused by the set, for example when the scale is 0 or not a
  // number.
  return bitmap && image_set->AddRepresentation(std::move(*bitmap), scale);
}

bool AddImageRepFromJpeg(engine::ScaledImageSet* image_set,
                         std::span<const uint8_t> bytes,
                         float scale) {
  std::optional<engine::Bitmap> bitmap = engine::JpegCodec::Decode(bytes);
  if (!bitmap) {
    return false;
  }
  // Marked before the bitmap is moved into the set; JPEG has no alpha channel, so every pixel is
  // opaque.
  bitmap->SetAlphaType(engine::AlphaType::kOpaque);
  return image_set->AddRepresentation(std::move(*bitmap), scale);
}

bool AddImageRepFromBuffer(engine::ScaledImageSet* image_set,
                           std::span<const uint8_t> bytes,
                           int width,
                           int height,
                           float scale) {
  // The encoded forms go first, so a PNG is decoded even when the caller also gives a raw size.
  // Raw pixels have no signature to recognise and can only be the last guess.
  if (AddImageRepFromPng(image_set, bytes, scale) ||
      AddImageRepFromJpeg(image_set, bytes, scale)) {
    return true;
  }
  // Negative sizes are refused like zero ones, and the byte size is computed
  // in 64 bits against the bitmap limits, so no product wraps.
  if (width <= 0 || height <= 0) {
    return false;
  }
  engine::ImageInfo info(width, height, engine::kNativePixelFormat,
                         engine::AlphaType::kPremultiplied);
  // The copy also checks the length: 2 by 2 pixels need 16 bytes, and 15 give no bitmap.
  std::optional<engine::Bitmap> bitmap = engine::Bitmap::CopyFrom(info, bytes);
  return bitmap && image_set->AddRepresentation(std::move(*bitmap), scale);
}

bool AddImageRepFromPath(engine::ScaledImageSet* image_set,
                         const engine::NativePath& path,
                         float scale) {
  std::string contents;
  {
    // Blocking is allowed for the read alone; decoding runs after this scope has closed.
    engine::ScopedAllowBlocking allow_blocking;
    if (!ReadFileMaybeInArchive(path, &contents)) {
      return false;
    }
  }
  std::span<const uint8_t> bytes(
      reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
  // Zero sizes switch off the raw pixel fallback, so a file that is neither PNG nor JPEG adds
  // nothing.
  return AddImageRepFromBuffer(image_set, bytes, 0, 0, scale);
}

bool AddScaledImageRepsFromPath(engine::ScaledImageSet* image_set,
                                const engine::NativePath& path) {
  const std::string name =
      engine::ToLowerASCII(path.BaseName().RemoveExtension().value());
  if (engine::MatchPattern(name, kScaleSuffixPattern)) {
    // Kept when the name fits the pattern but no row, as with "logo@bigx". Such a file counts as
    // suffixed and its siblings are not looked for.
    float scale = engine::kBaseImageScale;
    for (const ScaleSuffix& row : kScaleSuffixes) {
      if (engine::EndsWith(name, row.suffix)) {
        scale = row.scale;
        break;
      }
    }
    return AddImageRepFromPath(image_set, path, scale);
  }

  bool added = AddImageRepFromPath(image_set, path, engine::kBaseImageScale);
  const std::string stem = path.RemoveExtension().value();
  const std::string extension = path.Extension();
  for (const ScaleSuffix& row : kScaleSuffixes) {
    engine::NativePath variant(stem + row.suffix + extension);
    // The call stands on the right of |=, so it runs for each row even after an earlier file was
    // added.
    added |= AddImageRepFromPath(image_set, variant, row.scale);
  }
  return added;
}

}  // namespace vornelle
