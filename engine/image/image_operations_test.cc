// Decoding by format (icon files included), crops, resizes and data: URLs.
#include "engine/image/image_operations.h"

#include <string>
#include <vector>

#include "engine/base/base64.h"
#include "engine/image/ico_codec.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// A bitmap whose pixel (x, y) is opaque 0xFF0000xy (blue = x, green = y), so
// a crop's origin shows in its colours.
Bitmap Numbered(int width, int height) {
  Bitmap bitmap = *Bitmap::Allocate(
      ImageInfo(width, height, kNativePixelFormat, AlphaType::kPremultiplied));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.GetMutableRow(y);
    for (int x = 0; x < width; ++x) {
      // Bytes are in native BGRA order, so blue comes first. The casts wrap at 256, so coordinates
      // stay distinct only in bitmaps up to 256 pixels a side.
      row[x * 4] = static_cast<uint8_t>(x);
      row[x * 4 + 1] = static_cast<uint8_t>(y);
      row[x * 4 + 2] = 0;
      row[x * 4 + 3] = 255;
    }
  }
  return bitmap;
}

// Low byte first, the order in which IcoCodec reads its fields.
void AppendU16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>* out, uint32_t value) {
  // The low half goes first, so 0x12345678 is stored as 78 56 34 12.
  AppendU16(out, static_cast<uint16_t>(value));
  AppendU16(out, static_cast<uint16_t>(value >> 16));
}

// An icon file of the given pictures (each already in its stored form).
std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& pictures,
                              const std::vector<int>& widths) {
  std::vector<uint8_t> file;
  AppendU16(&file, 0);
  AppendU16(&file, 1);
  AppendU16(&file, static_cast<uint16_t>(pictures.size()));
  // Pictures start right after the directory: with four of them, at 6 + 16 * 4 = 70.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    // The width and height bytes fill out the entry, but DecodeAll does not read them; sizes come
    // from the pictures themselves. The same holds for the bit count of 32 below.
    file.push_back(static_cast<uint8_t>(widths[i]));
    file.push_back(static_cast<uint8_t>(widths[i]));
    file.push_back(0);
    file.push_back(0);
    AppendU16(&file, 1);
    AppendU16(&file, 32);
    AppendU32(&file, static_cast<uint32_t>(pictures[i].size()));
    AppendU32(&file, offset);
    offset += static_cast<uint32_t>(pictures[i].size());
  }
  for (const auto& picture : pictures)
    file.insert(file.end(), picture.begin(), picture.end());
  return file;
}

// A bitmap picture: info header, palette, colour rows bottom-up and the mask,
// from top-down rows given as they are stored (already packed to 4 bytes).
std::vector<uint8_t> Dib(int width,
                         int height,
                         int bits,
                         const std::vector<uint32_t>& palette,
                         const std::vector<std::vector<uint8_t>>& rows,
                         const std::vector<std::vector<uint8_t>>& mask_rows) {
  std::vector<uint8_t> dib;
  AppendU32(&dib, 40);
  AppendU32(&dib, static_cast<uint32_t>(width));
  // The stored height counts colour rows and mask rows together, so a picture of 2 rows says 4.
  AppendU32(&dib, static_cast<uint32_t>(height * 2));
  AppendU16(&dib, 1);
  AppendU16(&dib, static_cast<uint16_t>(bits));
  // Six 4-byte fields complete the 40-byte header, starting at offset 16. Field 0 is the
  // compression, left at 0, and field 4 lands at offset 32, where DecodeDib reads the palette
  // size.
  for (int i = 0; i < 6; ++i)
    AppendU32(&dib, i == 4 ? static_cast<uint32_t>(palette.size()) : 0);
  // Little-endian storage puts blue first, then green, red and an unused byte, as DecodeDib
  // expects of a palette entry.
  for (uint32_t colour : palette)
    AppendU32(&dib, colour);
  // Walks the rows backwards, since the file keeps the bottom row first.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    dib.insert(dib.end(), it->begin(), it->end());
  for (auto it = mask_rows.rbegin(); it != mask_rows.rend(); ++it)
    dib.insert(dib.end(), it->begin(), it->end());
  return dib;
}

// Puts four kinds of picture into one file, so the test also covers the offsets between entries
// and the order of the results.
TEST(ImageOperationsTest, IconFilesDecodeEachPictureKind) {
  // 2x2, 32 bits: alpha in the pixels (BGRA rows, top row first).
  std::vector<uint8_t> argb =
      Dib(2, 2, 32, {},
          {{0, 0, 255, 255, 0, 255, 0, 128}, {255, 0, 0, 255, 0, 0, 0, 0}},
          {{0, 0, 0, 0}, {0, 0, 0, 0}});
  // 3x1, 24 bits, the middle pixel masked out.
  std::vector<uint8_t> rgb =
      Dib(3, 1, 24, {}, {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}},
          {{0x40, 0, 0, 0}});
  // 4x1, 1 bit: palette black and white, pixels 1 0 0 1.
  std::vector<uint8_t> mono =
      Dib(4, 1, 1, {0x000000, 0xFFFFFF}, {{0x90, 0, 0, 0}}, {{0, 0, 0, 0}});
  std::vector<uint8_t> png = *PngCodec::Encode(Numbered(5, 5));

  std::vector<Bitmap> pictures =
      IcoCodec::DecodeAll(IconFile({argb, rgb, mono, png}, {2, 3, 4, 5}));
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[0].GetColor(0, 0), 0xFFFF0000u);
  EXPECT_EQ(pictures[0].GetColor(1, 0) >> 24, 128u);
  // Blue is the first pixel of the second row given, so finding it at y = 1 shows that the
  // bottom-up order was undone.
  EXPECT_EQ(pictures[0].GetColor(0, 1), 0xFF0000FFu);
  // The mask bit here is 0, which would mean opaque. The pixel stays transparent because other
  // pixels have alpha, so the mask is ignored.
  EXPECT_EQ(pictures[0].GetColor(1, 1) >> 24, 0u);
  EXPECT_EQ(pictures[1].GetColor(0, 0), 0xFFFF0000u);
  // The mask byte 0x40 is 0100 0000 in binary, which hides x = 1 alone.
  EXPECT_EQ(pictures[1].GetColor(1, 0) >> 24, 0u);
  EXPECT_EQ(pictures[1].GetColor(2, 0), 0xFF0000FFu);
  // The colour byte 0x90 is 1001 0000, so pixels 0 and 3 take palette entry 1, white, and the two
  // between them entry 0, black.
  EXPECT_EQ(pictures[2].GetColor(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pictures[2].GetColor(1, 0), 0xFF000000u);
  EXPECT_EQ(pictures[2].GetColor(3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pictures[3].width(), 5);

  std::vector<uint8_t> file = IconFile({argb, png}, {2, 5});
  EXPECT_EQ(IcoCodec::Decode(file)->width(), 5);  // the largest
  // Both pictures are at least 2 wide, so the narrower wins. For 3 only the 5-wide one qualifies,
  // and for 256 none does, which falls back to the largest.
  EXPECT_EQ(IcoCodec::DecodeForSize(file, 2)->width(), 2);
  EXPECT_EQ(IcoCodec::DecodeForSize(file, 3)->width(), 5);
  EXPECT_EQ(IcoCodec::DecodeForSize(file, 256)->width(), 5);
  EXPECT_EQ(DecodeImage(file)->width(), 5);
}

TEST(ImageOperationsTest, BrokenIconFilesDecodeNothing) {
  // The file is 70 bytes long: 22 of header and directory, then a 48-byte picture of 40 header
  // bytes, one 4-byte colour row and one 4-byte mask row.
  std::vector<uint8_t> good =
      IconFile({Dib(1, 1, 24, {}, {{1, 2, 3, 0}}, {{0, 0, 0, 0}})}, {1});
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {0, 0, 1, 0},                                        // short header
      {0, 0, 1, 0, 0, 0},                                  // no entries
      {0, 0, 2, 0, 1, 0},                                  // a cursor file
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // cut short
  };
  // An entry pointing past the end of the file.
  std::vector<uint8_t> far = good;
  // The directory entry starts at 6 and its offset field at 6 + 12 = 18. The offset becomes
  // 0xFFFFFF, far beyond 70 bytes.
  far[18] = 0xFF;
  far[19] = 0xFF;
  far[20] = 0xFF;
  cases.push_back(far);
  // A picture that claims a huge size.
  std::vector<uint8_t> huge = good;
  // The picture starts at 22 and its width field 4 bytes later. A width of 0xFFFFFF exceeds
  // kMaxBitmapDimension, so it is refused before any allocation.
  huge[22 + 4] = 0xFF;
  huge[22 + 5] = 0xFF;
  huge[22 + 6] = 0xFF;
  cases.push_back(huge);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(IcoCodec::DecodeAll(cases[i]).empty());
    EXPECT_FALSE(IcoCodec::Decode(cases[i]));
  }
  // The unchanged file decodes, so the failures of the cases derived from it come from their
  // edits.
  EXPECT_EQ(IcoCodec::DecodeAll(good).size(), 1u);
}

TEST(ImageOperationsTest, DecodeImageTakesEachFormat) {
  Bitmap bitmap = Numbered(3, 2);
  // PNG is lossless and Numbered is already native and premultiplied, so the bitmaps can be
  // compared whole. JPEG is lossy, so only its width is checked.
  EXPECT_EQ(DecodeImage(*PngCodec::Encode(bitmap)), bitmap);
  std::optional<Bitmap> jpeg = DecodeImage(*JpegCodec::Encode(bitmap, 90));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width(), 3);
  // These bytes match no signature and end at the JPEG codec's marker test, as does the empty
  // input.
  EXPECT_FALSE(DecodeImage(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(DecodeImage({}));
}

TEST(ImageOperationsTest, CropsCopyOnlyTheirOwnPixels) {
  Bitmap bitmap = Numbered(10, 8);
  std::optional<Bitmap> crop = CropBitmap(bitmap, Rect(3, 2, 4, 5));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->width(), 4);
  EXPECT_EQ(crop->height(), 5);
  // The crop has packed rows of its own, 4 pixels * 4 bytes, and not the 40-byte rows of the
  // source; five rows make 80 bytes.
  EXPECT_EQ(crop->row_bytes(), 16u);
  EXPECT_EQ(crop->byte_size(), 80u);
  // The first pixel is the crop's own (3, 2), not the image's (0, 0).
  EXPECT_EQ(crop->GetColor(0, 0), 0xFF000203u);
  // The crop's (3, 4) is the source's (3 + 3, 2 + 4) = (6, 6).
  EXPECT_EQ(crop->GetColor(3, 4), 0xFF000606u);

  struct Case {
    Rect rect;
    int width;  // 0: nothing
    int height;
  };
  // clang-format off
  const Case cases[] = {
      {Rect(8, 6, 10, 10), 2, 2},      // clipped to the image
      {Rect(-5, -5, 7, 7), 2, 2},
      {Rect(10, 0, 3, 3), 0, 0},       // beside the image
      {Rect(0, 0, 0, 5), 0, 0},
      {Rect(INT_MAX - 1, 0, INT_MAX, 5), 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.x() << "," << c.rect.y());
    std::optional<Bitmap> result = CropBitmap(bitmap, c.rect);
    EXPECT_EQ(result.has_value(), c.width > 0);
    if (result) {
      EXPECT_EQ(result->width(), c.width);
      EXPECT_EQ(result->height(), c.height);
    }
  }

  // Each representation is cropped at its own scale.
  ScaledImageSet image;
  image.AddRepresentation(Numbered(10, 8), 1.0f);
  image.AddRepresentation(Numbered(20, 16), 2.0f);
  ScaledImageSet cropped = CropImage(image, Rect(1, 1, 3, 2));
  ASSERT_EQ(cropped.size(), 2u);
  // At scale 1 the columns 1 to 3 remain. At scale 2 the edges 1 and 4 become 2 and 8, so the crop
  // is 6 wide and its first pixel is the source's (2, 2).
  EXPECT_EQ(cropped.GetRepresentation(1.0f)->bitmap().width(), 3);
  EXPECT_EQ(cropped.GetRepresentation(2.0f)->bitmap().width(), 6);
  EXPECT_EQ(cropped.GetRepresentation(2.0f)->bitmap().GetColor(0, 0),
            0xFF000202u);
  EXPECT_TRUE(CropImage(image, Rect(50, 50, 3, 3)).IsEmpty());
  // Doubling INT_MAX leaves the int range, so this exercises the clamping of scaled edges.
  EXPECT_TRUE(CropImage(image, Rect(INT_MAX, INT_MAX, INT_MAX, 1)).IsEmpty());
}

TEST(ImageOperationsTest, ResizesScaleEachRepresentation) {
  ScaledImageSet image;
  image.AddRepresentation(Numbered(10, 8), 1.0f);
  // The same 10x8 picture at scale 1.5, chosen so that the target sizes below fall on halves.
  image.AddRepresentation(Numbered(15, 12), 1.5f);
  ScaledImageSet resized =
      ResizeImage(image, ResizeMethod::kLanczos3, Size(5, 3));
  ASSERT_EQ(resized.size(), 2u);
  EXPECT_EQ(resized.GetRepresentation(1.0f)->bitmap().width(), 5);
  EXPECT_EQ(resized.GetRepresentation(1.5f)->bitmap().width(), 8);   // 7.5
  // std::round takes halves away from zero, so 4.5 gives 5; rounding halves to even would give 4.
  EXPECT_EQ(resized.GetRepresentation(1.5f)->bitmap().height(), 5);  // 4.5
  // Sizes no bitmap may have leave the representation out.
  EXPECT_TRUE(ResizeImage(image, ResizeMethod::kBox, Size(0, 3)).IsEmpty());
  // At scale 1.5 the target does not even fit an int; it has to be rejected while still a double.
  EXPECT_TRUE(
      ResizeImage(image, ResizeMethod::kBox, Size(INT_MAX, INT_MAX)).IsEmpty());
  EXPECT_TRUE(
      ResizeImage(ScaledImageSet(), ResizeMethod::kBox, Size(5, 5)).IsEmpty());
}

TEST(ImageOperationsTest, DataUrlsCarryThePng) {
  Bitmap bitmap = Numbered(4, 3);
  const std::string url = BitmapToDataUrl(bitmap);
  const std::string prefix = "data:image/png;base64,";
  // Asserted, not just expected, because the payload below is cut off at the prefix's length.
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  std::optional<std::vector<uint8_t>> png =
      Base64Decode(url.substr(prefix.size()));
  ASSERT_TRUE(png);
  EXPECT_EQ(PngCodec::Decode(*png), bitmap);
  EXPECT_EQ(BitmapToDataUrl(Bitmap()), prefix);
}

}  // namespace
}  // namespace engine
