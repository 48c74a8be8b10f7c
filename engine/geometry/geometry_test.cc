// Geometry records: clamping of negative sizes, edges that never overflow, the
// insets' saturated sums and the float-to-integer conversions.
#include <cmath>
#include <limits>

#include "engine/geometry/geometry_conversions.h"
#include "engine/geometry/insets.h"
#include "engine/geometry/point.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/rect_f.h"
#include "engine/geometry/size.h"
#include "engine/geometry/size_f.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the geometry types where plain int arithmetic would overflow or a float has no integer
// counterpart. The first tests cover the integer records, whose sizes and insets give way so that
// the far edge or the sum still fits in an int; the last two cover the conversions from float,
// which saturate at these limits and turn NaN into 0. Expected values are worked out by hand from
// the edges.
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(GeometryTest, SizesAreNeverNegative) {
  EXPECT_EQ(Size(-5, 10), Size(0, 10));
  Size size(3, 4);
  size.set_height(-1);
  EXPECT_EQ(size, Size(3, 0));
  EXPECT_TRUE(size.IsEmpty());
  // The product is close to 2^62, so the expected side has to be widened before it multiplies.
  EXPECT_EQ(Size(kMax, kMax).Area64(), static_cast<int64_t>(kMax) * kMax);

  EXPECT_EQ(SizeF(-1.5f, kNaN), SizeF(0, 0));
  SizeF scaled(2, 3);
  scaled.Scale(-1);
  EXPECT_TRUE(scaled.IsEmpty());
}

TEST(GeometryTest, RectEdgesStayInRange) {
  // The right edge would be kMax + 90, so the width is cut from 100 to 10 and the origin stays
  // put.
  Rect rect(kMax - 10, -20, 100, 5);
  EXPECT_EQ(rect.width(), 10);
  EXPECT_EQ(rect.right(), kMax);
  EXPECT_EQ(rect.bottom(), -15);
  EXPECT_EQ(Rect(1, 2, -3, 4), Rect(1, 2, 0, 4));

  // Both coordinates saturate; with x at kMax there is no room left for any width.
  rect.Offset(kMax, kMin);
  EXPECT_EQ(rect.origin(), Point(kMax, kMin));
  EXPECT_EQ(rect.right(), kMax);
  EXPECT_EQ(rect.width(), 0);

  // The union reaches from kMin to kMax, a span of 2^32 - 1. The left edge is kept and the width
  // stops at kMax, which puts the right edge at -1.
  Rect whole(kMin, kMin, kMax, kMax);
  whole.Union(Rect(0, 0, kMax, kMax));
  EXPECT_EQ(whole.x(), kMin);
  EXPECT_EQ(whole.right(), kMin + kMax);
}

TEST(GeometryTest, RectContainsIntersectsAndUnites) {
  Rect rect(10, 10, 20, 20);
  EXPECT_TRUE(rect.Contains(Point(10, 10)));
  // Right and bottom edges are exclusive: 10 + 20 = 30 is already outside.
  EXPECT_FALSE(rect.Contains(Point(30, 10)));
  EXPECT_TRUE(rect.Contains(Rect(15, 15, 15, 15)));
  EXPECT_FALSE(rect.Contains(Rect(15, 15, 16, 15)));

  EXPECT_FALSE(rect.Intersects(Rect(30, 10, 5, 5)));  // Touching edges only.
  Rect common = rect;
  common.Intersect(Rect(25, 0, 100, 15));
  EXPECT_EQ(common, Rect(25, 10, 5, 5));
  // No overlap resets the origin too, not just the size.
  common.Intersect(Rect(0, 0, 1, 1));
  EXPECT_EQ(common, Rect());

  Rect united = rect;
  united.Union(Rect(0, 0, 0, 0));  // An empty rectangle adds nothing.
  EXPECT_EQ(united, rect);
  // Edges become -5..30 and 10..41, hence 35 by 31; the centre halves those in integers, -5 + 17
  // and 10 + 15.
  united.Union(Rect(-5, 40, 1, 1));
  EXPECT_EQ(united, Rect(-5, 10, 35, 31));
  EXPECT_EQ(united.CenterPoint(), Point(12, 25));
}

TEST(GeometryTest, InsetsKeepTheirSumsInRange) {
  // The order is top, left, bottom, right. kMax + 5 does not fit, so the bottom gives way and the
  // top is kept.
  Insets insets(kMax, 1, 5, 2);
  EXPECT_EQ(insets.bottom(), 0);
  EXPECT_EQ(insets.height(), kMax);
  insets.set_left(kMin);
  // kMin - 7 would underflow, so the right side becomes 0.
  insets.set_right(-7);
  EXPECT_EQ(insets.right(), 0);
  EXPECT_EQ(insets.width(), kMin);

  Rect rect(0, 0, 10, 10);
  rect.Inset(Insets(2, 3, 4, 5));
  EXPECT_EQ(rect, Rect(3, 2, 2, 4));
  rect.Inset(Insets(10));  // Crossing sides leave an empty rectangle.
  EXPECT_TRUE(rect.IsEmpty());
  Rect grown(0, 0, 10, 10);
  grown.Inset(Insets(-1));
  EXPECT_EQ(grown, Rect(-1, -1, 12, 12));
}

TEST(GeometryTest, FloatToIntegerConversionsSaturate) {
  struct Case {
    float value;
    int floored;
    int ceiled;
    int rounded;
  } cases[] = {
      {1.5f, 1, 2, 2},          {-1.5f, -2, -1, -2},
      {0.0f, 0, 0, 0},          {kNaN, 0, 0, 0},
      {kInf, kMax, kMax, kMax}, {-kInf, kMin, kMin, kMin},
      {3e9f, kMax, kMax, kMax}, {-3e9f, kMin, kMin, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToFlooredInt(c.value), c.floored);
    EXPECT_EQ(ToCeiledInt(c.value), c.ceiled);
    EXPECT_EQ(ToRoundedInt(c.value), c.rounded);
  }
  // 2.5 tells rounding away from zero (3) from rounding to even (2).
  EXPECT_EQ(ToRoundedPoint(PointF(2.5f, kNaN)), Point(3, 0));
  EXPECT_EQ(ToCeiledSize(SizeF(0.1f, 1e20f)), Size(1, kMax));
}

TEST(GeometryTest, FloatRectsToIntegerRects) {
  RectF rect(0.5f, 1.25f, 2.0f, 2.5f);  // Edges 0.5..2.5 and 1.25..3.75.
  EXPECT_EQ(ToEnclosingRect(rect), Rect(0, 1, 3, 3));
  EXPECT_EQ(ToEnclosedRect(rect), Rect(1, 2, 1, 1));
  EXPECT_EQ(ToNearestRect(rect), Rect(1, 1, 2, 3));
  // The edges 0.2..0.7 round inward to 1 and 0; the far edge is pulled back to 1, leaving size 0.
  EXPECT_EQ(ToEnclosedRect(RectF(0.2f, 0.2f, 0.5f, 0.5f)), Rect(1, 1, 0, 0));
  // The x edges saturate at both ends and their distance is clamped to kMax; a NaN y makes both
  // vertical edges 0, so the height of 5 is lost.
  EXPECT_EQ(ToEnclosingRect(RectF(-1e20f, kNaN, 1e30f, 5)),
            Rect(kMin, 0, kMax, 0));
}

}  // namespace
}  // namespace engine
