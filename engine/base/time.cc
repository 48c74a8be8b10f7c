// Clock readings and the floating-point conversions of the time types.
#include "engine/base/time.h"

#include <time.h>

#include <atomic>
#include <cmath>
#include <ostream>

namespace engine {

namespace time_internal {

// Turns doubles into saturated 64-bit microsecond counts and back, and reads the system clocks
// unless a test override is installed. Factories taking doubles scale first and clamp here, so the
// sentinel values kMax and kMin stand for the infinities throughout. NaN is tested first because
// it compares false with both limits and would reach the cast.
int64_t SaturatedFromDouble(double value) {
  if (std::isnan(value))
    return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  // Casting an out-of-range double to an integer is undefined, so both ends are cut off before the
  // cast.
  if (value >= kLimit)
    return kMax;
  if (value <= -kLimit)
    return kMin;
  return static_cast<int64_t>(value);
}

}  // namespace time_internal

namespace {

// Maps the two sentinels to real infinities before dividing; otherwise they would come out as
// large finite numbers.
double ToDouble(int64_t value, double unit) {
  if (value == time_internal::kMax)
    return std::numeric_limits<double>::infinity();
  if (value == time_internal::kMin)
    return -std::numeric_limits<double>::infinity();
  return static_cast<double>(value) / unit;
}

}  // namespace

TimeDelta TimeDelta::FromSecondsD(double seconds) {
  return TimeDelta(
      time_internal::SaturatedFromDouble(seconds * kMicrosecondsPerSecond));
}

TimeDelta TimeDelta::FromMillisecondsD(double ms) {
  return TimeDelta(
      time_internal::SaturatedFromDouble(ms * kMicrosecondsPerMillisecond));
}

TimeDelta TimeDelta::FromMicrosecondsD(double us) {
  return TimeDelta(time_internal::SaturatedFromDouble(us));
}

int64_t TimeDelta::InMillisecondsRoundedUp() const {
  // An infinity must skip the rounding, which would turn it into an ordinary finite count.
  if (is_inf())
    return delta_;
  // For example, 1001 us gives 1 remainder 1, so 2 ms; -1500 us gives -1 remainder -500 and stays
  // -1, already the upper value.
  int64_t whole = delta_ / kMicrosecondsPerMillisecond;
  // Division truncates toward zero; a positive remainder means we rounded down.
  if (delta_ % kMicrosecondsPerMillisecond > 0)
    ++whole;
  return whole;
}

double TimeDelta::InSecondsF() const {
  return ToDouble(delta_, kMicrosecondsPerSecond);
}
double TimeDelta::InMillisecondsF() const {
  return ToDouble(delta_, kMicrosecondsPerMillisecond);
}
double TimeDelta::InMicrosecondsF() const {
  return ToDouble(delta_, 1);
}

namespace {

std::atomic<subtle::TimeTicksNowFunction> g_ticks_now_override{nullptr};
std::atomic<subtle::TimeNowFunction> g_time_now_override{nullptr};

}  // namespace

void subtle::SetClockOverridesForTesting(TimeTicksNowFunction ticks_now,
                                         TimeNowFunction time_now) {
  // Release here pairs with the acquire in Now(), so a thread that sees an override also sees what
  // was written before it was installed.
  g_ticks_now_override.store(ticks_now, std::memory_order_release);
  g_time_now_override.store(time_now, std::memory_order_release);
}

TimeTicks TimeTicks::Now() {
  // Loaded once into a local, so clearing the override meanwhile cannot turn the call into a null
  // one.
  if (auto override = g_ticks_now_override.load(std::memory_order_acquire))
    return override();
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The monotonic clock starts near boot; adding one keeps a reading from ever
  // being null.
  return TimeTicks(static_cast<int64_t>(now.tv_sec) * 1000000 +
                   now.tv_nsec / 1000 + 1);
}

Time Time::Now() {
  if (auto override = g_time_now_override.load(std::memory_order_acquire))
    return override();
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Time(kTimeTToMicrosecondsOffset +
              static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}

Time Time::FromSecondsSinceUnixEpoch(double seconds) {
  // Without this check NaN would become a zero delta and yield the Unix epoch instead of null.
  if (std::isnan(seconds))
    return Time();
  if (std::isinf(seconds))
    return seconds > 0 ? Max() : Min();
  return UnixEpoch() + TimeDelta::FromSecondsD(seconds);
}

Time Time::FromMillisecondsSinceUnixEpoch(double ms) {
  if (std::isnan(ms))
    return Time();
  if (std::isinf(ms))
    return ms > 0 ? Max() : Min();
  return UnixEpoch() + TimeDelta::FromMillisecondsD(ms);
}

Time Time::FromTimeT(int64_t seconds) {
  return UnixEpoch() + TimeDelta::FromSeconds(seconds);
}

double Time::InSecondsFSinceUnixEpoch() const {
  if (is_inf())
    return ToDouble(us_, 1);
  // A null Time is not special here: it gives -11644473600 seconds.
  return static_cast<double>(us_ - kTimeTToMicrosecondsOffset) / 1e6;
}

double Time::InMillisecondsFSinceUnixEpoch() const {
  if (is_inf())
    return ToDouble(us_, 1);
  return static_cast<double>(us_ - kTimeTToMicrosecondsOffset) / 1e3;
}

int64_t Time::ToTimeT() const {
  // Subtracting the epoch from Max() would leave a finite delta, so the infinite ends are answered
  // first.
  if (is_max())
    return time_internal::kMax;
  if (is_min())
    return time_internal::kMin;
  // Rounds toward zero: half a second before the epoch gives 0, not -1.
  return (*this - UnixEpoch()).InSeconds();
}

std::ostream& operator<<(std::ostream& out, TimeDelta delta) {
  if (delta.is_max())
    return out << "+inf s";
  if (delta.is_min())
    return out << "-inf s";
  return out << delta.InSecondsF() << " s";
}

std::ostream& operator<<(std::ostream& out, TimeTicks ticks) {
  return out << "ticks " << ticks.ToInternalValue() << " us";
}

std::ostream& operator<<(std::ostream& out, Time time) {
  return out << "time " << time.ToDeltaSinceWindowsEpoch().InMicroseconds()
             << " us";
}

}  // namespace engine
