// Time values: TimeDelta (a signed span), TimeTicks (a monotonic clock reading
// for timers and delays) and Time (wall-clock engine time, microseconds since
// 1601-01-01 00:00 UTC).
//
// All three hold a signed 64-bit count of microseconds. Arithmetic saturates:
// the largest and smallest values act as +infinity and -infinity, and adding
// anything to an infinity keeps it. Conversions from double treat NaN as zero
// (TimeDelta) or null (Time). Values are plain data and may be used on any
// thread.
#ifndef ENGINE_BASE_TIME_H_
#define ENGINE_BASE_TIME_H_

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>

namespace engine {

namespace time_internal {

inline constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

constexpr int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result))
    return b > 0 ? kMax : kMin;
  return result;
}

constexpr int64_t SaturatedSub(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result))
    return b < 0 ? kMax : kMin;
  return result;
}

constexpr int64_t SaturatedMul(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_mul_overflow(a, b, &result))
    return (a < 0) != (b < 0) ? kMin : kMax;
  return result;
}

// Rounds toward zero, clamping to the int64 range; NaN becomes 0.
int64_t SaturatedFromDouble(double value);

}  // namespace time_internal

class TimeDelta {
 public:
  constexpr TimeDelta() = default;

  static constexpr TimeDelta FromDays(int64_t days) {
    return TimeDelta(time_internal::SaturatedMul(days, kMicrosecondsPerDay));
  }
  static constexpr TimeDelta FromHours(int64_t hours) {
    return TimeDelta(time_internal::SaturatedMul(hours, kMicrosecondsPerHour));
  }
  static constexpr TimeDelta FromMinutes(int64_t minutes) {
    return TimeDelta(
        time_internal::SaturatedMul(minutes, kMicrosecondsPerMinute));
  }
  static constexpr TimeDelta FromSeconds(int64_t seconds) {
    return TimeDelta(
        time_internal::SaturatedMul(seconds, kMicrosecondsPerSecond));
  }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) {
    return TimeDelta(
        time_internal::SaturatedMul(ms, kMicrosecondsPerMillisecond));
  }
  static constexpr TimeDelta FromMicroseconds(int64_t us) {
    return TimeDelta(us);
  }
  // Rounds toward zero to whole microseconds.
  static constexpr TimeDelta FromNanoseconds(int64_t ns) {
    return TimeDelta(ns / 1000);
  }
  static TimeDelta FromSecondsD(double seconds);
  static TimeDelta FromMillisecondsD(double ms);
  static TimeDelta FromMicrosecondsD(double us);

  static constexpr TimeDelta Max() { return TimeDelta(time_internal::kMax); }
  static constexpr TimeDelta Min() { return TimeDelta(time_internal::kMin); }

  constexpr bool is_zero() const { return delta_ == 0; }
  constexpr bool is_positive() const { return delta_ > 0; }
  constexpr bool is_negative() const { return delta_ < 0; }
  constexpr bool is_max() const { return delta_ == time_internal::kMax; }
  constexpr bool is_min() const { return delta_ == time_internal::kMin; }
  constexpr bool is_inf() const { return is_max() || is_min(); }

  // Whole units, rounded toward zero; infinities give the int64 limits. The F
  // forms give
  // +/-infinity for infinite deltas.
  constexpr int64_t InDays() const { return Whole(kMicrosecondsPerDay); }
  constexpr int64_t InHours() const { return Whole(kMicrosecondsPerHour); }
  constexpr int64_t InMinutes() const { return Whole(kMicrosecondsPerMinute); }
  constexpr int64_t InSeconds() const { return Whole(kMicrosecondsPerSecond); }
  constexpr int64_t InMilliseconds() const {
    return Whole(kMicrosecondsPerMillisecond);
  }
  // Rounds up (toward +infinity); what a timer needs so it never fires early.
  int64_t InMillisecondsRoundedUp() const;
  constexpr int64_t InMicroseconds() const { return delta_; }
  constexpr int64_t InNanoseconds() const {
    return is_inf() ? delta_ : time_internal::SaturatedMul(delta_, 1000);
  }
  double InSecondsF() const;
  double InMillisecondsF() const;
  double InMicrosecondsF() const;

  constexpr TimeDelta operator+(TimeDelta other) const {
    return TimeDelta(time_internal::SaturatedAdd(delta_, other.delta_));
  }
  constexpr TimeDelta operator-(TimeDelta other) const {
    return TimeDelta(time_internal::SaturatedSub(delta_, other.delta_));
  }
  constexpr TimeDelta operator-() const {
    return is_min() ? Max() : TimeDelta(-delta_);
  }
  constexpr TimeDelta& operator+=(TimeDelta other) {
    return *this = *this + other;
  }
  constexpr TimeDelta& operator-=(TimeDelta other) {
    return *this = *this - other;
  }
  constexpr TimeDelta operator*(int64_t factor) const {
    return TimeDelta(time_internal::SaturatedMul(delta_, factor));
  }
  // Division by zero gives an infinity with the sign of the delta (zero stays
  // zero).
  constexpr TimeDelta operator/(int64_t divisor) const {
    if (divisor == 0)
      return delta_ == 0 ? TimeDelta() : (delta_ > 0 ? Max() : Min());
    if (is_inf())
      return (divisor < 0) ? -*this : *this;
    if (delta_ == time_internal::kMin && divisor == -1)
      return Max();
    return TimeDelta(delta_ / divisor);
  }

  constexpr auto operator<=>(const TimeDelta&) const = default;

 private:
  friend class TimeTicks;
  friend class Time;

  static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
  static constexpr int64_t kMicrosecondsPerSecond =
      1000 * kMicrosecondsPerMillisecond;
  static constexpr int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
  static constexpr int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
  static constexpr int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;

  constexpr explicit TimeDelta(int64_t delta) : delta_(delta) {}
  constexpr int64_t Whole(int64_t unit) const {
    if (is_max())
      return time_internal::kMax;
    if (is_min())
      return time_internal::kMin;
    return delta_ / unit;
  }

  int64_t delta_ = 0;
};

constexpr TimeDelta operator*(int64_t factor, TimeDelta delta) {
  return delta * factor;
}

// A reading of the monotonic clock (CLOCK_MONOTONIC). Only differences between
// readings mean anything. The zero value is "null" (never a real reading);
// Max() means "never".
class TimeTicks {
 public:
  constexpr TimeTicks() = default;

  static TimeTicks Now();
  static constexpr TimeTicks Max() { return TimeTicks(time_internal::kMax); }
  // For tests and for code that stores ticks: ticks from a raw microsecond
  // count.
  static constexpr TimeTicks FromInternalValue(int64_t us) {
    return TimeTicks(us);
  }

  constexpr bool is_null() const { return ticks_ == 0; }
  constexpr bool is_max() const { return ticks_ == time_internal::kMax; }
  constexpr int64_t ToInternalValue() const { return ticks_; }

  constexpr TimeTicks operator+(TimeDelta delta) const {
    return TimeTicks(Add(ticks_, delta));
  }
  constexpr TimeTicks operator-(TimeDelta delta) const {
    return TimeTicks(Add(ticks_, -delta));
  }
  constexpr TimeDelta operator-(TimeTicks other) const {
    return TimeDelta(time_internal::SaturatedSub(ticks_, other.ticks_));
  }
  constexpr TimeTicks& operator+=(TimeDelta delta) {
    return *this = *this + delta;
  }
  constexpr TimeTicks& operator-=(TimeDelta delta) {
    return *this = *this - delta;
  }

  constexpr auto operator<=>(const TimeTicks&) const = default;

 private:
  constexpr explicit TimeTicks(int64_t ticks) : ticks_(ticks) {}
  // An infinite point stays infinite; an infinite delta makes the point
  // infinite.
  static constexpr int64_t Add(int64_t ticks, TimeDelta delta) {
    if (ticks == time_internal::kMax || ticks == time_internal::kMin)
      return ticks;
    if (delta.is_inf())
      return delta.delta_;
    return time_internal::SaturatedAdd(ticks, delta.delta_);
  }

  int64_t ticks_ = 0;
};

// Wall-clock time as microseconds since 1601-01-01 00:00:00 UTC. The zero value
// is null. Max() and Min() are the infinite ends; conversions from them give
// +/-infinity.
class Time {
 public:
  // Microseconds between 1601-01-01 and 1970-01-01 (the Unix epoch).
  static constexpr int64_t kTimeTToMicrosecondsOffset =
      INT64_C(11644473600000000);

  constexpr Time() = default;

  static Time Now();
  static constexpr Time Max() { return Time(time_internal::kMax); }
  static constexpr Time Min() { return Time(time_internal::kMin); }
  static constexpr Time UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }
  static constexpr Time FromDeltaSinceWindowsEpoch(TimeDelta delta) {
    return Time(delta.InMicroseconds());
  }
  // Seconds or milliseconds (JavaScript time) since the Unix epoch. Infinite
  // input gives Max()/Min(), values past the range saturate, NaN gives a null
  // Time.
  static Time FromSecondsSinceUnixEpoch(double seconds);
  static Time FromMillisecondsSinceUnixEpoch(double ms);
  static Time FromTimeT(int64_t seconds);

  constexpr bool is_null() const { return us_ == 0; }
  constexpr bool is_max() const { return us_ == time_internal::kMax; }
  constexpr bool is_min() const { return us_ == time_internal::kMin; }
  constexpr bool is_inf() const { return is_max() || is_min(); }

  double InSecondsFSinceUnixEpoch() const;
  double InMillisecondsFSinceUnixEpoch() const;
  int64_t ToTimeT() const;
  constexpr TimeDelta ToDeltaSinceWindowsEpoch() const {
    return TimeDelta(us_);
  }

  constexpr Time operator+(TimeDelta delta) const {
    return Time(Add(us_, delta));
  }
  constexpr Time operator-(TimeDelta delta) const {
    return Time(Add(us_, -delta));
  }
  constexpr TimeDelta operator-(Time other) const {
    return TimeDelta(time_internal::SaturatedSub(us_, other.us_));
  }
  constexpr Time& operator+=(TimeDelta delta) { return *this = *this + delta; }
  constexpr Time& operator-=(TimeDelta delta) { return *this = *this - delta; }

  constexpr auto operator<=>(const Time&) const = default;

 private:
  constexpr explicit Time(int64_t us) : us_(us) {}
  static constexpr int64_t Add(int64_t us, TimeDelta delta) {
    if (us == time_internal::kMax || us == time_internal::kMin)
      return us;
    if (delta.is_inf())
      return delta.delta_;
    return time_internal::SaturatedAdd(us, delta.delta_);
  }

  int64_t us_ = 0;
};

std::ostream& operator<<(std::ostream& out, TimeDelta delta);
std::ostream& operator<<(std::ostream& out, TimeTicks ticks);
std::ostream& operator<<(std::ostream& out, Time time);

namespace subtle {

// Test clocks: replace what TimeTicks::Now and Time::Now read; null gives the
// system clocks back. engine::test::TaskEnvironment's mock time installs them
// (while it lives, every thread reads the mock clock).
using TimeTicksNowFunction = TimeTicks (*)();
using TimeNowFunction = Time (*)();
void SetClockOverridesForTesting(TimeTicksNowFunction ticks_now,
                                 TimeNowFunction time_now);

}  // namespace subtle

}  // namespace engine

#endif  // ENGINE_BASE_TIME_H_
