// Header readers for the formats a document's images come in.
#include "engine/image/encoded_image_size.h"

#include <cstring>
#include <limits>

namespace engine {
namespace {

uint32_t BigEndian16(const uint8_t* p) {
  return (uint32_t(p[0]) << 8) | p[1];
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | p[3];
}

uint32_t LittleEndian16(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

uint32_t LittleEndian24(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

bool StartsWith(std::span<const uint8_t> bytes, const char* magic) {
  const size_t length = std::strlen(magic);
  return bytes.size() >= length &&
         std::memcmp(bytes.data(), magic, length) == 0;
}

std::optional<Size> Checked(uint32_t width, uint32_t height) {
  constexpr uint32_t kMax = uint32_t(std::numeric_limits<int>::max());
  if (width == 0 || height == 0 || width > kMax || height > kMax)
    return std::nullopt;
  return Size(int(width), int(height));
}

// The IHDR chunk comes first.
std::optional<Size> ReadPng(std::span<const uint8_t> bytes) {
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  return Checked(BigEndian32(bytes.data() + 16),
                 BigEndian32(bytes.data() + 20));
}

// The first start-of-frame segment, after any others.
std::optional<Size> ReadJpeg(std::span<const uint8_t> bytes) {
  size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF)
      return std::nullopt;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Markers without a segment: TEM and the restart markers.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA)  // end of image, start of scan
      return std::nullopt;
    const uint32_t length = BigEndian16(bytes.data() + at + 2);
    if (length < 2)
      return std::nullopt;
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF &&
                                marker != 0xC4 && marker != 0xC8 &&
                                marker != 0xCC;
    if (start_of_frame) {
      // Length, precision, height, width.
      if (length < 7 || at + 9 > bytes.size())
        return std::nullopt;
      return Checked(BigEndian16(bytes.data() + at + 7),
                     BigEndian16(bytes.data() + at + 5));
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// The logical screen.
std::optional<Size> ReadGif(std::span<const uint8_t> bytes) {
  if (bytes.size() < 10)
    return std::nullopt;
  return Checked(LittleEndian16(bytes.data() + 6),
                 LittleEndian16(bytes.data() + 8));
}

// The first chunk: VP8 (lossy), VP8L (lossless) or VP8X (extended).
std::optional<Size> ReadWebp(std::span<const uint8_t> bytes) {
  if (bytes.size() < 20 || std::memcmp(bytes.data() + 8, "WEBP", 4) != 0)
    return std::nullopt;
  const size_t data_size = bytes.size() - 20;
  const uint8_t* chunk = bytes.data() + 12;
  const uint8_t* data = chunk + 8;
  if (std::memcmp(chunk, "VP8 ", 4) == 0) {
    // A key frame: 3 bytes of tag, the start code, then the sizes.
    if (data_size < 10 || data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A)
      return std::nullopt;
    return Checked(LittleEndian16(data + 6) & 0x3FFF,
                   LittleEndian16(data + 8) & 0x3FFF);
  }
  if (std::memcmp(chunk, "VP8L", 4) == 0) {
    if (data_size < 5 || data[0] != 0x2F)
      return std::nullopt;
    const uint32_t bits = uint32_t(data[1]) | (uint32_t(data[2]) << 8) |
                          (uint32_t(data[3]) << 16) | (uint32_t(data[4]) << 24);
    return Checked((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (std::memcmp(chunk, "VP8X", 4) == 0) {
    // Flags and reserved bytes, then the canvas less one on each side.
    if (data_size < 10)
      return std::nullopt;
    return Checked(LittleEndian24(data + 4) + 1, LittleEndian24(data + 7) + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Size> ReadEncodedImageSize(std::span<const uint8_t> bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"))
    return ReadPng(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 &&
      bytes[2] == 0xFF) {
    return ReadJpeg(bytes);
  }
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a"))
    return ReadGif(bytes);
  if (StartsWith(bytes, "RIFF"))
    return ReadWebp(bytes);
  return std::nullopt;
}

}  // namespace engine
