// Reads the script arguments of a native call one by one and reports the ones
// that fail.
#ifndef ENGINE_BINDING_BINDING_ARGUMENT_CURSOR_H_
#define ENGINE_BINDING_BINDING_ARGUMENT_CURSOR_H_

#include <string_view>
#include <vector>

#include "engine/binding/binding_converter.h"
#include "v8.h"

namespace engine {

// Lives on the stack of one call (a function call, or a property access for
// accessors that receive a PropertyCallbackInfo). Function-template accessors
// made by the template builder are marked for-property too, so that their
// errors speak of the property.
class BindingArgumentCursor {
 public:
  // The kit's argument-error texts (without the variable part for the indexed
  // one).
  static constexpr char kPropertyErrorText[] =
      "Invalid value for the property.";
  static constexpr char kInsufficientArgumentsText[] = "Not enough arguments.";

  explicit BindingArgumentCursor(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  explicit BindingArgumentCursor(
      const v8::PropertyCallbackInfo<v8::Value>& info);
  BindingArgumentCursor(const BindingArgumentCursor&) = delete;
  BindingArgumentCursor& operator=(const BindingArgumentCursor&) = delete;

  v8::Isolate* isolate() const { return isolate_; }

  // Converts the next argument into `out` and moves past it. Fails (and marks
  // the arguments insufficient) when there is none left; a failed conversion
  // still moves past the argument, so that the error names it. A property
  // access has no arguments: the setter's value is its only one.
  template <typename T>
  bool GetNext(T* out) {
    v8::Local<v8::Value> value;
    if (!TakeNext(&value))
      return false;
    return BindingConverter<T>::FromScript(isolate_, value, out);
  }

  // All arguments not read yet, as they are.
  std::vector<v8::Local<v8::Value>> GetRemaining();

  // The next argument without moving past it (undefined when there is none).
  v8::Local<v8::Value> PeekNext() const;

  // The receiver of a function call, the holder of a property access.
  v8::Local<v8::Object> GetHolder() const;
  // The receiver as it is (may be a primitive in strict-mode calls).
  v8::Local<v8::Value> GetThis() const;

  // The function's data (the callback holder's External).
  v8::Local<v8::Value> GetData() const;

  int Length() const;
  int next() const { return next_; }
  bool insufficient_arguments() const { return insufficient_arguments_; }
  bool is_for_property() const { return is_for_property_; }
  void set_for_property() { is_for_property_ = true; }

  // Moves past the next argument when there is one; for readers that looked at
  // it without GetNext() before failing.
  void Skip();

  // The return value of the call. A value that cannot be made throws an Error
  // instead.
  template <typename T>
  void Return(const T& value) {
    v8::Local<v8::Value> result;
    if (!BindingConverter<T>::ToScript(isolate_, value).ToLocal(&result)) {
      ThrowError("The result cannot be converted to a script value.");
      return;
    }
    SetReturnValue(result);
  }
  void SetReturnValue(v8::Local<v8::Value> value);

  // The kit's argument error: a TypeError with the property text for a property
  // access, the insufficient-arguments text when the arguments ran out, and
  // otherwise a text naming the index of the last argument taken (next() - 1).
  void ThrowArgumentError() const;
  void ThrowTypeError(std::string_view message) const;
  void ThrowError(std::string_view message) const;

 private:
  bool TakeNext(v8::Local<v8::Value>* value);

  v8::Isolate* isolate_;
  const v8::FunctionCallbackInfo<v8::Value>* function_info_ = nullptr;
  const v8::PropertyCallbackInfo<v8::Value>* property_info_ = nullptr;
  int next_ = 0;
  bool insufficient_arguments_ = false;
  bool is_for_property_ = false;
};

}  // namespace engine

#endif  // ENGINE_BINDING_BINDING_ARGUMENT_CURSOR_H_
