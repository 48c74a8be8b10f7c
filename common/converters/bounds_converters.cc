// Rectangles and insets from script objects.
#include "common/converters/bounds_converters.h"

#include <cmath>
#include <limits>

#include "common/converters/converter_keys.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/binding/saturated_number_cast.h"
#include "engine/geometry/geometry_conversions.h"
#include "engine/geometry/rect_f.h"
#include "engine/geometry/saturated_int.h"

namespace vornelle {
namespace {

// Reads four named numbers from a script object and builds a rectangle or insets from them. Both
// converters pass their key list to ReadNumbers, which fills a local array in key order, and then
// narrow the doubles in their own way: rectangles through floats and rounding, insets through
// truncation and saturation. The output is assigned only after all four reads have succeeded.
constexpr char kTop[] = "top";
constexpr char kLeft[] = "left";
constexpr char kBottom[] = "bottom";
constexpr char kRight[] = "right";

// Reads the keys in order into |values|, stopping at the first that is
// missing or not a number.
template <size_t N>
bool ReadNumbers(v8::Isolate* isolate,
                 v8::Local<v8::Value> value,
                 const char* const (&keys)[N],
                 double (&values)[N]) {
  engine::BindingDictionary dictionary(isolate, v8::Local<v8::Object>());
  if (!engine::ConvertFromScript(isolate, value, &dictionary)) {
    return false;
  }
  // The order is visible to script, since a getter behind a later key does not run once an earlier
  // key has failed. Entries already read stay in values, so callers pass a scratch array.
  for (size_t i = 0; i < N; ++i) {
    if (!dictionary.Get(keys[i], &values[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Edges are rounded, not sizes: x -5.4 with width 3.2 has its right edge at -2.2, so the edges
// become -5 and -2 and the width 3.
bool ScriptValueToRect(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       engine::Rect* out) {
  // The positions here must match the indexes into numbers below.
  static constexpr const char* kKeys[] = {keys::kX, keys::kY, keys::kWidth,
                                          keys::kHeight};
  double numbers[4];
  if (!ReadNumbers(isolate, value, kKeys, numbers)) {
    return false;
  }
  // The float size stores a width or height that is not positive as 0.
  engine::RectF rect(
      engine::NarrowToFloat(numbers[0]), engine::NarrowToFloat(numbers[1]),
      engine::NarrowToFloat(numbers[2]), engine::NarrowToFloat(numbers[3]));
  *out = engine::ToNearestRect(rect);
  return true;
}

bool ScriptValueToInsets(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         engine::Insets* out) {
  static constexpr const char* kKeys[] = {kTop, kLeft, kBottom, kRight};
  double numbers[4];
  if (!ReadNumbers(isolate, value, kKeys, numbers)) {
    return false;
  }
  const int top = engine::SaturatedNumberCast<int>(numbers[0]);
  const int left = engine::SaturatedNumberCast<int>(numbers[1]);
  const int bottom = engine::SaturatedNumberCast<int>(numbers[2]);
  // The far sides are cut next by saturating the sum and taking the near side off again. With left
  // 2147483000 and right 1000 the sum stops at 2147483647, which leaves 647 for right.
  const int right = engine::SaturatedNumberCast<int>(numbers[3]);
  *out = engine::Insets(
      top, left,
      engine::SaturatedSubtract(engine::SaturatedAdd(top, bottom), top),
      engine::SaturatedSubtract(engine::SaturatedAdd(left, right), left));
  return true;
}

}  // namespace vornelle
