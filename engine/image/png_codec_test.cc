// Tests of the PNG codec: round trips, the colour types other writers produce,
// and refusal of damaged or oversized files.
#include "engine/image/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Writes |pixels| (rows packed, |format| as libpng's simplified formats) as a
// PNG with libpng's own writer, independently of PngCodec::Encode.
std::vector<uint8_t> WriteWithLibpng(int width,
                                     int height,
                                     png_uint_32 format,
                                     const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& colormap = {},
                                     int colormap_entries = 0) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colormap_entries);
  png_alloc_size_t size = 0;
  // Formats without a palette pass a null colour map, since data() of an empty vector need not be
  // null.
  const void* map = colormap.empty() ? nullptr : colormap.data();
  // With no output memory this call only works out the size needed; the second call writes. The
  // row stride of 0 tells libpng that the rows are packed.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0,
                                        pixels.data(), 0, map));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0,
                                        pixels.data(), 0, map));
  // The second call sets |size| to the bytes really written, so the vector is cut to that.
  out.resize(size);
  return out;
}

// Lists the colours row by row from the top left, the order in which the cases write their
// expected values.
std::vector<uint32_t> ColorsOf(const Bitmap& bitmap) {
  std::vector<uint32_t> colors;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      colors.push_back(bitmap.GetColor(x, y));
    }
  }
  return colors;
}

TEST(PngCodecTest, EncodeThenDecodeKeepsPixels) {
  // Opaque, fully transparent and half-transparent pixels, unpremultiplied
  // RGBA; the decoder hands back native premultiplied pixels.
  const std::vector<uint8_t> rgba = {255, 0,   0,   255, 0,  255, 0,  0,
                                     0,   0,   255, 128, 10, 20,  30, 255,
                                     200, 100, 50,  1,   0,  0,   0,  255};
  // The six pixels fill the 3x2 bitmap row by row, so the fourth, {10, 20, 30, 255}, is at (0, 1)
  // and the nearly transparent {200, 100, 50, 1} at (1, 1).
  Bitmap bitmap = *Bitmap::CopyFrom(
      ImageInfo(3, 2, PixelFormat::kRgba8888, AlphaType::kUnpremultiplied),
      rgba);
  std::optional<std::vector<uint8_t>> png = PngCodec::Encode(bitmap);
  ASSERT_TRUE(png);
  EXPECT_TRUE(PngCodec::HasSignature(*png));
  std::optional<Bitmap> decoded = PngCodec::Decode(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->format(), kNativePixelFormat);
  EXPECT_EQ(decoded->alpha_type(), AlphaType::kPremultiplied);
  ASSERT_EQ(decoded->width(), 3);
  ASSERT_EQ(decoded->height(), 2);
  // Exact where alpha is 0 or 255; alpha 128 keeps colour within rounding,
  // alpha 1 keeps only its alpha.
  EXPECT_EQ(decoded->GetColor(0, 0), 0xFFFF0000u);
  // This pixel went in as green with alpha 0. Premultiplying by zero wipes the colour, so green
  // cannot come back.
  EXPECT_EQ(decoded->GetColor(1, 0), 0x00000000u);
  EXPECT_EQ(decoded->GetColor(0, 1), 0xFF0A141Eu);
  EXPECT_EQ(decoded->GetColor(2, 1), 0xFF000000u);
  // The mask checks alpha and blue only: blue 255 is stored as 128 at alpha 128 and must read back
  // as 255.
  EXPECT_EQ(decoded->GetColor(2, 0) & 0xFF0000FF, 0x800000FFu);
  EXPECT_EQ(decoded->GetColor(1, 1) >> 24, 1u);

  // Encoding the decoded (premultiplied, BGRA) bitmap gives the same picture.
  std::optional<std::vector<uint8_t>> again = PngCodec::Encode(*decoded);
  ASSERT_TRUE(again);
  std::optional<Bitmap> decoded_again = PngCodec::Decode(*again);
  ASSERT_TRUE(decoded_again);
  // The colours were already rounded by the first decode. Unpremultiplying them for the file and
  // premultiplying again must give the same bitmap, even for the pixel with alpha 1.
  EXPECT_EQ(*decoded_again, *decoded);

  EXPECT_FALSE(PngCodec::Encode(Bitmap()));
}

TEST(PngCodecTest, DecodesEveryColourType) {
  struct Case {
    const char* name;
    std::vector<uint8_t> png;
    // Expected colours as ARGB; grey 200 becomes 0xC8 in all three channels. A pixel with alpha 0
    // reads as 0x00000000 whatever colour the file held, because the decoder premultiplies:
    // palette entry 1 is blue with alpha 0, so both pixels that use it come out as zero.
    std::vector<uint32_t> colors;
  } cases[] = {
      {"grey",
       WriteWithLibpng(2, 1, PNG_FORMAT_GRAY, {0, 200}),
       {0xFF000000, 0xFFC8C8C8}},
      {"grey and alpha",
       WriteWithLibpng(2, 1, PNG_FORMAT_GA, {90, 255, 7, 0}),
       {0xFF5A5A5A, 0x00000000}},
      {"rgb",
       WriteWithLibpng(2, 1, PNG_FORMAT_RGB, {1, 2, 3, 250, 251, 252}),
       {0xFF010203, 0xFFFAFBFC}},
      {"palette with transparency",
       WriteWithLibpng(3, 1, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP,
                       {0, 1, 1}, {255, 0, 0, 255, 0, 0, 255, 0}, 2),
       {0xFFFF0000, 0x00000000, 0x00000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Bitmap> decoded = PngCodec::Decode(c.png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(ColorsOf(*decoded), c.colors);
  }
}

// A PNG made of chunks given here, with correct lengths and CRCs.
std::vector<uint8_t> MakePng(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& [type, data] : chunks) {
    // The length counts the data alone, not the type or the CRC, and is written most significant
    // byte first: 13 becomes 0, 0, 0, 13.
    uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<uint8_t>(length >> shift));
    }
    // The CRC covers the type and the data but not the length, so those two are joined first. An
    // empty chunk such as IEND still gets a CRC, over its four type letters.
    std::vector<uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<uint8_t>(crc >> shift));
    }
  }
  return out;
}

std::vector<uint8_t> Header(uint32_t width,
                            uint32_t height,
                            uint8_t depth,
                            uint8_t color_type,
                            uint8_t interlace = 0) {
  std::vector<uint8_t> data;
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      data.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  // Width and height take eight bytes and these five complete IHDR's 13. The two zeros are the
  // compression and filter methods, the only values PNG defines for them.
  data.insert(data.end(), {depth, color_type, 0, 0, interlace});
  return data;
}

// A PNG of one IHDR and the given filtered rows, compressed with zlib.
std::vector<uint8_t> MakePngFromRows(const std::vector<uint8_t>& header,
                                     const std::vector<uint8_t>& rows) {
  // |size| goes in as the room available, the worst case for this input, and comes out as the
  // compressed length, to which the buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> compressed(size);
  EXPECT_EQ(compress(compressed.data(), &size, rows.data(),
                     static_cast<uLong>(rows.size())),
            Z_OK);
  compressed.resize(size);
  return MakePng({{"IHDR", header}, {"IDAT", compressed}, {"IEND", {}}});
}

TEST(PngCodecTest, DecodesOtherDepthsAndInterlacing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> png;
    // For 1-bit grey the samples are packed from the top bit down, so 0b101 reads white, black,
    // white and the other five bits are padding. In the interlaced case every pass that holds
    // pixels has filter bytes of its own, which is why 10 and 20 each follow a zero.
    std::vector<uint32_t> colors;
  } cases[] = {
      // Each row: the filter byte (0, none), then the samples.
      {"16-bit grey keeps the high bytes",
       MakePngFromRows(Header(2, 1, 16, 0), {0, 0x12, 0x34, 0xAB, 0xCD}),
       {0xFF121212, 0xFFABABAB}},
      {"1-bit grey",
       MakePngFromRows(Header(3, 1, 1, 0), {0, 0b10100000}),
       {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"16-bit rgba",
       MakePngFromRows(Header(1, 1, 16, 6),
                       {0, 0xFF, 0, 0x80, 0, 0x00, 0, 0xFF, 0xFF}),
       {0xFFFF8000}},
      // Adam7 on 2x2: pass 1 holds (0,0), pass 6 (1,0), pass 7 the second
      // row.
      {"interlaced",
       MakePngFromRows(Header(2, 2, 8, 0, 1), {0, 10, 0, 20, 0, 30, 40}),
       {0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E, 0xFF282828}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Bitmap> decoded = PngCodec::Decode(c.png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(ColorsOf(*decoded), c.colors);
  }
}

TEST(PngCodecTest, DamagedAndOversizedFilesAreRefused) {
  const Bitmap bitmap = *Bitmap::Allocate(
      ImageInfo(4, 4, kNativePixelFormat, AlphaType::kPremultiplied));
  const std::vector<uint8_t> good = *PngCodec::Encode(bitmap);
  ASSERT_TRUE(PngCodec::Decode(good));

  // Every truncation fails cleanly.
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(
        PngCodec::Decode(std::span<const uint8_t>(good).first(length)));
  }
  std::vector<uint8_t> bad_crc = good;
  // The signature (8 bytes), chunk length (4), type (4) and IHDR data (13) end at offset 29, so
  // byte 30 is the second byte of IHDR's CRC.
  bad_crc[30] ^= 0xFF;  // inside IHDR's CRC or IDAT
  EXPECT_FALSE(PngCodec::Decode(bad_crc));
  std::vector<uint8_t> bad_signature = good;
  // Refused by HasSignature, before any libpng object is made.
  bad_signature[1] = 'Q';
  EXPECT_FALSE(PngCodec::Decode(bad_signature));

  // The headers are refused at different points. Zero width and the dimension limit fail while
  // libpng reads the header. The 8000x8000 grey image needs 8001 * 8000 = 64,008,000 bytes of
  // filtered rows; divided by 1032 that is 62,023, far more than the 65 bytes of the file.
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
  } oversized[] = {
      {"wider than the dimension limit",
       Header(kMaxBitmapDimension + 1, 1, 8, 6)},
      {"more bytes than the size limit", Header(20000, 20000, 8, 6)},
      // Allowed by the limits, but a few bytes of data cannot inflate to
      // 8000 rows of 8000 pixels: refused before the pixels are allocated.
      {"more rows than the data can hold", Header(8000, 8000, 8, 0)},
      {"zero width", Header(0, 5, 8, 6)},
  };
  // The same short data goes into each case, so the cases differ only in their header.
  const std::vector<uint8_t> tiny_idat = {0x78, 0x9C, 0x03, 0x00,
                                          0x00, 0x00, 0x00, 0x01};
  for (const Case& c : oversized) {
    SCOPED_TRACE(c.name);
    // MakePng writes correct lengths and CRCs, so a refusal here cannot come from a checksum
    // mismatch.
    EXPECT_FALSE(PngCodec::Decode(
        MakePng({{"IHDR", c.header}, {"IDAT", tiny_idat}, {"IEND", {}}})));
  }
}

}  // namespace
}  // namespace engine
