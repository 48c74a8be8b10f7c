// Tests of resampling: exact averages, interpolation, alpha handling and
// refused sizes.
#include "engine/image/bitmap_resizer.h"

#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// A bitmap of ARGB colours given row by row, stored premultiplied BGRA.
Bitmap FromColors(int width, int height, const std::vector<uint32_t>& colors) {
  std::vector<uint8_t> bytes;
  for (uint32_t color : colors) {
    bytes.push_back(static_cast<uint8_t>(color));
    bytes.push_back(static_cast<uint8_t>(color >> 8));
    bytes.push_back(static_cast<uint8_t>(color >> 16));
    bytes.push_back(static_cast<uint8_t>(color >> 24));
  }
  Bitmap unpremultiplied =
      *Bitmap::CopyFrom(ImageInfo(width, height, PixelFormat::kBgra8888,
                                  AlphaType::kUnpremultiplied),
                        bytes);
  return unpremultiplied.ConvertTo(PixelFormat::kBgra8888,
                                   AlphaType::kPremultiplied);
}

std::vector<uint32_t> ColorsOf(const Bitmap& bitmap) {
  std::vector<uint32_t> colors;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      colors.push_back(bitmap.GetColor(x, y));
    }
  }
  return colors;
}

TEST(BitmapResizerTest, BoxAveragesTheCoveredPixels) {
  Bitmap source = FromColors(4, 2,
                             {0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000,
                              0xFF0000FF, 0xFF000000, 0xFF00FF00, 0xFF00FF00});
  std::optional<Bitmap> half =
      BitmapResizer::Resize(source, 2, 1, ResizeMethod::kBox);
  ASSERT_TRUE(half);
  EXPECT_EQ(ColorsOf(*half), (std::vector<uint32_t>{0xFF000080, 0xFF808000}));

  // A 3-to-2 shrink splits the middle pixel between both targets.
  Bitmap row = FromColors(3, 1, {0xFF000000, 0xFF0000FF, 0xFF0000FF});
  std::optional<Bitmap> shrunk =
      BitmapResizer::Resize(row, 2, 1, ResizeMethod::kBox);
  ASSERT_TRUE(shrunk);
  // Left: 1 part black, 0.5 part blue -> 255 / 3; right: all blue.
  EXPECT_EQ(ColorsOf(*shrunk), (std::vector<uint32_t>{0xFF000055, 0xFF0000FF}));
}

TEST(BitmapResizerTest, BilinearInterpolatesBetweenCentres) {
  Bitmap source = FromColors(2, 1, {0xFF000000, 0xFF0000FF});
  std::optional<Bitmap> wide =
      BitmapResizer::Resize(source, 4, 1, ResizeMethod::kBilinear);
  ASSERT_TRUE(wide);
  // Target centres fall at -0.25, 0.25, 0.75, 1.25 in source pixels.
  EXPECT_EQ(ColorsOf(*wide), (std::vector<uint32_t>{0xFF000000, 0xFF000040,
                                                    0xFF0000BF, 0xFF0000FF}));
  std::optional<Bitmap> same =
      BitmapResizer::Resize(source, 2, 1, ResizeMethod::kBilinear);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, source);
}

TEST(BitmapResizerTest, TransparentPixelsLendNoColour) {
  // Opaque red beside fully transparent "green": the blend is half-transparent
  // pure red, whatever colour the transparent pixel's bytes held.
  for (ResizeMethod method : {ResizeMethod::kBox, ResizeMethod::kBilinear}) {
    Bitmap source = FromColors(2, 1, {0xFFFF0000, 0x0000FF00});
    std::optional<Bitmap> one = BitmapResizer::Resize(source, 1, 1, method);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->GetColor(0, 0), 0x80FF0000u);
    EXPECT_EQ(one->alpha_type(), AlphaType::kPremultiplied);

    // Unpremultiplied input comes back unpremultiplied, blended the same way.
    Bitmap unpremultiplied =
        source.ConvertTo(PixelFormat::kRgba8888, AlphaType::kUnpremultiplied);
    std::optional<Bitmap> other =
        BitmapResizer::Resize(unpremultiplied, 1, 1, method);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->alpha_type(), AlphaType::kUnpremultiplied);
    EXPECT_EQ(other->format(), PixelFormat::kRgba8888);
    EXPECT_EQ(other->GetColor(0, 0), 0x80FF0000u);
  }
}

TEST(BitmapResizerTest, RefusedTargetsAndNullSources) {
  Bitmap source = FromColors(1, 1, {0xFFFFFFFF});
  for (auto [width, height] : std::vector<std::pair<int, int>>{
           {0, 1},
           {1, 0},
           {-3, 4},
           {kMaxBitmapDimension + 1, 1},
           {kMaxBitmapDimension, kMaxBitmapDimension}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    EXPECT_FALSE(
        BitmapResizer::Resize(source, width, height, ResizeMethod::kBox));
  }
  EXPECT_FALSE(BitmapResizer::Resize(Bitmap(), 2, 2, ResizeMethod::kBilinear));
  // Extreme ratios work in both directions.
  std::optional<Bitmap> tall =
      BitmapResizer::Resize(source, 1, 5000, ResizeMethod::kBilinear);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->GetColor(0, 4999), 0xFFFFFFFFu);
  std::optional<Bitmap> back =
      BitmapResizer::Resize(*tall, 1, 1, ResizeMethod::kBox);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetColor(0, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Lanczos-3: flat colour stays flat in both directions, and at a hard edge
// between opaque colour and transparency no premultiplied colour exceeds its
// alpha, however far the lobes ring.
TEST(BitmapResizerTest, LanczosKeepsFlatColourAndValidPremultipliedPixels) {
  const int sizes[][4] = {{5, 3, 13, 7}, {13, 7, 4, 2}, {8, 8, 1, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " to "
                                    << size[2] << "x" << size[3]);
    Bitmap flat =
        FromColors(size[0], size[1],
                   std::vector<uint32_t>(static_cast<size_t>(size[0] * size[1]),
                                         0xFF336699));
    std::optional<Bitmap> resized =
        BitmapResizer::Resize(flat, size[2], size[3], ResizeMethod::kLanczos3);
    ASSERT_TRUE(resized);
    for (uint32_t color : ColorsOf(*resized))
      EXPECT_EQ(color, 0xFF336699u);
  }
  std::vector<uint32_t> edge;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x)
      edge.push_back(x < 4 ? 0xFFFFFFFF : 0x00000000);
  }
  std::optional<Bitmap> resized = BitmapResizer::Resize(
      FromColors(8, 4, edge), 21, 4, ResizeMethod::kLanczos3);
  ASSERT_TRUE(resized);
  for (int y = 0; y < resized->height(); ++y) {
    const uint8_t* row = resized->GetRow(y);
    for (int x = 0; x < resized->width(); ++x) {
      const uint8_t* pixel = row + x * 4;
      EXPECT_LE(pixel[0], pixel[3]);
      EXPECT_LE(pixel[1], pixel[3]);
      EXPECT_LE(pixel[2], pixel[3]);
    }
  }
  // The edge stays where it was: opaque on the left, clear on the right.
  EXPECT_EQ(resized->GetColor(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(resized->GetColor(20, 0) >> 24, 0u);
}

}  // namespace
}  // namespace engine
