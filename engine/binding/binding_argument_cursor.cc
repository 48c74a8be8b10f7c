// The kit's argument cursor and its error texts.
#include "engine/binding/binding_argument_cursor.h"

#include <string>

namespace engine {

namespace {

// Walks the arguments of one script call with the index next_ and turns a failed read into a
// script exception. Each constructor sets one of the two info pointers, and the accessors choose
// by function_info_. ThrowArgumentError builds its text from what the reads left behind, so call
// it straight after the read that failed, before taking anything more.
v8::Local<v8::String> MessageString(v8::Isolate* isolate,
                                    std::string_view message) {
  v8::Local<v8::String> string;
  // Text too long for the engine still throws, with an empty message.
  if (!StringToScript(isolate, message).ToLocal(&string))
    string = v8::String::Empty(isolate);
  return string;
}

}  // namespace

BindingArgumentCursor::BindingArgumentCursor(
    const v8::FunctionCallbackInfo<v8::Value>& info)
    : isolate_(info.GetIsolate()), function_info_(&info) {}

BindingArgumentCursor::BindingArgumentCursor(
    const v8::PropertyCallbackInfo<v8::Value>& info)
    : isolate_(info.GetIsolate()),
      property_info_(&info),
      is_for_property_(true) {}

int BindingArgumentCursor::Length() const {
  // A property access counts as zero arguments, so the bounds checks against Length() also keep a
  // null function_info_ from being indexed.
  return function_info_ ? function_info_->Length() : 0;
}

bool BindingArgumentCursor::TakeNext(v8::Local<v8::Value>* value) {
  if (next_ >= Length()) {
    insufficient_arguments_ = true;
    return false;
  }
  *value = (*function_info_)[next_++];
  return true;
}

std::vector<v8::Local<v8::Value>> BindingArgumentCursor::GetRemaining() {
  std::vector<v8::Local<v8::Value>> values;
  while (next_ < Length())
    values.push_back((*function_info_)[next_++]);
  return values;
}

v8::Local<v8::Value> BindingArgumentCursor::PeekNext() const {
  if (next_ >= Length())
    return v8::Undefined(isolate_);
  return (*function_info_)[next_];
}

v8::Local<v8::Object> BindingArgumentCursor::GetHolder() const {
  return function_info_ ? function_info_->This() : property_info_->Holder();
}

v8::Local<v8::Value> BindingArgumentCursor::GetThis() const {
  return function_info_ ? v8::Local<v8::Value>(function_info_->This())
                        : v8::Local<v8::Value>(property_info_->This());
}

v8::Local<v8::Value> BindingArgumentCursor::GetData() const {
  return function_info_ ? function_info_->Data() : property_info_->Data();
}

void BindingArgumentCursor::Skip() {
  if (next_ < Length())
    ++next_;
}

void BindingArgumentCursor::SetReturnValue(v8::Local<v8::Value> value) {
  if (function_info_)
    function_info_->GetReturnValue().Set(value);
  else
    property_info_->GetReturnValue().Set(value);
}

void BindingArgumentCursor::ThrowArgumentError() const {
  // Comes first because a property access has no arguments, and a read there also marks them
  // insufficient.
  if (is_for_property_) {
    ThrowTypeError(kPropertyErrorText);
    return;
  }
  if (insufficient_arguments_) {
    ThrowTypeError(kInsufficientArgumentsText);
    return;
  }
  // TakeNext has already moved on: if the second of two arguments fails, next_ is 2 and the index
  // is 1. With nothing taken the index is 0, and the check below leaves out the type when there is
  // no argument at all.
  int index = next_ > 0 ? next_ - 1 : 0;
  std::string message =
      "Cannot convert the argument at index " + std::to_string(index);
  if (index < Length())
    message += " (" + DescribeScriptValueType((*function_info_)[index]) + ")";
  message += ".";
  ThrowTypeError(message);
}

void BindingArgumentCursor::ThrowTypeError(std::string_view message) const {
  // Only makes the exception pending; control returns to the native caller as usual.
  isolate_->ThrowException(
      v8::Exception::TypeError(MessageString(isolate_, message)));
}

void BindingArgumentCursor::ThrowError(std::string_view message) const {
  isolate_->ThrowException(
      v8::Exception::Error(MessageString(isolate_, message)));
}

}  // namespace engine
