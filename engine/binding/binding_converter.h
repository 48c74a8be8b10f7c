// The kit's converters between script values and native types.
#ifndef ENGINE_BINDING_BINDING_CONVERTER_H_
#define ENGINE_BINDING_BINDING_CONVERTER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/binding/binding_wrappable.h"
#include "engine/binding/saturated_number_cast.h"
#include "engine/binding/unwrap_binding_object.h"
#include "v8.h"

namespace engine {

// BindingConverter<T> has
//   static bool FromScript(v8::Isolate*, v8::Local<v8::Value>, T* out);
//   static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate*, const T&);
// FromScript throws nothing and leaves `out` alone on failure. ToScript is
// empty only when the engine cannot make the value (a string beyond the
// engine's length limit).
//
// Numbers: only script numbers convert to native numbers (no strings, no
// coercion); integers take the truncated, saturated value and NaN gives 0.
template <typename T, typename Enable = void>
struct BindingConverter;

template <>
struct BindingConverter<bool> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         bool* out) {
    if (!value->IsBoolean())
      return false;
    *out = value.As<v8::Boolean>()->Value();
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate, bool value) {
    return v8::Boolean::New(isolate, value);
  }
};

template <>
struct BindingConverter<double> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         double* out) {
    if (!value->IsNumber())
      return false;
    *out = value.As<v8::Number>()->Value();
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            double value) {
    return v8::Number::New(isolate, value);
  }
};

template <>
struct BindingConverter<float> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         float* out) {
    double number;
    if (!BindingConverter<double>::FromScript(isolate, value, &number))
      return false;
    *out = NarrowToFloat(number);  // Out-of-range values become infinities.
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate, float value) {
    return v8::Number::New(isolate, value);
  }
};

template <typename Int>
struct BindingConverter<
    Int,
    std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         Int* out) {
    if (!value->IsNumber())
      return false;
    *out = SaturatedNumberCast<Int>(value.As<v8::Number>()->Value());
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate, Int value) {
    if constexpr (sizeof(Int) <= 4 && std::is_signed_v<Int>)
      return v8::Integer::New(isolate, value);
    else if constexpr (sizeof(Int) <= 4)
      return v8::Integer::NewFromUnsigned(isolate, value);
    else
      return v8::Number::New(isolate, static_cast<double>(value));
  }
};

template <>
struct BindingConverter<std::string> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         std::string* out);
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            std::string_view value);
};

template <>
struct BindingConverter<std::u16string> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         std::u16string* out);
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            std::u16string_view value);
};

// Script handles pass through when the value has the handle's type.
template <typename V>
struct BindingConverter<v8::Local<V>> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         v8::Local<V>* out) {
    if constexpr (std::is_same_v<V, v8::Value>) {
      *out = value;
    } else if constexpr (std::is_same_v<V, v8::Object>) {
      if (!value->IsObject())
        return false;
      *out = value.As<v8::Object>();
    } else if constexpr (std::is_same_v<V, v8::Function>) {
      if (!value->IsFunction())
        return false;
      *out = value.As<v8::Function>();
    } else if constexpr (std::is_same_v<V, v8::String>) {
      if (!value->IsString())
        return false;
      *out = value.As<v8::String>();
    } else if constexpr (std::is_same_v<V, v8::Array>) {
      if (!value->IsArray())
        return false;
      *out = value.As<v8::Array>();
    } else if constexpr (std::is_same_v<V, v8::External>) {
      if (!value->IsExternal())
        return false;
      *out = value.As<v8::External>();
    } else if constexpr (std::is_same_v<V, v8::Promise>) {
      if (!value->IsPromise())
        return false;
      *out = value.As<v8::Promise>();
    } else {
      static_assert(std::is_same_v<V, v8::Value>,
                    "no converter for this handle type");
    }
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            v8::Local<V> value) {
    return value;
  }
};

// Kit-wrapped objects: script gives their wrapper, native code gets the object.
template <typename T>
struct BindingConverter<
    T*,
    std::enable_if_t<std::is_base_of_v<BindingWrappable, T>>> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         T** out) {
    return UnwrapBindingObject(isolate, value, out);
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate, T* value) {
    if (!value)
      return v8::Null(isolate);
    v8::Local<v8::Object> wrapper;
    if (!value->GetWrapper(isolate).ToLocal(&wrapper))
      return v8::MaybeLocal<v8::Value>();
    return wrapper;
  }
};

// Arrays: every element must convert; holes read as undefined.
// The longest script array the vector converter reads.
inline constexpr uint32_t kMaxConvertedArrayLength = 1u << 24;

template <typename T>
struct BindingConverter<std::vector<T>> {
  static bool FromScript(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         std::vector<T>* out) {
    if (!value->IsArray())
      return false;
    v8::Local<v8::Array> array = value.As<v8::Array>();
    uint32_t length = array->Length();
    // A sparse array may claim 2^32 - 1 elements; reading it would exhaust
    // memory.
    if (length > kMaxConvertedArrayLength)
      return false;
    // Like every converter, this reports failure and throws nothing: an element
    // getter that throws fails the conversion and its exception is dropped.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    std::vector<T> result;
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> element;
      T item;
      if (!array->Get(context, i).ToLocal(&element) ||
          !BindingConverter<T>::FromScript(isolate, element, &item)) {
        return false;
      }
      result.push_back(std::move(item));
    }
    out->swap(result);
    return true;
  }
  static v8::MaybeLocal<v8::Value> ToScript(v8::Isolate* isolate,
                                            const std::vector<T>& value) {
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> array =
        v8::Array::New(isolate, static_cast<int>(value.size()));
    for (size_t i = 0; i < value.size(); ++i) {
      v8::Local<v8::Value> element;
      if (!BindingConverter<T>::ToScript(isolate, value[i]).ToLocal(&element) ||
          !array->CreateDataProperty(context, static_cast<uint32_t>(i), element)
               .FromMaybe(false)) {
        return v8::MaybeLocal<v8::Value>();
      }
    }
    return scope.Escape(array);
  }
};

// Shorthands that deduce the type.
template <typename T>
bool ConvertFromScript(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       T* out) {
  return BindingConverter<T>::FromScript(isolate, value, out);
}

template <typename T>
v8::MaybeLocal<v8::Value> ConvertToScript(v8::Isolate* isolate,
                                          const T& value) {
  return BindingConverter<T>::ToScript(isolate, value);
}

// Text handed to script; empty only beyond the engine's string length limit.
v8::MaybeLocal<v8::String> StringToScript(v8::Isolate* isolate,
                                          std::string_view text);
// An internalised string, for property and method names; the text must be short
// and valid (it comes from the program, not from outside).
v8::Local<v8::String> InternalizedStringToScript(v8::Isolate* isolate,
                                                 std::string_view text);

// A short description of a value's type for error messages ("a string", "null",
// "an object").
std::string DescribeScriptValueType(v8::Local<v8::Value> value);

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_CONVERTER_H_
