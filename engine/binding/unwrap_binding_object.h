// Safe recovery of the native object behind a kit wrapper.
#ifndef ENGINE_BINDING_UNWRAP_BINDING_OBJECT_H_
#define ENGINE_BINDING_UNWRAP_BINDING_OBJECT_H_

#include <type_traits>

#include "engine/binding/binding_type_info.h"
#include "engine/binding/binding_wrappable.h"
#include "v8.h"

namespace engine {

// Internal fields of kit wrappers.
inline constexpr int kBindingTypeInfoField = 0;
inline constexpr int kBindingNativeObjectField = 1;
inline constexpr int kBindingInternalFieldCount = 2;

// True when `value` is a kit wrapper (two internal fields) of the class
// `type_info`, whatever the state of its native object.
bool IsBindingWrapperOfType(v8::Local<v8::Value> value,
                            const BindingTypeInfo* type_info);

// The live native object behind `value` when it is a kit wrapper of the class
// `type_info`; null for anything else (other classes, other kinds of objects, a
// wrapper whose object has been deleted). Field 1 is read only after field 0
// has been matched.
BindingWrappable* UnwrapBindingObjectOfType(v8::Isolate* isolate,
                                            v8::Local<v8::Value> value,
                                            const BindingTypeInfo* type_info);

// Typed form: `T` names its class constant as `T::kBindingTypeInfo`.
template <typename T>
bool UnwrapBindingObject(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         T** out) {
  static_assert(std::is_base_of_v<BindingWrappable, T>);
  BindingWrappable* object =
      UnwrapBindingObjectOfType(isolate, value, &T::kBindingTypeInfo);
  if (!object)
    return false;
  *out = static_cast<T*>(object);
  return true;
}

}  // namespace engine

#endif  // ENGINE_BINDING_UNWRAP_BINDING_OBJECT_H_
