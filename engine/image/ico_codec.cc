// Icon files: a 6-byte header, 16-byte directory entries, then each
// picture's bytes. A bitmap picture is a 40-byte (or longer) info header, a
// palette for 8 bits per pixel or fewer, the colour rows bottom-up, then a
// 1-bit mask ("transparent here") of the same rows, every row padded to 4
// bytes; the header's height counts both parts.
#include "engine/image/ico_codec.h"

#include <algorithm>

#include "engine/image/png_codec.h"

namespace engine {

namespace {

// Turns icon-file bytes into bitmaps. DecodeAll checks the file header, walks the directory, and
// hands the bytes of an entry to PngCodec when they carry its signature and to DecodeDib
// otherwise. Decode and DecodeForSize both run DecodeAll first and then pick one result, so
// choosing a size still costs decoding the whole file. Nothing is kept between calls. The two Read
// helpers do no bounds checks, so sizes are compared with the span before they are used.
constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kMinInfoHeaderSize = 40;

// Little-endian; the caller must have made sure that |offset| + 1 lies inside |data|.
uint16_t ReadU16(std::span<const uint8_t> data, size_t offset) {
  return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

// Little-endian, with the same precondition for |offset| + 3. The top byte is widened to unsigned
// before the shift, because shifting it as an int could reach the sign bit.
uint32_t ReadU32(std::span<const uint8_t> data, size_t offset) {
  return data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) |
         (static_cast<uint32_t>(data[offset + 3]) << 24);
}

// Rounds the row's bits up to whole 32-bit words. Three pixels of 24 bits are 72 bits, (72 + 31) /
// 32 = 3 words, so 12 bytes.
size_t RowStride(uint64_t width, uint64_t bits) {
  return static_cast<size_t>((width * bits + 31) / 32 * 4);
}

// Decodes one bitmap picture in two steps: validate the header and work out where palette, colours
// and mask lie, then copy row by row into an unpremultiplied bitmap. Empty when the header is
// refused or the bytes are too few.
std::optional<Bitmap> DecodeDib(std::span<const uint8_t> dib) {
  if (dib.size() < kMinInfoHeaderSize)
    return std::nullopt;
  const uint32_t header_size = ReadU32(dib, 0);
  const int32_t width = static_cast<int32_t>(ReadU32(dib, 4));
  const int32_t double_height = static_cast<int32_t>(ReadU32(dib, 8));
  const uint16_t bits = ReadU16(dib, 14);
  const uint32_t compression = ReadU32(dib, 16);
  uint32_t palette_size = ReadU32(dib, 32);
  // A negative height is refused here, and an odd one cannot be split into equal colour and mask
  // parts. Compressed pixel data is not read.
  if (header_size < kMinInfoHeaderSize || header_size > dib.size() ||
      width <= 0 || double_height <= 0 || double_height % 2 != 0 ||
      compression != 0) {
    return std::nullopt;
  }
  const int height = double_height / 2;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return std::nullopt;
  if (bits <= 8) {
    const uint32_t max_palette = 1u << bits;
    // A count of 0 means a full palette, 256 entries at 8 bits. A count too large for the depth is
    // treated the same way.
    if (palette_size == 0 || palette_size > max_palette)
      palette_size = max_palette;
  } else {
    palette_size = 0;
  }
  const ImageInfo info(width, height, kNativePixelFormat,
                       AlphaType::kUnpremultiplied);
  // Bounds width and height before they enter the offset arithmetic below.
  if (!info.ComputeAllocationSize())
    return std::nullopt;
  // For a 1x1 picture of 24 bits with a 40-byte header, the pixels start at 40, the mask at 44,
  // and the picture ends at 48.
  const size_t palette_offset = header_size;
  const size_t pixels_offset = palette_offset + size_t{palette_size} * 4;
  const size_t colour_stride = RowStride(width, bits);
  const size_t mask_stride = RowStride(width, 1);
  const size_t mask_offset = pixels_offset + colour_stride * height;
  // The mask may be missing at the end of 32-bit pictures (alpha is in the
  // pixels); everything else must be there.
  if (mask_offset > dib.size())
    return std::nullopt;
  const bool has_mask = mask_offset + mask_stride * height <= dib.size();
  if (bits != 32 && !has_mask)
    return std::nullopt;
  // Allocated only once the colour rows are known to be present, so a short picture claiming large
  // dimensions costs no pixel memory.
  std::optional<Bitmap> bitmap = Bitmap::Allocate(info);
  if (!bitmap)
    return std::nullopt;
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up.
    const uint8_t* colour = dib.data() + pixels_offset +
                            colour_stride * static_cast<size_t>(height - 1 - y);
    const uint8_t* mask =
        has_mask ? dib.data() + mask_offset +
                       mask_stride * static_cast<size_t>(height - 1 - y)
                 : nullptr;
    uint8_t* out = bitmap->GetMutableRow(y);
    for (int x = 0; x < width; ++x) {
      uint8_t b, g, r, a = 255;
      if (bits == 32) {
        b = colour[x * 4];
        g = colour[x * 4 + 1];
        r = colour[x * 4 + 2];
        a = colour[x * 4 + 3];
        any_alpha |= a != 0;
      } else if (bits == 24) {
        b = colour[x * 3];
        g = colour[x * 3 + 1];
        r = colour[x * 3 + 2];
      } else {
        const int per_byte = 8 / bits;
        const uint8_t byte = colour[x / per_byte];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0; at 1 bit, x = 0 shifts by 7.
        const int shift = 8 - bits * (x % per_byte + 1);
        const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
        // A palette may be shorter than the depth allows. An index past its end becomes black
        // instead of reading the bytes that follow the palette.
        if (index >= palette_size) {
          b = g = r = 0;
        } else {
          const uint8_t* entry = dib.data() + palette_offset + index * 4;
          b = entry[0];
          g = entry[1];
          r = entry[2];
        }
      }
      // At 32 bits the mask is left alone here, since whether it counts is known only after the
      // last pixel's alpha has been seen.
      if (mask && bits != 32 && (mask[x / 8] >> (7 - x % 8)) & 1)
        a = 0;
      uint8_t* pixel = out + x * 4;
      pixel[0] = b;
      pixel[1] = g;
      pixel[2] = r;
      pixel[3] = a;
    }
  }
  // A 32-bit picture whose alpha is all zero is an old one that relies on
  // its mask.
  if (bits == 32 && !any_alpha && has_mask) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* mask = dib.data() + mask_offset +
                            mask_stride * static_cast<size_t>(height - 1 - y);
      uint8_t* out = bitmap->GetMutableRow(y);
      for (int x = 0; x < width; ++x)
        out[x * 4 + 3] = ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
  }
  return bitmap->ConvertTo(kNativePixelFormat, AlphaType::kPremultiplied);
}

}  // namespace

// static
bool IcoCodec::HasSignature(std::span<const uint8_t> data) {
  // The length test must come first: it is what allows the three unchecked reads.
  return data.size() >= kHeaderSize && ReadU16(data, 0) == 0 &&
         ReadU16(data, 2) == 1 && ReadU16(data, 4) > 0;
}

// static
std::vector<Bitmap> IcoCodec::DecodeAll(std::span<const uint8_t> data) {
  std::vector<Bitmap> pictures;
  if (!HasSignature(data))
    return pictures;
  const size_t count = ReadU16(data, 4);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderSize + i * kEntrySize;
    // The count comes from the file and can promise more entries than there are bytes; the
    // pictures found so far are still returned.
    if (entry + kEntrySize > data.size())
      break;
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap around and pass the range
    // check.
    const uint64_t size = ReadU32(data, entry + 8);
    const uint64_t offset = ReadU32(data, entry + 12);
    if (offset + size > data.size() || size == 0)
      continue;
    std::span<const uint8_t> picture = data.subspan(offset, size);
    std::optional<Bitmap> bitmap = PngCodec::HasSignature(picture)
                                       ? PngCodec::Decode(picture)
                                       : DecodeDib(picture);
    if (bitmap)
      pictures.push_back(std::move(*bitmap));
  }
  return pictures;
}

// static
std::optional<Bitmap> IcoCodec::Decode(std::span<const uint8_t> data) {
  std::vector<Bitmap> pictures = DecodeAll(data);
  if (pictures.empty())
    return std::nullopt;
  auto largest = std::max_element(pictures.begin(), pictures.end(),
                                  [](const Bitmap& a, const Bitmap& b) {
                                    // Compares areas in 64 bits. max_element returns the first of
                                    // equal pictures.
                                    return int64_t{a.width()} * a.height() <
                                           int64_t{b.width()} * b.height();
                                  });
  return std::move(*largest);
}

// static
std::optional<Bitmap> IcoCodec::DecodeForSize(std::span<const uint8_t> data,
                                              int size) {
  std::vector<Bitmap> pictures = DecodeAll(data);
  if (pictures.empty())
    return std::nullopt;
  const Bitmap* best = nullptr;
  const Bitmap* largest = &pictures[0];
  for (const Bitmap& picture : pictures) {
    // Here size means width alone, unlike the area used in Decode. The strict comparisons keep the
    // earlier of two equally wide pictures.
    if (picture.width() > largest->width())
      largest = &picture;
    if (picture.width() >= size && (!best || picture.width() < best->width()))
      best = &picture;
  }
  return best ? *best : *largest;
}

}  // namespace engine
