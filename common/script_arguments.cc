// Argument errors of the runtime's native functions and the API methods' error
// thrower.
#include "common/script_arguments.h"

#include <iterator>
#include <string>

#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace {

// Throws the errors that native functions raise for bad arguments, receivers and failed API calls.
// The ScriptArguments methods set has_thrown_ before throwing, and the free functions build their
// texts on top of them, while ErrorThrower works on an isolate without a cursor. Texts made here
// become script strings in MessageString, which yields an empty string if the conversion fails, so
// an error is still thrown.
v8::Local<v8::String> MessageString(v8::Isolate* isolate,
                                    std::string_view message) {
  v8::Local<v8::String> string;
  if (!engine::StringToScript(isolate, message).ToLocal(&string))
    string = v8::String::Empty(isolate);
  return string;
}

}  // namespace

void ScriptArguments::ThrowArgumentError() {
  if (!is_for_property())
    Skip();
  // The flag belongs to this class, so the base method called next cannot set it.
  has_thrown_ = true;
  engine::BindingArgumentCursor::ThrowArgumentError();
}

void ScriptArguments::ThrowErrorWithMessage(std::string_view message) {
  has_thrown_ = true;
  isolate()->ThrowException(
      v8::Exception::Error(MessageString(isolate(), message)));
}

void ScriptArguments::ThrowTypeErrorWithMessage(std::string_view message) {
  has_thrown_ = true;
  isolate()->ThrowException(
      v8::Exception::TypeError(MessageString(isolate(), message)));
}

void ThrowArgumentType(ScriptArguments* arguments,
                       size_t index,
                       const char* name,
                       const char* type) {
  static constexpr const char* kOrdinals[] = {"first", "second", "third",
                                              "fourth", "fifth"};
  // Index 1 gives "second"; index 5 and above lie past the table and read "next".
  const char* ordinal =
      index < std::size(kOrdinals) ? kOrdinals[index] : "next";
  arguments->ThrowTypeErrorWithMessage(std::string("The ") + ordinal +
                                       " argument (" + name + ") must be " +
                                       type);
}

void ThrowArgumentConversionError(ScriptArguments& arguments,
                                  const ScriptInvokerOptions& options,
                                  int index) {
  // Index 0 is the receiver only in a holder-first call; otherwise it is an ordinary argument and
  // gets the error at the end.
  if (index == 0 && options.holder_is_first) {
    if (options.holder_type_name) {
      arguments.ThrowTypeErrorWithMessage(std::string(kIllegalReceiverPrefix) +
                                          options.holder_type_name);
    } else {
      arguments.ThrowTypeErrorWithMessage(kIllegalReceiverError);
    }
    return;
  }
  // The qualified name bypasses ScriptArguments::ThrowArgumentError, whose Skip() could move the
  // cursor. It also leaves has_thrown_ unchanged.
  arguments.engine::BindingArgumentCursor::ThrowArgumentError();
}

ErrorThrower::ErrorThrower(v8::Isolate* isolate) : isolate_(isolate) {}

v8::Isolate* ErrorThrower::GetIsolate() const {
  // A null isolate is looked up at each throw, so the thrower may be constructed before any
  // isolate is entered.
  return isolate_ ? isolate_ : v8::Isolate::GetCurrent();
}

void ErrorThrower::ThrowError(std::string_view message) const {
  v8::Isolate* isolate = GetIsolate();
  // With no isolate current either, the message is dropped without an exception.
  if (!isolate || isolate->IsExecutionTerminating())
    return;
  v8::HandleScope scope(isolate);
  isolate->ThrowException(
      v8::Exception::Error(MessageString(isolate, message)));
}

void ErrorThrower::ThrowTypeError(std::string_view message) const {
  v8::Isolate* isolate = GetIsolate();
  if (!isolate || isolate->IsExecutionTerminating())
    return;
  v8::HandleScope scope(isolate);
  isolate->ThrowException(
      v8::Exception::TypeError(MessageString(isolate, message)));
}

}  // namespace vornelle
