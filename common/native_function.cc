// The translator behind free-standing native functions and the holders it runs.
#include "common/native_function.h"

#include <utility>

#include "common/native_function_template.h"
#include "engine/base/check.h"
#include "engine/binding/binding_callback_holder.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace {

// Marks, on a one-shot function's options object, that it has run.
constexpr char kCalledMarkerName[] = "called";

// Owns one function's callback. Deleted when the bound function (and with it
// the External) is collected, when the isolate is disposed, or right after a
// one-shot function's call.
class NativeFunctionHolder : public engine::BindingCallbackHolderBase {
 public:
  NativeFunctionHolder(v8::Isolate* isolate, NativeFunctionCallback callback)
      : engine::BindingCallbackHolderBase(isolate),
        callback_(std::move(callback)) {}
  ~NativeFunctionHolder() override = default;

  const NativeFunctionCallback& callback() const { return callback_; }

 private:
  const NativeFunctionCallback callback_;
};

bool HasOwn(v8::Local<v8::Context> context,
            v8::Local<v8::Object> object,
            const char* name) {
  return object
      ->HasOwnProperty(context, engine::InternalizedStringToScript(
                                    context->GetIsolate(), name))
      .FromMaybe(false);
}

// The callback behind every function made here. Its data is a two-element array
// that script never sees: the holder's External and the options object.
void Translate(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ScriptArguments arguments(info);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  CHECK(info.Data()->IsArray()) << "a native function without its holder";
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  v8::Local<v8::Value> external;
  v8::Local<v8::Value> options_value;
  if (!data->Get(context, 0).ToLocal(&external) ||
      !data->Get(context, 1).ToLocal(&options_value))
    return;
  CHECK(external->IsExternal() && options_value->IsObject());
  v8::Local<v8::Object> options = options_value.As<v8::Object>();

  bool one_time = HasOwn(context, options, kOneTimeOptionName);
  if (one_time) {
    if (HasOwn(context, options, kCalledMarkerName)) {
      // The holder is gone: nothing of it may be touched.
      arguments.ThrowTypeErrorWithMessage(kOneTimeCalledTwiceError);
      return;
    }
    if (!options
             ->CreateDataProperty(
                 context,
                 engine::InternalizedStringToScript(isolate, kCalledMarkerName),
                 v8::True(isolate))
             .FromMaybe(false)) {
      return;
    }
  }
  ScriptDispatchPolicy::CallScope scope(arguments);
  auto* holder =
      static_cast<NativeFunctionHolder*>(external.As<v8::External>()->Value());
  if (!one_time) {
    // Copied: the callback's bound state must outlive anything the call
    // releases.
    NativeFunctionCallback callback = holder->callback();
    callback(&arguments);
    return;
  }
  NativeFunctionCallback callback = holder->callback();
  delete holder;
  callback(&arguments);
}

}  // namespace

// Made with its own data rather than by binding one translator function with
// script's bind: a bind that script replaced would be handed the translator and
// the holders' Externals, and could call a one-shot holder after it was freed.
v8::Local<v8::Function> CreateFunctionFromNativeCallback(
    v8::Isolate* isolate,
    NativeFunctionCallback callback,
    bool one_time) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto* holder = new NativeFunctionHolder(isolate, std::move(callback));
  v8::Local<v8::Object> options = v8::Object::New(isolate);
  if (one_time) {
    CHECK(options
              ->CreateDataProperty(context,
                                   engine::InternalizedStringToScript(
                                       isolate, kOneTimeOptionName),
                                   v8::True(isolate))
              .FromMaybe(false));
  }
  v8::Local<v8::Value> elements[] = {holder->GetHandle(isolate), options};
  v8::Local<v8::Array> data = v8::Array::New(isolate, elements, 2);
  v8::Local<v8::Function> function;
  CHECK(v8::Function::New(context, &Translate, data, 0,
                          v8::ConstructorBehavior::kThrow)
            .ToLocal(&function));
  return scope.Escape(function);
}

}  // namespace vornelle
