// Script values to generic values and back.
#include "engine/binding/script_value_converter.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/binding/binding_converter.h"

namespace engine {

namespace {

// What one value converts to. kSkip is for values a container leaves out
// (undefined, functions, symbols): a dictionary drops the key, a list stores
// none, the top level refuses.
enum class Outcome { kValue, kSkip, kRefuse };

// Walks a script value recursively and builds a native copy. A refusal anywhere inside a container
// travels up and fails the whole conversion, while a skip affects only the one element or key. The
// order of the tests in Convert() matters, since functions, boxed primitives, dates and buffers
// are objects too and would otherwise be read as dictionaries.
class FromScript {
 public:
  FromScript(v8::Isolate* isolate, v8::Local<v8::Context> context)
      : isolate_(isolate), context_(context) {}

  Outcome Convert(v8::Local<v8::Value> value, GenericValue* out) {
    if (value->IsUndefined() || value->IsFunction() || value->IsSymbol())
      return Outcome::kSkip;
    if (value->IsNull()) {
      *out = GenericValue();
      return Outcome::kValue;
    }
    if (value->IsBoolean()) {
      *out = GenericValue(value.As<v8::Boolean>()->Value());
      return Outcome::kValue;
    }
    // Tested before IsNumber(), which is also true for these: 3 becomes an integer, while 3.5 and
    // 3000000000 become doubles.
    if (value->IsInt32()) {
      *out = GenericValue(static_cast<int>(value.As<v8::Int32>()->Value()));
      return Outcome::kValue;
    }
    if (value->IsNumber()) {
      *out = GenericValue(value.As<v8::Number>()->Value());
      return Outcome::kValue;
    }
    if (value->IsString()) {
      std::string text;
      ConvertFromScript(isolate_, value, &text);
      *out = GenericValue(std::move(text));
      return Outcome::kValue;
    }
    if (value->IsBigInt() || value->IsBigIntObject())
      return Outcome::kRefuse;
    // Goes through Convert() again so that a boxed number gets the same integer or double choice:
    // new Number(3) gives an integer.
    if (value->IsNumberObject()) {
      return Convert(
          v8::Number::New(isolate_, value.As<v8::NumberObject>()->ValueOf()),
          out);
    }
    if (value->IsStringObject())
      return Convert(value.As<v8::StringObject>()->ValueOf(), out);
    if (value->IsBooleanObject()) {
      *out = GenericValue(value.As<v8::BooleanObject>()->ValueOf());
      return Outcome::kValue;
    }
    if (value->IsSymbolObject())
      return Outcome::kSkip;
    // A date becomes its time value in milliseconds, as a double, and does not come back as a
    // date.
    if (value->IsDate()) {
      *out = GenericValue(value.As<v8::Date>()->ValueOf());
      return Outcome::kValue;
    }
    if (value->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
      // Copies just the window the view covers: a Uint8Array at offset 4 with length 2 gives two
      // bytes, whatever the size of its buffer.
      GenericValue::BlobStorage bytes(view->ByteLength());
      if (!bytes.empty())
        view->CopyContents(bytes.data(), bytes.size());
      *out = GenericValue(std::move(bytes));
      return Outcome::kValue;
    }
    if (value->IsArrayBuffer() || value->IsSharedArrayBuffer()) {
      // The shared pointer keeps the memory alive while it is copied. With a null data pointer the
      // range is empty, and the result is an empty blob.
      std::shared_ptr<v8::BackingStore> store =
          value->IsArrayBuffer()
              ? value.As<v8::ArrayBuffer>()->GetBackingStore()
              : value.As<v8::SharedArrayBuffer>()->GetBackingStore();
      const uint8_t* data = static_cast<const uint8_t*>(store->Data());
      *out = GenericValue(GenericValue::BlobStorage(
          data, data + (data ? store->ByteLength() : 0)));
      return Outcome::kValue;
    }
    if (!value->IsObject())
      return Outcome::kRefuse;

    v8::Local<v8::Object> object = value.As<v8::Object>();
    // The path holds one entry per open container, so its size is the current depth. Primitives
    // and buffers have returned above and don't count toward the limit.
    if (path_.size() >= ScriptValueConverter::kMaxDepth)
      return Outcome::kRefuse;
    for (v8::Local<v8::Object> ancestor : path_) {
      if (ancestor == object)
        return Outcome::kRefuse;
    }
    path_.push_back(object);
    Outcome outcome = value->IsArray()
                          ? ConvertArray(object.As<v8::Array>(), out)
                          : ConvertObject(object, out);
    // Popped whatever the outcome, so the path holds ancestors only. An object reached twice side
    // by side, as in {a: x, b: x}, is no cycle and is converted twice.
    path_.pop_back();
    return outcome;
  }

 private:
  Outcome ConvertArray(v8::Local<v8::Array> array, GenericValue* out) {
    uint32_t length = array->Length();
    // Checked before reserving, because a sparse script array can claim a huge length at no cost.
    if (length > ScriptValueConverter::kMaxListLength)
      return Outcome::kRefuse;
    GenericValue::List list;
    list.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
      // Frees the handles of each element at once, so a long array doesn't pile them up. Entries
      // the nested call adds to the path are popped before this scope closes.
      v8::HandleScope scope(isolate_);
      v8::Local<v8::Value> element;
      // Reading an element can run a getter or proxy trap; if it throws, the handle is empty and
      // the array is refused.
      if (!array->Get(context_, i).ToLocal(&element))
        return Outcome::kRefuse;
      GenericValue item;
      Outcome outcome = Convert(element, &item);
      if (outcome == Outcome::kRefuse)
        return Outcome::kRefuse;
      list.Append(std::move(item));  // A skipped element stays none.
    }
    *out = GenericValue(std::move(list));
    return Outcome::kValue;
  }

  Outcome ConvertObject(v8::Local<v8::Object> object, GenericValue* out) {
    v8::Local<v8::Array> names;
    // Takes own enumerable string keys only, so inherited and symbol properties are left out.
    // Index keys are asked for as strings: 7 arrives as "7".
    if (!object
             ->GetOwnPropertyNames(context_,
                                   static_cast<v8::PropertyFilter>(
                                       v8::ONLY_ENUMERABLE | v8::SKIP_SYMBOLS),
                                   v8::KeyConversionMode::kConvertToString)
             .ToLocal(&names)) {
      return Outcome::kRefuse;
    }
    GenericValue::Dict dict;
    uint32_t count = names->Length();
    for (uint32_t i = 0; i < count; ++i) {
      v8::HandleScope scope(isolate_);
      v8::Local<v8::Value> name;
      v8::Local<v8::Value> property;
      if (!names->Get(context_, i).ToLocal(&name) ||
          !object->Get(context_, name).ToLocal(&property)) {
        return Outcome::kRefuse;
      }
      std::string key;
      if (!ConvertFromScript(isolate_, name, &key))
        return Outcome::kRefuse;
      GenericValue item;
      Outcome outcome = Convert(property, &item);
      if (outcome == Outcome::kRefuse)
        return Outcome::kRefuse;
      // A skipped property loses its key altogether: {a: 1, b: undefined} gives a dictionary with
      // only a.
      if (outcome == Outcome::kValue)
        dict.Set(key, std::move(item));
    }
    *out = GenericValue(std::move(dict));
    return Outcome::kValue;
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
  // The objects being converted, outermost first: meeting one again is a
  // cycle.
  std::vector<v8::Local<v8::Object>> path_;
};

// Builds fresh script objects from a generic value. An empty handle at any level means failure and
// is passed up, so no half-filled container is returned.
class ToScript {
 public:
  ToScript(v8::Isolate* isolate, v8::Local<v8::Context> context)
      : isolate_(isolate), context_(context) {}

  v8::MaybeLocal<v8::Value> Convert(const ValueView& view, size_t depth) {
    const ValueView::Payload& payload = view.payload();
    switch (view.type()) {
      case GenericValue::Type::NONE:
        // None becomes null, so a list element skipped on the way in returns as null: [1,
        // undefined] comes back as [1, null].
        return v8::Null(isolate_);
      case GenericValue::Type::BOOLEAN:
        return v8::Boolean::New(isolate_, std::get<bool>(payload));
      case GenericValue::Type::INTEGER:
        return v8::Integer::New(isolate_, std::get<int>(payload));
      case GenericValue::Type::DOUBLE:
        return v8::Number::New(isolate_, std::get<double>(payload));
      case GenericValue::Type::STRING: {
        v8::Local<v8::String> string;
        if (!StringToScript(isolate_, std::get<std::string_view>(payload))
                 .ToLocal(&string)) {
          return {};
        }
        return string;
      }
      case GenericValue::Type::BINARY: {
        const GenericValue::BlobStorage& bytes =
            *std::get<const GenericValue::BlobStorage*>(payload);
        // The bytes are copied into a buffer of their own, so the script object doesn't depend on
        // the native value. Binary data comes out as a Uint8Array even if it went in as an
        // ArrayBuffer.
        v8::Local<v8::ArrayBuffer> buffer =
            v8::ArrayBuffer::New(isolate_, bytes.size());
        if (!bytes.empty())
          std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        return v8::Uint8Array::New(buffer, 0, bytes.size());
      }
      case GenericValue::Type::DICT:
        // The outermost container is checked at depth 0 and its children at 1, so at most
        // kMaxDepth containers nest, the same limit as in the other direction.
        if (depth >= ScriptValueConverter::kMaxDepth)
          return {};
        return ConvertDict(*std::get<const GenericValue::Dict*>(payload),
                           depth + 1);
      case GenericValue::Type::LIST:
        if (depth >= ScriptValueConverter::kMaxDepth)
          return {};
        return ConvertList(*std::get<const GenericValue::List*>(payload),
                           depth + 1);
    }
    return {};
  }

 private:
  v8::MaybeLocal<v8::Value> ConvertDict(const GenericValue::Dict& dict,
                                        size_t depth) {
    // Keeps the handles for keys and items local to this call; only the finished object is moved
    // to the caller's scope.
    v8::EscapableHandleScope scope(isolate_);
    v8::Local<v8::Object> object = v8::Object::New(isolate_);
    for (const auto [key, value] : dict) {
      v8::Local<v8::String> name;
      v8::Local<v8::Value> item;
      // CreateDataProperty defines an own property directly, so a key such as "__proto__" stays
      // plain data and no setter on the prototype runs.
      if (!StringToScript(isolate_, key).ToLocal(&name) ||
          !Convert(ValueView(value), depth).ToLocal(&item) ||
          !object->CreateDataProperty(context_, name, item).FromMaybe(false)) {
        return {};
      }
    }
    return scope.Escape(object);
  }

  v8::MaybeLocal<v8::Value> ConvertList(const GenericValue::List& list,
                                        size_t depth) {
    v8::EscapableHandleScope scope(isolate_);
    // Array::New takes an int, so a larger size would not survive the cast below.
    if (list.size() > static_cast<size_t>(INT32_MAX))
      return {};
    v8::Local<v8::Array> array =
        v8::Array::New(isolate_, static_cast<int>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      v8::Local<v8::Value> item;
      if (!Convert(ValueView(list[i]), depth).ToLocal(&item) ||
          !array->CreateDataProperty(context_, static_cast<uint32_t>(i), item)
               .FromMaybe(false)) {
        return {};
      }
    }
    return scope.Escape(array);
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
};

}  // namespace

std::unique_ptr<GenericValue> ScriptValueConverter::FromScriptValue(
    v8::Local<v8::Value> value,
    v8::Local<v8::Context> context) const {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  // Swallows what getters and proxies throw during the walk; the caller learns of it only through
  // the null result. A skip at the top level gives null as well: undefined yields nullptr, whereas
  // script null yields a value of type NONE.
  v8::TryCatch try_catch(isolate);
  auto result = std::make_unique<GenericValue>();
  if (FromScript(isolate, context).Convert(value, result.get()) !=
      Outcome::kValue) {
    return nullptr;
  }
  return result;
}

v8::MaybeLocal<v8::Value> ScriptValueConverter::ToScriptValue(
    const ValueView& value,
    v8::Local<v8::Context> context) const {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  // An exception raised while building is dropped here, so an empty result leaves none pending for
  // the caller.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> result;
  if (!ToScript(isolate, context).Convert(value, 0).ToLocal(&result))
    return {};
  return scope.Escape(result);
}

}  // namespace engine
