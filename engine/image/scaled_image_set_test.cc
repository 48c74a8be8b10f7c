// Tests of image sets: best-scale lookup, shared storage and refused input,
// and the engine image's views of them.
#include "engine/image/scaled_image_set.h"

#include <cmath>
#include <limits>

#include "engine/image/engine_image.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks image sets through their public calls, and the engine image built on them. The helper
// makes a bitmap of a given pixel size, and the tests use that size as a mark to tell which
// representation a lookup returned. Several tests change a set through one copy and read it
// through another, so the order of their steps matters.
Bitmap MakeBitmap(int width, int height) {
  return *Bitmap::Allocate(
      ImageInfo(width, height, kNativePixelFormat, AlphaType::kPremultiplied));
}

TEST(ScaledImageSetTest, GetRepresentationPicksTheBestScale) {
  ScaledImageSet set;
  EXPECT_EQ(set.GetRepresentation(1), nullptr);
  // Added out of order, so the ascending list expected below shows that the set does the sorting.
  ASSERT_TRUE(set.AddRepresentation(MakeBitmap(20, 20), 2));
  ASSERT_TRUE(set.AddRepresentation(MakeBitmap(10, 10), 1));
  ASSERT_TRUE(set.AddRepresentation(MakeBitmap(30, 30), 3));
  EXPECT_EQ(set.GetScales(), (std::vector<float>{1, 2, 3}));
  struct Case {
    float requested;
    float chosen;
  } cases[] = {
      {1, 1},
      {2, 2},
      {3, 3},
      {1.5f, 2},  // the next larger one
      {0.5f, 1},
      {2.01f, 3},
      {4, 3},  // nothing larger: the largest
      {std::numeric_limits<float>::infinity(), 3},
      {std::nanf(""), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    const ScaledImageRep* rep = set.GetRepresentation(c.requested);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->scale(), c.chosen);
    // Each bitmap is ten pixels wide per unit of scale, so this shows that the bitmap stayed with
    // its own scale.
    EXPECT_EQ(rep->pixel_width(), static_cast<int>(c.chosen * 10));
  }
  EXPECT_TRUE(set.HasRepresentation(2));
  // The lookup serves 1.5 with the 2x bitmap, but only an exact scale counts as present.
  EXPECT_FALSE(set.HasRepresentation(1.5f));
}

TEST(ScaledImageSetTest, OneRepresentationPerScaleAndBadInputRefused) {
  ScaledImageSet set;
  ASSERT_TRUE(set.AddRepresentation(MakeBitmap(10, 10), 1));
  ASSERT_TRUE(set.AddRepresentation(MakeBitmap(12, 12), 1));
  ASSERT_EQ(set.size(), 1u);
  // A width of 12, not 10, shows that the second bitmap replaced the first.
  EXPECT_EQ(set.GetRepresentation(1)->pixel_width(), 12);

  for (float scale :
       {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(scale);
    EXPECT_FALSE(set.AddRepresentation(MakeBitmap(1, 1), scale));
  }
  // The scale is valid here, so the refusal comes from the null bitmap alone.
  EXPECT_FALSE(set.AddRepresentation(Bitmap(), 2));
  EXPECT_EQ(set.size(), 1u);
}

TEST(ScaledImageSetTest, CopiesShareRepresentations) {
  ScaledImageSet original;
  ScaledImageSet copy = original;
  EXPECT_TRUE(copy.SharesStorageWith(original));
  ASSERT_TRUE(copy.AddRepresentation(MakeBitmap(2, 2), 2));
  EXPECT_EQ(original.GetScales(), std::vector<float>{2});

  EngineImage image(original);
  EXPECT_TRUE(image.image_set().SharesStorageWith(copy));
  EXPECT_FALSE(ScaledImageSet().SharesStorageWith(original));

  // A moved-from set reads as empty and is usable again.
  ScaledImageSet moved = std::move(copy);
  EXPECT_TRUE(copy.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(copy.AddRepresentation(MakeBitmap(1, 1), 1));
  // The add through |copy| went to new storage, so |moved| still holds just the 2x bitmap.
  EXPECT_EQ(moved.size(), 1u);
}

TEST(EngineImageTest, SizeAndBitmapComeFromTheBaseScale) {
  EngineImage empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.AsBitmap().IsNull());
  EXPECT_EQ(empty.width(), 0);
  EXPECT_TRUE(EngineImage::FromBitmap(Bitmap()).IsEmpty());

  // Only a 2x representation: the size is its pixel size halved.
  ScaledImageSet set;
  set.AddRepresentation(MakeBitmap(21, 8), 2);
  EngineImage image(set);
  // 21 pixels at 2x are 10.5, and the expected width is 10: the fraction is dropped.
  EXPECT_EQ(image.width(), 10);
  EXPECT_EQ(image.height(), 4);
  EXPECT_EQ(image.AsBitmap().width(), 21);
  // |image| shares storage with |set|, so it sees this 1x bitmap, and its size now comes from 11 x
  // 5 pixels.
  set.AddRepresentation(MakeBitmap(11, 5), 1);
  EXPECT_EQ(image.width(), 11);
  EXPECT_EQ(image.AsBitmap().width(), 11);

  EngineImage single = EngineImage::FromBitmap(MakeBitmap(3, 4));
  EXPECT_EQ(single.image_set().GetScales(), std::vector<float>{1});
}

}  // namespace
}  // namespace engine
