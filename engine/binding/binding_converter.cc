// Out-of-line parts of the kit's converters.
#include "engine/binding/binding_converter.h"

#include "engine/base/check.h"

namespace engine {

// Moves text between script and native strings and names a value's type for error messages. Both
// FromScript methods accept only script strings and build the result aside, swapping it into the
// output once it is complete. UTF-8 text bound for script goes through StringToScript, which
// reports failure with an empty handle, while InternalizedStringToScript stops the process
// instead.
bool BindingConverter<std::string>::FromScript(v8::Isolate* isolate,
                                               v8::Local<v8::Value> value,
                                               std::string* out) {
  if (!value->IsString())
    return false;
  v8::Local<v8::String> string = value.As<v8::String>();
  // Utf8Length gives bytes without a terminator, so the flags below must leave it out. Replacing
  // keeps the size: a lone surrogate is counted as three bytes, as long as the U+FFFD written for
  // it.
  std::string result(string->Utf8Length(isolate), '\0');
  string->WriteUtf8(
      isolate, result.data(), static_cast<int>(result.size()), nullptr,
      v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
  out->swap(result);
  return true;
}

v8::MaybeLocal<v8::Value> BindingConverter<std::string>::ToScript(
    v8::Isolate* isolate,
    std::string_view value) {
  v8::Local<v8::String> string;
  if (!StringToScript(isolate, value).ToLocal(&string))
    return v8::MaybeLocal<v8::Value>();
  return string;
}

bool BindingConverter<std::u16string>::FromScript(v8::Isolate* isolate,
                                                  v8::Local<v8::Value> value,
                                                  std::u16string* out) {
  if (!value->IsString())
    return false;
  v8::Local<v8::String> string = value.As<v8::String>();
  // Length() counts UTF-16 units, so a surrogate pair takes two places; units are copied as they
  // are, lone surrogates included.
  std::u16string result(string->Length(), u'\0');
  string->Write(isolate, reinterpret_cast<uint16_t*>(result.data()), 0,
                static_cast<int>(result.size()),
                v8::String::NO_NULL_TERMINATION);
  out->swap(result);
  return true;
}

v8::MaybeLocal<v8::Value> BindingConverter<std::u16string>::ToScript(
    v8::Isolate* isolate,
    std::u16string_view value) {
  // Checked before the cast to int, which could turn a larger size into a wrong length.
  if (value.size() > static_cast<size_t>(v8::String::kMaxLength))
    return v8::MaybeLocal<v8::Value>();
  v8::Local<v8::String> string;
  if (!v8::String::NewFromTwoByte(
           isolate, reinterpret_cast<const uint16_t*>(value.data()),
           v8::NewStringType::kNormal, static_cast<int>(value.size()))
           .ToLocal(&string)) {
    return v8::MaybeLocal<v8::Value>();
  }
  return string;
}

namespace {

bool IsAscii(std::string_view text) {
  // OR-ing the bytes keeps a top bit set by any of them: 0xC3 and 0xA9 give 0xEB, which is not
  // below 0x80. Empty text gives 0 and counts as ASCII.
  unsigned char any_high = 0;
  for (char c : text)
    any_high |= static_cast<unsigned char>(c);
  return any_high < 0x80;
}

}  // namespace

v8::MaybeLocal<v8::String> StringToScript(v8::Isolate* isolate,
                                          std::string_view text) {
  if (text.size() > static_cast<size_t>(v8::String::kMaxLength))
    return v8::MaybeLocal<v8::String>();
  // Most text the runtime hands over (urls, names, titles) is ASCII, which is
  // copied as it stands: V8's UTF-8 decoding would scan it twice.
  if (IsAscii(text)) {
    // One-byte strings are read as Latin-1, which agrees with UTF-8 only below 0x80; the pair 0xC3
    // 0xA9 would become two characters here.
    return v8::String::NewFromOneByte(
        isolate, reinterpret_cast<const uint8_t*>(text.data()),
        v8::NewStringType::kNormal, static_cast<int>(text.size()));
  }
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()));
}

v8::Local<v8::String> InternalizedStringToScript(v8::Isolate* isolate,
                                                 std::string_view text) {
  v8::Local<v8::String> string;
  CHECK(v8::String::NewFromUtf8(isolate, text.data(),
                                v8::NewStringType::kInternalized,
                                static_cast<int>(text.size()))
            .ToLocal(&string));
  return string;
}

std::string DescribeScriptValueType(v8::Local<v8::Value> value) {
  if (value->IsUndefined())
    return "undefined";
  if (value->IsNull())
    return "null";
  if (value->IsBoolean())
    return "a boolean";
  if (value->IsNumber())
    return "a number";
  if (value->IsBigInt())
    return "a bigint";
  if (value->IsString())
    return "a string";
  if (value->IsSymbol())
    return "a symbol";
  // Functions and arrays are objects too, so they are tested before the final fallback.
  if (value->IsFunction())
    return "a function";
  if (value->IsArray())
    return "an array";
  return "an object";
}

}  // namespace engine
