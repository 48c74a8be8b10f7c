// Time types: saturation at the infinities, unit conversions and the engine
// epoch.
#include "engine/base/time.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace engine {
namespace {

// Max and Min stand for the infinities when a result overflows, yet they are also the plain ends
// of the range: Max less one microsecond is finite again. -Max is Min plus one because a signed
// 64-bit range holds one more negative value than positive, and for the same reason -Min has no
// exact answer and clamps to Max.
TEST(TimeDeltaTest, ArithmeticSaturatesAtInfinities) {
  const TimeDelta one = TimeDelta::FromMicroseconds(1);
  struct Case {
    TimeDelta got;
    TimeDelta want;
  } cases[] = {
      {TimeDelta::Max() + one, TimeDelta::Max()},
      {TimeDelta::Max() - one, TimeDelta::Max() - one},
      {TimeDelta::Min() - one, TimeDelta::Min()},
      {TimeDelta::Max() + TimeDelta::Max(), TimeDelta::Max()},
      {TimeDelta::Min() + TimeDelta::Min(), TimeDelta::Min()},
      {-TimeDelta::Min(), TimeDelta::Max()},
      {-TimeDelta::Max(), TimeDelta::Min() + one},
      {TimeDelta::FromDays(INT64_MAX), TimeDelta::Max()},
      {TimeDelta::FromSeconds(INT64_MIN / 2), TimeDelta::Min()},
      {TimeDelta::FromSeconds(3) * INT64_MAX, TimeDelta::Max()},
      {TimeDelta::FromSeconds(-3) * INT64_MAX, TimeDelta::Min()},
      {TimeDelta::FromSeconds(6) / 4, TimeDelta::FromMilliseconds(1500)},
      {TimeDelta::FromSeconds(1) / 0, TimeDelta::Max()},
      {TimeDelta::FromSeconds(-1) / 0, TimeDelta::Min()},
      {TimeDelta::Min() / -1, TimeDelta::Max()},
      {TimeDelta::FromSecondsD(std::numeric_limits<double>::infinity()),
       TimeDelta::Max()},
      {TimeDelta::FromSecondsD(-1e300), TimeDelta::Min()},
      {TimeDelta::FromSecondsD(std::nan("")), TimeDelta()},
      {TimeDelta::FromMillisecondsD(1.5), TimeDelta::FromMicroseconds(1500)},
      {TimeDelta::FromNanoseconds(1999), TimeDelta::FromMicroseconds(1)},
  };
  // Rows have no names, so a failure reports the zero-based index into the table.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

TEST(TimeDeltaTest, ConversionsRoundAndKeepInfinities) {
  // 2500 us is 2.5 ms: the plain conversion drops the fraction and gives 2, rounding up gives 3.
  // Rounding up moves towards positive infinity, so -2.5 ms becomes -2, not -3.
  TimeDelta d = TimeDelta::FromMicroseconds(2500);
  EXPECT_EQ(d.InMilliseconds(), 2);
  EXPECT_EQ(d.InMillisecondsRoundedUp(), 3);
  EXPECT_EQ(TimeDelta::FromMicroseconds(-2500).InMillisecondsRoundedUp(), -2);
  EXPECT_DOUBLE_EQ(d.InMillisecondsF(), 2.5);
  EXPECT_EQ(TimeDelta::FromHours(49).InDays(), 2);
  // Infinities must bypass the division by the unit, which would turn them into large but finite
  // numbers.
  EXPECT_EQ(TimeDelta::Max().InMilliseconds(), INT64_MAX);
  EXPECT_EQ(TimeDelta::Min().InSeconds(), INT64_MIN);
  EXPECT_EQ(TimeDelta::Max().InMillisecondsRoundedUp(), INT64_MAX);
  EXPECT_TRUE(std::isinf(TimeDelta::Max().InSecondsF()));
  EXPECT_LT(TimeDelta::Min().InSecondsF(), 0);
  EXPECT_TRUE(TimeDelta::Min().is_inf());
  EXPECT_FALSE((TimeDelta::Max() - TimeDelta::FromSeconds(1)).is_inf());
}

TEST(TimeTicksTest, MonotonicAndInfinitePointsStayInfinite) {
  TimeTicks a = TimeTicks::Now();
  TimeTicks b = TimeTicks::Now();
  EXPECT_FALSE(a.is_null());
  // Two reads may fall in the same microsecond, so equality has to be allowed.
  EXPECT_LE(a, b);
  EXPECT_EQ((a + TimeDelta::FromSeconds(2)) - a, TimeDelta::FromSeconds(2));
  EXPECT_TRUE((a + TimeDelta::Max()).is_max());
  // An infinite point in time absorbs a finite offset, whereas TimeDelta::Max() less one second is
  // no longer infinite.
  EXPECT_TRUE((TimeTicks::Max() - TimeDelta::FromDays(1)).is_max());
  // The distance from a finite point to Max is computed rather than saturated: it falls short of
  // TimeDelta::Max() by the ticks value of a.
  EXPECT_EQ(
      TimeTicks::Max() - a,
      TimeDelta::Max() - TimeDelta::FromMicroseconds(a.ToInternalValue()));
}

TEST(TimeTest, UnixEpochConversions) {
  // 1970-01-01 is 11644473600 seconds after 1601-01-01.
  EXPECT_EQ(Time::UnixEpoch().ToDeltaSinceWindowsEpoch().InSeconds(),
            INT64_C(11644473600));
  EXPECT_EQ(Time::FromSecondsSinceUnixEpoch(0), Time::UnixEpoch());
  Time t = Time::FromMillisecondsSinceUnixEpoch(1700000000123.0);
  EXPECT_DOUBLE_EQ(t.InMillisecondsFSinceUnixEpoch(), 1700000000123.0);
  EXPECT_DOUBLE_EQ(t.InSecondsFSinceUnixEpoch(), 1700000000.123);
  EXPECT_EQ(Time::FromTimeT(86400).ToTimeT(), 86400);
  // Instants before the Unix epoch are valid and keep their fraction: -1.5 s is -1500 ms.
  EXPECT_EQ(
      Time::FromSecondsSinceUnixEpoch(-1.5).InMillisecondsFSinceUnixEpoch(),
      -1500.0);

  // NaN has no place on the time line and becomes the null time, while values out of range clamp
  // to Max or Min.
  EXPECT_TRUE(Time::FromSecondsSinceUnixEpoch(std::nan("")).is_null());
  EXPECT_TRUE(Time::FromMillisecondsSinceUnixEpoch(1e300).is_max());
  EXPECT_TRUE(Time::FromMillisecondsSinceUnixEpoch(
                  -std::numeric_limits<double>::infinity())
                  .is_min());
  EXPECT_TRUE(std::isinf(Time::Max().InMillisecondsFSinceUnixEpoch()));
  EXPECT_TRUE((Time::Max() - TimeDelta::FromDays(1)).is_max());
  EXPECT_TRUE(Time().is_null());

  // This bound holds only if the machine's clock is set.
  Time now = Time::Now();
  EXPECT_GT(now, Time::FromSecondsSinceUnixEpoch(1.6e9));  // after 2020
}

}  // namespace
}  // namespace engine
