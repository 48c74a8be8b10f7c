// Writing and checked reading of the bitmap byte form.
#include "engine/image/bitmap_serialization.h"

#include <cstring>

namespace engine {
namespace {

constexpr uint8_t kMagic[4] = {'V', 'B', 'M', '1'};

// Sends the low byte first by shifting, so the result is the same on a host of either byte order:
// 258 is written as 2, 1, 0, 0.
void AppendUint32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out->push_back(static_cast<uint8_t>(value >> shift));
  }
}

// Inverse of AppendUint32. Each byte is widened to unsigned before its shift, because a plain
// uint8_t promotes to int and a high byte of 0x80 or more would reach the sign bit. The caller
// must have checked that four bytes are there.
uint32_t ReadUint32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) |
         (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

}  // namespace

std::vector<uint8_t> SerializeBitmap(const Bitmap& bitmap) {
  std::vector<uint8_t> out;
  out.reserve(kSerializedBitmapHeaderSize + bitmap.byte_size());
  out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
  out.push_back(static_cast<uint8_t>(bitmap.format()));
  out.push_back(static_cast<uint8_t>(bitmap.alpha_type()));
  out.push_back(0);
  out.push_back(0);
  AppendUint32(&out,
               static_cast<uint32_t>(bitmap.IsNull() ? 0 : bitmap.width()));
  AppendUint32(&out,
               static_cast<uint32_t>(bitmap.IsNull() ? 0 : bitmap.height()));
  out.insert(out.end(), bitmap.pixels().begin(), bitmap.pixels().end());
  return out;
}

std::optional<Bitmap> DeserializeBitmap(std::span<const uint8_t> bytes) {
  // The length test has to stay first: it stops the chain before memcmp or an index can read past
  // a short input.
  if (bytes.size() < kSerializedBitmapHeaderSize ||
      std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0 ||
      !IsKnownPixelFormat(bytes[4]) || !IsKnownAlphaType(bytes[5]) ||
      bytes[6] != 0 || bytes[7] != 0) {
    return std::nullopt;
  }
  uint32_t width = ReadUint32(&bytes[8]);
  uint32_t height = ReadUint32(&bytes[12]);
  // Compared before the narrowing to int, so no value wraps.
  if (width == 0 || height == 0 || width > kMaxBitmapDimension ||
      height > kMaxBitmapDimension) {
    return std::nullopt;
  }
  ImageInfo info(static_cast<int>(width), static_cast<int>(height),
                 static_cast<PixelFormat>(bytes[4]),
                 static_cast<AlphaType>(bytes[5]));
  std::optional<size_t> size = info.ComputeAllocationSize();
  std::span<const uint8_t> pixels = bytes.subspan(kSerializedBitmapHeaderSize);
  // An exact match is needed here because CopyFrom takes a longer span and ignores the surplus, so
  // trailing bytes would otherwise pass unnoticed.
  if (!size || pixels.size() != *size) {
    return std::nullopt;
  }
  return Bitmap::CopyFrom(info, pixels);
}

}  // namespace engine
