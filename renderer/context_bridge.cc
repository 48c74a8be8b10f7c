// The context bridge: value passes, proxy functions and bridged promises.
#include "renderer/context_bridge.h"

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "common/native_function.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "common/structured_clone.h"
#include "engine/base/check.h"
#include "engine/content/common/structured_clone_message.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_script_context.h"

namespace vornelle {
namespace {

// The private key under which a proxy holds the function it stands for, so
// that a proxy going back to that function's world is unwrapped.
constexpr char kProxiedFunctionKeyName[] = "vornelle.bridge.proxied-function";

// A proxy's state object: a plain object of the proxy's world with three
// internal fields, read on every call without a property lookup. Script
// never sees it (it is the proxy's data).
enum ProxyStateField {
  kProxyTargetField,
  kProxyReceiverField,
  kProxyKeepAccessorsField,
  kProxyStateFieldCount
};

// What the bridge makes once per isolate of this thread: a renderer's main
// thread has one isolate for its whole life.
struct BridgeIsolateData {
  v8::Isolate* isolate = nullptr;
  v8::Eternal<v8::Private> proxied_function_key;
  v8::Eternal<v8::ObjectTemplate> proxy_state_template;
};

const BridgeIsolateData& IsolateData(v8::Isolate* isolate) {
  thread_local BridgeIsolateData data;
  if (data.isolate != isolate) {
    data = BridgeIsolateData();
    data.isolate = isolate;
    v8::HandleScope scope(isolate);
    data.proxied_function_key.Set(
        isolate,
        v8::Private::ForApi(
            isolate, v8::String::NewFromUtf8(isolate, kProxiedFunctionKeyName,
                                             v8::NewStringType::kInternalized)
                         .ToLocalChecked()));
    v8::Local<v8::ObjectTemplate> state = v8::ObjectTemplate::New(isolate);
    state->SetInternalFieldCount(kProxyStateFieldCount);
    data.proxy_state_template.Set(isolate, state);
  }
  return data;
}

v8::Local<v8::Private> ProxiedFunctionKey(v8::Isolate* isolate) {
  return IsolateData(isolate).proxied_function_key.Get(isolate);
}

void SetBridgePrivate(v8::Local<v8::Context> context,
                      v8::Local<v8::Object> object,
                      v8::Local<v8::Value> value) {
  CHECK(object
            ->SetPrivate(context, ProxiedFunctionKey(context->GetIsolate()),
                         value)
            .FromMaybe(false))
      << "cannot set a private value of the bridge";
}

v8::Local<v8::String> NewString(v8::Isolate* isolate, const char* text) {
  return v8::String::NewFromUtf8(isolate, text).ToLocalChecked();
}

void ThrowTypeErrorIn(v8::Local<v8::Context> context, const char* message) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Context::Scope scope(context);
  isolate->ThrowException(
      v8::Exception::TypeError(NewString(isolate, message)));
}

void ThrowErrorIn(v8::Local<v8::Context> context,
                  v8::Local<v8::String> message) {
  v8::Context::Scope scope(context);
  context->GetIsolate()->ThrowException(v8::Exception::Error(message));
}

// What one top-level pass keeps the same for every value inside it.
struct Pass {
  v8::Local<v8::Context> source;
  bool source_is_window;
  v8::Local<v8::Context> destination;
  BridgeObjectCache* cache;
  bool keep_accessors;
  bool throw_in_destination;

  v8::Isolate* isolate() const { return source->GetIsolate(); }
  v8::Local<v8::Context> error_context() const {
    return throw_in_destination ? destination : source;
  }
};

v8::MaybeLocal<v8::Value> BridgeValueAtDepth(const Pass& pass,
                                             v8::Local<v8::Value> value,
                                             v8::Local<v8::Value> receiver,
                                             int depth);

// Objects that cross by structured clone rather than member by member.
bool IsClonedKind(v8::Local<v8::Value> value) {
  return value->IsDate() || value->IsBigIntObject() ||
         value->IsBooleanObject() || value->IsNumberObject() ||
         value->IsStringObject() || value->IsSymbolObject() ||
         value->IsNativeError() || value->IsRegExp() || value->IsPromise() ||
         value->IsMap() || value->IsSet() || value->IsMapIterator() ||
         value->IsSetIterator() || value->IsWeakMap() || value->IsWeakSet() ||
         value->IsArrayBuffer() || value->IsArrayBufferView() ||
         value->IsArray() || value->IsDataView() ||
         value->IsSharedArrayBuffer() || value->IsGeneratorObject() ||
         value->IsWasmMemoryObject() || value->IsProxy() ||
         value->IsWasmModuleObject() || value->IsModuleNamespaceObject() ||
         value->IsExternal();
}

// ----- Functions -----

void InvokeBridgedFunction(const v8::FunctionCallbackInfo<v8::Value>& info);

v8::MaybeLocal<v8::Value> BridgeFunction(const Pass& pass,
                                         v8::Local<v8::Function> function,
                                         v8::Local<v8::Value> receiver) {
  v8::Isolate* isolate = pass.isolate();
  v8::Local<v8::Value> proxied;
  {
    v8::Context::Scope source_scope(pass.source);
    if (!function->GetPrivate(pass.source, ProxiedFunctionKey(isolate))
             .ToLocal(&proxied)) {
      return {};
    }
  }
  v8::Context::Scope destination_scope(pass.destination);
  if (proxied->IsFunction()) {
    // A proxy going back to the world of the function it stands for.
    v8::Local<v8::Context> home;
    if (proxied.As<v8::Function>()->GetCreationContext().ToLocal(&home) &&
        home == pass.destination) {
      return proxied;
    }
  }
  v8::Local<v8::Object> state;
  if (!IsolateData(isolate)
           .proxy_state_template.Get(isolate)
           ->NewInstance(pass.destination)
           .ToLocal(&state)) {
    return {};
  }
  // A function with no context to call it in (the proxy then does
  // nothing) is found here once, not on every call.
  v8::Local<v8::Context> function_context;
  state->SetInternalField(
      kProxyTargetField,
      function->GetCreationContext().ToLocal(&function_context)
          ? v8::Local<v8::Value>(function)
          : v8::Local<v8::Value>(v8::Undefined(isolate)));
  state->SetInternalField(kProxyReceiverField, receiver);
  state->SetInternalField(kProxyKeepAccessorsField,
                          v8::Boolean::New(isolate, pass.keep_accessors));
  v8::Local<v8::Function> proxy;
  if (!v8::Function::New(pass.destination, &InvokeBridgedFunction, state, 0,
                         v8::ConstructorBehavior::kAllow)
           .ToLocal(&proxy)) {
    return {};
  }
  SetBridgePrivate(pass.destination, proxy, function);
  pass.cache->Store(function, proxy);
  return proxy;
}

// Passes one argument or result; primitives skip the pass.
bool PassValue(v8::Local<v8::Context> from,
               v8::Local<v8::Context> to,
               v8::Local<v8::Value> value,
               v8::Local<v8::Value> receiver,
               bool keep_accessors,
               bool throw_in_destination,
               BridgeObjectCache* cache,
               v8::Local<v8::Value>* out) {
  if (!value->IsObject()) {
    *out = value;
    return true;
  }
  return BridgeValueToContext(from, to, value, receiver, keep_accessors,
                              throw_in_destination, cache)
      .ToLocal(out);
}

// A proxy's call. The common call passes primitives both ways: it reads two
// fields of the state, calls the target and hands its result back, with no
// pass, cache, context lookup or context switch of its own. Objects met on
// the way (arguments, the result, a thrown value) take the full pass, which
// looks the target's context up then.
void InvokeBridgedFunction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The engine's call of an API function has its handle scope open.
  // The data is always the state BridgeFunction made from the state
  // template (only it makes functions with this callback), and its target
  // field a function, or undefined when the target has no context to call
  // it in: the proxy then does nothing.
  v8::Local<v8::Object> state = info.Data().As<v8::Object>();
  v8::Local<v8::Value> target_value =
      state->GetInternalField(kProxyTargetField);
  if (target_value->IsUndefined())
    return;
  v8::Local<v8::Function> target = target_value.As<v8::Function>();
  v8::Local<v8::Value> receiver = state->GetInternalField(kProxyReceiverField);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> calling = isolate->GetCurrentContext();

  // Looked up on the first object met: the target's context and whether
  // accessors are kept.
  v8::Local<v8::Context> target_context;
  bool keep_accessors = false;
  auto look_up_target = [&]() -> bool {
    if (!target_context.IsEmpty())
      return true;
    v8::Local<v8::Value> keep_value =
        state->GetInternalField(kProxyKeepAccessorsField);
    if (!keep_value->IsBoolean() ||
        !target->GetCreationContext().ToLocal(&target_context)) {
      return false;
    }
    keep_accessors = keep_value.As<v8::Boolean>()->Value();
    return true;
  };

  // The arguments, failures raised in the calling context. Primitives need
  // no pass (nor the target context entered).
  const int argc = info.Length();
  constexpr int kInlineArguments = 8;
  v8::Local<v8::Value> inline_arguments[kInlineArguments];
  std::vector<v8::Local<v8::Value>> more_arguments;
  v8::Local<v8::Value>* arguments = inline_arguments;
  if (argc > kInlineArguments) {
    more_arguments.resize(size_t(argc));
    arguments = more_arguments.data();
  }
  int first_object = argc;
  for (int i = 0; i < argc; ++i) {
    v8::Local<v8::Value> argument = info[i];
    if (argument->IsObject()) {
      first_object = i;
      break;
    }
    arguments[i] = argument;
  }
  if (first_object < argc) {
    if (!look_up_target())
      return;
    // One cache for all the arguments of this call.
    BridgeObjectCache cache;
    v8::Local<v8::Object> calling_global = calling->Global();
    v8::Context::Scope target_scope(target_context);
    for (int i = first_object; i < argc; ++i) {
      v8::Local<v8::Value> argument = info[i];
      if (!argument->IsObject()) {
        arguments[i] = argument;
        continue;
      }
      if (!BridgeValueToContext(calling, target_context, argument,
                                calling_global, keep_accessors,
                                /*throw_in_destination=*/false, &cache)
               .ToLocal(&arguments[i])) {
        return;
      }
    }
  }

  // The call; what it throws does not cross, only its message. The call
  // runs the target in its own context whichever context is current, so an
  // all-primitive call does not switch to the target's first.
  v8::Local<v8::Value> result;
  v8::Local<v8::String> thrown_message;
  {
    v8::TryCatch try_catch(isolate);
    v8::MaybeLocal<v8::Value> maybe_result = target->Call(
        target_context.IsEmpty() ? calling : target_context, receiver, argc,
        arguments);
    if (!maybe_result.ToLocal(&result)) {
      if (!try_catch.HasCaught())
        return;
      if (!try_catch.CanContinue()) {
        try_catch.ReThrow();
        return;
      }
      thrown_message = NewString(isolate, kBridgeCallFailedMessage);
      v8::Local<v8::Value> exception = try_catch.Exception();
      if (exception->IsObject() && look_up_target()) {
        v8::Context::Scope target_scope(target_context);
        v8::TryCatch read_catch(isolate);
        v8::Local<v8::Value> message;
        if (exception.As<v8::Object>()
                ->Get(target_context, NewString(isolate, "message"))
                .ToLocal(&message) &&
            message->IsString()) {
          thrown_message = message.As<v8::String>();
        }
      }
    }
  }
  if (!thrown_message.IsEmpty()) {
    ThrowErrorIn(calling, thrown_message);
    return;
  }

  // The result, back in the calling context.
  if (!result->IsObject()) {
    info.GetReturnValue().Set(result);
    return;
  }
  if (!look_up_target())
    return;
  v8::Local<v8::String> failure;
  {
    v8::Context::Scope target_scope(target_context);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> passed;
    if (PassValue(target_context, calling, result, target_context->Global(),
                  keep_accessors, /*throw_in_destination=*/true, nullptr,
                  &passed)) {
      info.GetReturnValue().Set(passed);
      return;
    }
    if (!try_catch.CanContinue()) {
      try_catch.ReThrow();
      return;
    }
    v8::Local<v8::Message> message = try_catch.Message();
    failure = message.IsEmpty() ? NewString(isolate, kBridgeResultFailedMessage)
                                : message->Get();
  }
  ThrowErrorIn(calling, failure);
}

// ----- Promises -----

// One reaction's share of a bridged promise. The reaction takes the context
// handles when it runs, so it acts at most once.
struct BridgePromiseReactionState {
  std::shared_ptr<ScriptPromiseBase> promise;
  v8::Isolate* isolate = nullptr;
  v8::Global<v8::Context> source;
  v8::Global<v8::Context> destination;
};

void SettleBridgedPromise(BridgePromiseReactionState* state,
                          v8::Local<v8::Value> value,
                          bool fulfilled) {
  v8::Isolate* isolate = state->isolate;
  CHECK(isolate && isolate == v8::Isolate::GetCurrent());
  v8::HandleScope handle_scope(isolate);
  v8::Global<v8::Context> source_handle = std::move(state->source);
  v8::Global<v8::Context> destination_handle = std::move(state->destination);
  std::shared_ptr<ScriptPromiseBase> promise = std::move(state->promise);
  if (source_handle.IsEmpty() || destination_handle.IsEmpty() || !promise)
    return;
  v8::Local<v8::Context> source = source_handle.Get(isolate);
  v8::Local<v8::Context> destination = destination_handle.Get(isolate);

  v8::Local<v8::Value> passed;
  v8::Local<v8::String> failure;
  {
    v8::TryCatch try_catch(isolate);
    if (!PassValue(source, destination, value, source->Global(),
                   /*keep_accessors=*/false, /*throw_in_destination=*/true,
                   nullptr, &passed)) {
      if (!try_catch.CanContinue()) {
        try_catch.ReThrow();
        return;
      }
      v8::Local<v8::Message> message = try_catch.Message();
      failure =
          !message.IsEmpty()
              ? message->Get()
              : NewString(isolate, fulfilled ? kBridgeFulfilmentFailedMessage
                                             : kBridgeRejectionFailedMessage);
    }
  }
  PromiseSettleScope settle_scope(*promise);
  v8::Context::Scope destination_scope(destination);
  if (!failure.IsEmpty()) {
    static_cast<void>(promise->GetResolver()
                          ->Reject(destination, v8::Exception::Error(failure))
                          .IsJust());
  } else if (fulfilled) {
    static_cast<void>(
        promise->GetResolver()->Resolve(destination, passed).IsJust());
  } else {
    static_cast<void>(
        promise->GetResolver()->Reject(destination, passed).IsJust());
  }
}

void OnBridgedPromiseFulfilled(BridgePromiseReactionState* state,
                               v8::Local<v8::Value> value) {
  SettleBridgedPromise(state, value, /*fulfilled=*/true);
}

void OnBridgedPromiseRejected(BridgePromiseReactionState* state,
                              v8::Local<v8::Value> reason) {
  SettleBridgedPromise(state, reason, /*fulfilled=*/false);
}

v8::MaybeLocal<v8::Value> BridgePromise(const Pass& pass,
                                        v8::Local<v8::Promise> promise) {
  v8::Isolate* isolate = pass.isolate();
  v8::Local<v8::Function> on_fulfilled;
  v8::Local<v8::Function> on_rejected;
  std::shared_ptr<ScriptPromiseBase> bridged;
  {
    v8::Context::Scope destination_scope(pass.destination);
    bridged = std::make_shared<ScriptPromiseBase>(isolate);
    auto make_state = [&] {
      auto state = std::make_shared<BridgePromiseReactionState>();
      state->promise = bridged;
      state->isolate = isolate;
      state->source.Reset(isolate, pass.source);
      state->destination.Reset(isolate, pass.destination);
      return state;
    };
    std::shared_ptr<BridgePromiseReactionState> fulfil_state = make_state();
    std::shared_ptr<BridgePromiseReactionState> reject_state = make_state();
    on_fulfilled = CreateFunctionFromNativeCallback(
        isolate,
        [fulfil_state](ScriptArguments* arguments) {
          OnBridgedPromiseFulfilled(fulfil_state.get(), arguments->PeekNext());
        },
        /*one_time=*/true);
    on_rejected = CreateFunctionFromNativeCallback(
        isolate,
        [reject_state](ScriptArguments* arguments) {
          OnBridgedPromiseRejected(reject_state.get(), arguments->PeekNext());
        },
        /*one_time=*/true);
  }
  if (on_fulfilled.IsEmpty() || on_rejected.IsEmpty())
    return {};
  {
    // The engine's own reaction, not the script-visible `then`.
    v8::Context::Scope source_scope(pass.source);
    if (promise->Then(pass.source, on_fulfilled, on_rejected).IsEmpty())
      return {};
  }
  v8::Local<v8::Value> result = bridged->GetHandle();
  pass.cache->Store(promise, result);
  return result;
}

// ----- Errors, arrays, clones, plain objects -----

v8::MaybeLocal<v8::Value> BridgeError(const Pass& pass,
                                      v8::Local<v8::Object> error) {
  v8::Isolate* isolate = pass.isolate();
  v8::Local<v8::String> message;
  {
    v8::Context::Scope source_scope(pass.source);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> value;
    if (error->Get(pass.source, NewString(isolate, "message"))
            .ToLocal(&value) &&
        value->IsString()) {
      message = value.As<v8::String>();
    } else {
      try_catch.Reset();
      message = v8::Exception::CreateMessage(isolate, error)->Get();
    }
  }
  v8::Context::Scope destination_scope(pass.destination);
  return v8::Exception::Error(message);
}

v8::MaybeLocal<v8::Value> BridgeArray(const Pass& pass,
                                      v8::Local<v8::Array> array,
                                      int depth) {
  v8::Isolate* isolate = pass.isolate();
  const uint32_t length = array->Length();
  v8::Local<v8::Array> copy;
  {
    v8::Context::Scope destination_scope(pass.destination);
    copy = v8::Array::New(isolate, length <= INT_MAX ? int(length) : 0);
  }
  for (uint32_t i = 0; i < length; ++i) {
    v8::Local<v8::Value> element;
    {
      v8::Context::Scope source_scope(pass.source);
      if (!array->Get(pass.source, i).ToLocal(&element))
        return {};
    }
    v8::Local<v8::Value> passed;
    if (!BridgeValueAtDepth(pass, element, array, depth + 1).ToLocal(&passed))
      return {};
    v8::Context::Scope destination_scope(pass.destination);
    v8::Maybe<bool> done =
        copy->CreateDataProperty(pass.destination, i, passed);
    if (done.IsNothing())
      return {};
    if (!done.FromJust()) {
      ThrowTypeErrorIn(pass.error_context(), kBridgeResultFailedMessage);
      return {};
    }
  }
  pass.cache->Store(array, copy);
  return copy;
}

v8::MaybeLocal<v8::Value> BridgeClone(const Pass& pass,
                                      v8::Local<v8::Value> value) {
  v8::Isolate* isolate = pass.isolate();
  engine::StructuredCloneMessage message;
  {
    v8::Context::Scope error_scope(pass.error_context());
    if (!SerializeScriptValue(isolate, value, &message))
      return {};
  }
  v8::Context::Scope destination_scope(pass.destination);
  v8::Local<v8::Value> copy =
      DeserializeScriptValue(isolate, message.data(), message.size());
  if (copy.IsEmpty()) {
    ThrowErrorIn(pass.error_context(),
                 NewString(isolate, kCouldNotCloneMessage));
    return {};
  }
  pass.cache->Store(value, copy);
  return copy;
}

// A property key as a name (integer keys come as numbers).
v8::Local<v8::Name> KeyName(v8::Local<v8::Context> context,
                            v8::Local<v8::Value> key) {
  if (key->IsName())
    return key.As<v8::Name>();
  return key->ToString(context).ToLocalChecked();
}

bool HasOwn(v8::Local<v8::Context> context,
            v8::Local<v8::Object> object,
            const char* name) {
  return object->HasOwnProperty(context, NewString(context->GetIsolate(), name))
      .FromMaybe(false);
}

// Recreates an accessor of `object` under `key` on `copy` with proxies.
// False when a proxy could not be made (an exception is pending).
bool BridgeAccessor(const Pass& pass,
                    v8::Local<v8::Object> object,
                    v8::Local<v8::Object> copy,
                    v8::Local<v8::Value> key,
                    v8::Local<v8::Object> descriptor) {
  v8::Isolate* isolate = pass.isolate();
  v8::Local<v8::Value> getter;
  v8::Local<v8::Value> setter;
  {
    v8::Context::Scope source_scope(pass.source);
    v8::Local<v8::Value> value;
    if (HasOwn(pass.source, descriptor, "get") &&
        descriptor->Get(pass.source, NewString(isolate, "get"))
            .ToLocal(&value) &&
        value->IsFunction()) {
      getter = value;
    }
    if (HasOwn(pass.source, descriptor, "set") &&
        descriptor->Get(pass.source, NewString(isolate, "set"))
            .ToLocal(&value) &&
        value->IsFunction()) {
      setter = value;
    }
  }
  v8::Local<v8::Value> passed_getter;
  v8::Local<v8::Value> passed_setter;
  // Accessors pass at depth 1 wherever they sit: the limit never stops them.
  if (!getter.IsEmpty() &&
      !BridgeValueAtDepth(pass, getter, object, 1).ToLocal(&passed_getter)) {
    return false;
  }
  if (!setter.IsEmpty() &&
      !BridgeValueAtDepth(pass, setter, object, 1).ToLocal(&passed_setter)) {
    return false;
  }
  v8::Context::Scope destination_scope(pass.destination);
  v8::PropertyDescriptor accessor(passed_getter, passed_setter);
  static_cast<void>(copy->DefineProperty(pass.destination,
                                         KeyName(pass.destination, key),
                                         accessor)
                        .IsJust());
  return true;
}

v8::MaybeLocal<v8::Value> BridgeObjectProperties(const Pass& pass,
                                                 v8::Local<v8::Object> object,
                                                 int depth) {
  v8::Isolate* isolate = pass.isolate();
  v8::Local<v8::Object> copy;
  {
    v8::Context::Scope destination_scope(pass.destination);
    copy = v8::Object::New(isolate);
  }
  // Before the members, so that a member referring back finds the copy.
  pass.cache->Store(object, copy);

  v8::Local<v8::Array> keys;
  {
    v8::Context::Scope source_scope(pass.source);
    v8::TryCatch try_catch(isolate);
    if (!object
             ->GetPropertyNames(pass.source, v8::KeyCollectionMode::kOwnOnly,
                                v8::ONLY_ENUMERABLE,
                                v8::IndexFilter::kIncludeIndices,
                                v8::KeyConversionMode::kKeepNumbers)
             .ToLocal(&keys)) {
      return copy;
    }
  }
  const uint32_t count = keys->Length();
  for (uint32_t i = 0; i < count; ++i) {
    v8::Local<v8::Value> key;
    v8::Local<v8::Value> value;
    {
      v8::Context::Scope source_scope(pass.source);
      if (!keys->Get(pass.source, i).ToLocal(&key))
        return {};
      if (pass.keep_accessors) {
        v8::Local<v8::Value> descriptor;
        if (!object
                 ->GetOwnPropertyDescriptor(pass.source,
                                            KeyName(pass.source, key))
                 .ToLocal(&descriptor)) {
          return {};
        }
        if (!descriptor->IsObject())
          continue;  // gone since the keys were listed
        v8::Local<v8::Object> fields = descriptor.As<v8::Object>();
        if (HasOwn(pass.source, fields, "get") ||
            HasOwn(pass.source, fields, "set")) {
          if (!BridgeAccessor(pass, object, copy, key, fields))
            return {};
          continue;
        }
      }
      // A member that went, or whose getter throws, is left out.
      v8::TryCatch try_catch(isolate);
      if (!object->Has(pass.source, key).FromMaybe(false) ||
          !object->Get(pass.source, key).ToLocal(&value)) {
        if (!try_catch.CanContinue()) {
          try_catch.ReThrow();
          return {};
        }
        continue;
      }
    }
    v8::Local<v8::Value> passed;
    if (!BridgeValueAtDepth(pass, value, object, depth + 1).ToLocal(&passed))
      return {};
    v8::Context::Scope destination_scope(pass.destination);
    // An own data property: no setter of the destination's prototypes runs,
    // and a key "__proto__" stays a key.
    v8::Maybe<bool> done =
        key->IsNumber()
            ? copy->CreateDataProperty(
                  pass.destination,
                  key->Uint32Value(pass.destination).FromMaybe(0), passed)
            : copy->CreateDataProperty(pass.destination, key.As<v8::Name>(),
                                       passed);
    if (done.IsNothing())
      return {};
  }
  return copy;
}

v8::MaybeLocal<v8::Value> BridgeValueAtDepth(const Pass& pass,
                                             v8::Local<v8::Value> value,
                                             v8::Local<v8::Value> receiver,
                                             int depth) {
  if (depth >= kBridgeMaxDepth) {
    ThrowTypeErrorIn(pass.error_context(), kBridgeDepthLimitMessage);
    return {};
  }
  if (!value->IsObject())
    return value;  // primitives are shared by the contexts of one isolate
  v8::Local<v8::Value> cached;
  if (pass.cache->Find(value).ToLocal(&cached))
    return cached;
  if (value->IsFunction())
    return BridgeFunction(pass, value.As<v8::Function>(), receiver);
  if (value->IsPromise())
    return BridgePromise(pass, value.As<v8::Promise>());
  if (value->IsNativeError())
    return BridgeError(pass, value.As<v8::Object>());
  if (value->IsArray())
    return BridgeArray(pass, value.As<v8::Array>(), depth);
  if (pass.source_is_window) {
    if (engine::DomNode* node = engine::DomScriptContext::Unwrap(value)) {
      if (engine::DomScriptContext* destination =
              engine::DomScriptContext::From(pass.destination)) {
        v8::Context::Scope destination_scope(pass.destination);
        return destination->Wrap(node);
      }
    }
    v8::Context::Scope destination_scope(pass.destination);
    v8::Local<v8::Object> blob;
    if (engine::DomCopyBlob(pass.isolate(), value).ToLocal(&blob))
      return blob;
  }
  if (IsClonedKind(value))
    return BridgeClone(pass, value);
  return BridgeObjectProperties(pass, value.As<v8::Object>(), depth + 1);
}

}  // namespace

v8::MaybeLocal<v8::Value> BridgeObjectCache::Find(
    v8::Local<v8::Value> value) const {
  if (!value->IsObject())
    return {};
  v8::Local<v8::Object> object = value.As<v8::Object>();
  auto [begin, end] = entries_.equal_range(object->GetIdentityHash());
  for (auto it = begin; it != end; ++it) {
    if (it->second.source == object)
      return it->second.result;
  }
  return {};
}

void BridgeObjectCache::Store(v8::Local<v8::Value> value,
                              v8::Local<v8::Value> result) {
  if (!value->IsObject())
    return;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  const int64_t hash = object->GetIdentityHash();
  auto [begin, end] = entries_.equal_range(hash);
  for (auto it = begin; it != end; ++it) {
    if (it->second.source == object) {
      it->second.result = result;
      return;
    }
  }
  entries_.emplace(hash, Entry{object, result});
}

v8::MaybeLocal<v8::Value> BridgeValueToContext(
    v8::Local<v8::Context> source,
    v8::Local<v8::Context> destination,
    v8::Local<v8::Value> value,
    v8::Local<v8::Value> receiver,
    bool keep_accessors,
    bool throw_in_destination,
    BridgeObjectCache* cache) {
  // No handle scope here: a shared cache keeps this pass's handles for the
  // passes after it.
  BridgeObjectCache fresh_cache;
  Pass pass{source,         engine::DomScriptContext::From(source) != nullptr,
            destination,    cache ? cache : &fresh_cache,
            keep_accessors, throw_in_destination};
  return BridgeValueAtDepth(pass, value, receiver, 0);
}

}  // namespace vornelle
