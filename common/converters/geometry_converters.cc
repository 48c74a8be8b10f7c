// Geometry records to and from script objects.
#include "common/converters/geometry_converters.h"

#include <cmath>

#include "common/converters/converter_keys.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/binding/saturated_number_cast.h"

namespace vornelle {

namespace {

// Reads two keys of one type; the second only when the first converted.
template <typename T>
bool ReadPair(v8::Isolate* isolate,
              v8::Local<v8::Value> value,
              const char* first_key,
              const char* second_key,
              T* first,
              T* second) {
  // The dictionary starts on an empty handle as a placeholder; ConvertFromScript gives it the
  // script object, so no Get may run before that succeeds.
  engine::BindingDictionary dictionary(isolate, v8::Local<v8::Object>());
  if (!engine::ConvertFromScript(isolate, value, &dictionary))
    return false;
  // The && stops at the first failure, so a getter behind the second key does not run when the
  // first key is missing or has the wrong type. The callers use their two locals only after a true
  // result.
  return dictionary.Get(first_key, first) && dictionary.Get(second_key, second);
}

// Rounds first and then casts with saturation, since a plain cast of an out-of-range double to int
// is undefined. For example, 2.5 gives 3 and 3e9 gives 2147483647.
int RoundToInt(double value) {
  return engine::SaturatedNumberCast<int>(std::round(value));
}

}  // namespace

bool ScriptValueToPoint(v8::Isolate* isolate,
                        v8::Local<v8::Value> value,
                        engine::Point* out) {
  // Read as doubles so that RoundToInt still sees the fraction; reading into int, as
  // ScriptValueToSize does, would turn 1.5 into 1 instead of 2.
  double x, y;
  if (!ReadPair(isolate, value, keys::kX, keys::kY, &x, &y))
    return false;
  *out = engine::Point(RoundToInt(x), RoundToInt(y));
  return true;
}

v8::Local<v8::Value> PointToScriptValue(v8::Isolate* isolate,
                                        const engine::Point& point) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kX, point.x());
  dictionary.Set(keys::kY, point.y());
  return dictionary.GetHandle();
}

bool ScriptValueToPointF(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         engine::PointF* out) {
  // No rounding here, so fractions survive. A number beyond float range becomes an infinity, as
  // -1e40 does.
  float x, y;
  if (!ReadPair(isolate, value, keys::kX, keys::kY, &x, &y))
    return false;
  *out = engine::PointF(x, y);
  return true;
}

v8::Local<v8::Value> PointFToScriptValue(v8::Isolate* isolate,
                                         const engine::PointF& point) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kX, point.x());
  dictionary.Set(keys::kY, point.y());
  return dictionary.GetHandle();
}

bool ScriptValueToSize(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       engine::Size* out) {
  // Reading into int already truncates, so 2.9 arrives as 2. The Size record then turns a negative
  // side into 0: -5 by 10 is stored as 0 by 10.
  int width, height;
  if (!ReadPair(isolate, value, keys::kWidth, keys::kHeight, &width, &height))
    return false;
  *out = engine::Size(width, height);
  return true;
}

v8::Local<v8::Value> SizeToScriptValue(v8::Isolate* isolate,
                                       const engine::Size& size) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kWidth, size.width());
  dictionary.Set(keys::kHeight, size.height());
  return dictionary.GetHandle();
}

v8::Local<v8::Value> RectToScriptValue(v8::Isolate* isolate,
                                       const engine::Rect& rect) {
  // The order of the Set calls is the order in which script lists the keys, so moving a line
  // changes what JSON.stringify prints.
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kX, rect.x());
  dictionary.Set(keys::kY, rect.y());
  dictionary.Set(keys::kWidth, rect.width());
  dictionary.Set(keys::kHeight, rect.height());
  return dictionary.GetHandle();
}

}  // namespace vornelle
