// The world bridge module's four functions.
#include "renderer/context_bridge_module.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "common/api/module_function.h"
#include "common/script_arguments.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/web_local_frame.h"
#include "renderer/context_bridge.h"

namespace vornelle {
namespace {

// Lets script in one JavaScript world of a frame act on another: run a function there, put a value
// on its global object, or replace a value or define an accessor at a path in the main world.
// Operations that take a world id find the destination from the current context; those that take a
// path find it from the creation context of the object they are given. BridgeValueToContext then
// carries values across before they are used. Script can run during many of these steps, so
// TryCatch scopes turn ordinary exceptions into error text or drop them, while a termination is
// rethrown. Errors for the caller are thrown only once those scopes have closed.
constexpr char kRunFunctionInWorldName[] = "runFunctionInWorld";
constexpr char kPublishToWorldName[] = "publishToWorld";
constexpr char kReplaceMainWorldValueName[] = "replaceMainWorldValue";
constexpr char kDefineMainWorldAccessorName[] = "defineMainWorldAccessor";
constexpr char kCalleeOptionName[] = "callee";
constexpr char kArgumentsOptionName[] = "args";

// The length is passed explicitly, so `text` needs no terminating NUL. ToLocalChecked ends the
// process if V8 cannot make the string, so there is no failure for callers to handle.
v8::Local<v8::String> NewString(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal, int(text.size()))
      .ToLocalChecked();
}

// Throws an Error with `message` in `context`.
void ThrowErrorIn(v8::Local<v8::Context> context, std::string_view message) {
  v8::Isolate* isolate = context->GetIsolate();
  // Exception::Error builds its object in the entered context, so this scope makes the Error
  // belong to `context` even when another world's context was entered. Call this outside any
  // TryCatch, which would otherwise catch the new exception.
  v8::Context::Scope scope(context);
  isolate->ThrowException(v8::Exception::Error(NewString(isolate, message)));
}

// The text of a caught exception, or the fixed one when it has none.
std::string ExceptionText(v8::Isolate* isolate, const v8::TryCatch& try_catch) {
  if (try_catch.Exception().IsEmpty())
    return kBridgeUnknownFailure;
  // Turning the exception into text can run its own toString and throw again. The nested scope
  // catches that second exception, and the null check below then selects the fixed text. A thrown
  // new Error("x") yields "Error: x".
  v8::TryCatch nested(isolate);
  v8::String::Utf8Value text(isolate, try_catch.Exception());
  if (!*text)
    return kBridgeUnknownFailure;
  return std::string(*text, size_t(text.length()));
}

// True when `try_catch` caught a termination, which is left to go on.
bool Terminating(v8::TryCatch& try_catch) {
  // CanContinue is also true when nothing was caught, so this may be called after a success. After
  // a true result the caller must return without running more script, because the rethrown
  // termination goes on once its TryCatch closes.
  if (try_catch.CanContinue())
    return false;
  try_catch.ReThrow();
  return true;
}

// The main-world context of the frame of `object`'s creation context, or
// empty.
v8::MaybeLocal<v8::Context> MainWorldContextOf(v8::Local<v8::Object> object) {
  v8::Local<v8::Context> creation;
  if (!object->GetCreationContext().ToLocal(&creation))
    return {};
  engine::LocalWebFrame* frame =
      engine::LocalWebFrame::FrameForContext(creation);
  if (!frame)
    return {};
  // World 0 is the main world. The frame comes from the object itself, not from the current
  // context, so the result does not depend on which world is calling.
  v8::Local<v8::Context> main = frame->ScriptContextForWorld(0);
  if (main.IsEmpty())
    return {};
  return main;
}

// Follows `path` but its last element from the global object of `context`;
// false when a step is missing or not an object.
bool WalkPath(v8::Local<v8::Context> context,
              const std::vector<std::string>& path,
              v8::Local<v8::Object>* out) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Context::Scope scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Object> current = context->Global();
  // For {"a", "b", "c"} the loop reads a and then b, leaving a.b in `current`; the caller uses "c"
  // itself. Writing i + 1 < size avoids the wraparound of size - 1 on an empty path, which yields
  // the global object.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    v8::Local<v8::Value> next;
    // Get can run a getter, and one that throws counts as a missing step. Functions pass IsObject,
    // so a path may go through a constructor to its prototype.
    if (!current->Get(context, NewString(isolate, path[i])).ToLocal(&next) ||
        !next->IsObject()) {
      // The result is not needed, since both cases return false. The call matters for its rethrow,
      // which keeps a termination going.
      Terminating(try_catch);
      return false;
    }
    current = next.As<v8::Object>();
  }
  *out = current;
  return true;
}

// The steps of runFunctionInWorld. False with the text of the Error to throw
// in the calling world, or with no text when a termination goes on; the
// steps themselves throw nothing (their TryCatch scopes would swallow it).
bool RunFunctionInWorldSteps(ScriptArguments* arguments,
                             int32_t world_id,
                             v8::Local<v8::Value>* out,
                             std::string* failure) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> undefined = v8::Undefined(isolate);
  // Taken before any target scope is entered: the options and the argument list are read in this
  // context, and the result is passed back to it.
  v8::Local<v8::Context> calling = isolate->GetCurrentContext();

  v8::Local<v8::Value> options_value = arguments->PeekNext();
  // The world id has already been consumed, so the next argument is the options. Functions are
  // objects to V8 and must be excluded by name.
  if (arguments->next() >= arguments->Length() || !options_value->IsObject() ||
      options_value->IsFunction()) {
    *failure = kBridgeOptionsError;
    return false;
  }
  v8::Local<v8::Object> options = options_value.As<v8::Object>();
  v8::Local<v8::Value> callee_value;
  {
    v8::TryCatch try_catch(isolate);
    if (!options->Get(calling, NewString(isolate, kCalleeOptionName))
             .ToLocal(&callee_value)) {
      if (Terminating(try_catch))
        return false;
      // A getter that throws is treated like an absent option, so the caller gets the
      // missing-callee error and not the getter's own exception.
      callee_value = undefined;
    }
  }
  if (!callee_value->IsFunction()) {
    *failure = kBridgeMissingCalleeError;
    return false;
  }
  v8::Local<v8::Value> list_value;
  {
    v8::TryCatch try_catch(isolate);
    if (!options->Get(calling, NewString(isolate, kArgumentsOptionName))
             .ToLocal(&list_value)) {
      if (Terminating(try_catch))
        return false;
      // Reads as no list at all: if the getter for `args` throws, the function still runs, with no
      // arguments.
      list_value = undefined;
    }
  }
  // Only undefined means "no arguments"; null is refused like every other value that is not an
  // array.
  if (!list_value->IsUndefined() && !list_value->IsArray()) {
    *failure = kBridgeArgumentListError;
    return false;
  }

  v8::Local<v8::String> source_text;
  {
    v8::TryCatch try_catch(isolate);
    // Uses the built-in Function.prototype.toString, so a toString that script put on the function
    // is not consulted. Only the text crosses over: variables the callee closed over do not exist
    // for the new function.
    if (!callee_value.As<v8::Function>()
             ->FunctionProtoToString(calling)
             .ToLocal(&source_text)) {
      if (Terminating(try_catch))
        return false;
    }
  }
  if (source_text.IsEmpty()) {
    *failure = kBridgeNoSourceError;
    return false;
  }

  v8::Local<v8::Context> target;
  {
    v8::TryCatch try_catch(isolate);
    // GetWorldContext looks up the frame through the current context, so this has to come before
    // the target scope is entered.
    if (!GetWorldContext(isolate, world_id).ToLocal(&target)) {
      if (Terminating(try_catch))
        return false;
      *failure = "No context of world " + std::to_string(world_id) +
                 " can be reached from here.";
      return false;
    }
  }

  // Every failure below is thrown in the calling world with the text of
  // what went wrong: no object of the target world reaches the caller.
  v8::Local<v8::Function> function;
  {
    v8::Context::Scope target_scope(target);
    v8::TryCatch try_catch(isolate);
    // The parentheses make the text an expression whose value is the function. Without them
    // "function(a) { return a; }" is a syntax error, and a named function would be a declaration
    // with no completion value. Text that is no expression, such as "function f() { [native code]
    // }" for a built-in, fails at the compile below.
    v8::Local<v8::String> wrapped = v8::String::Concat(
        isolate,
        v8::String::Concat(isolate, NewString(isolate, "("), source_text),
        NewString(isolate, ")"));
    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(target, wrapped).ToLocal(&script)) {
      if (Terminating(try_catch))
        return false;
      // The text is copied out while `try_catch` still holds the exception, and only that string
      // leaves the target world.
      std::string text = ExceptionText(isolate, try_catch);
      *failure = text;
      return false;
    }
    v8::Local<v8::Value> completion;
    if (!script->Run(target).ToLocal(&completion)) {
      if (Terminating(try_catch))
        return false;
      std::string text = ExceptionText(isolate, try_catch);
      *failure = text;
      return false;
    }
    if (!completion->IsFunction()) {
      *failure = kBridgeNotAFunctionError;
      return false;
    }
    function = completion.As<v8::Function>();
  }

  std::vector<v8::Local<v8::Value>> passed_arguments;
  if (list_value->IsArray()) {
    v8::Local<v8::Array> list = list_value.As<v8::Array>();
    // One cache serves the whole list, so the arguments are passed as one group and not as
    // unrelated values.
    BridgeObjectCache cache;
    const uint32_t count = list->Length();
    // The length is read once, before any element getter can change the list. A hole is read as
    // undefined and keeps its position, so later arguments do not shift.
    for (uint32_t i = 0; i < count; ++i) {
      v8::TryCatch try_catch(isolate);
      v8::Local<v8::Value> element;
      v8::Local<v8::Value> passed;
      if (!list->Get(calling, i).ToLocal(&element) ||
          !BridgeValueToContext(calling, target, element, calling->Global(),
                                /*keep_accessors=*/false,
                                /*throw_in_destination=*/false, &cache)
               .ToLocal(&passed)) {
        // Reading the element and passing it share this failure path. The message names the index
        // and the world instead of the exception's text: a failure on the second element reports
        // index 1.
        if (Terminating(try_catch))
          return false;
        try_catch.Reset();
        *failure = "The argument at index " + std::to_string(i) +
                   " could not be passed to world " + std::to_string(world_id) +
                   ".";
        return false;
      }
      passed_arguments.push_back(passed);
    }
  }

  v8::Local<v8::Value> result;
  {
    v8::Context::Scope target_scope(target);
    v8::TryCatch try_catch(isolate);
    // The receiver is null, so `this` is null in a strict function and the target world's global
    // object in a sloppy one.
    if (!function
             ->Call(target, v8::Null(isolate), int(passed_arguments.size()),
                    passed_arguments.data())
             .ToLocal(&result)) {
      if (Terminating(try_catch))
        return false;
      std::string text = ExceptionText(isolate, try_catch);
      *failure = text;
      return false;
    }
  }

  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> passed;
  // The direction is reversed here: the target world is now the source and the calling world the
  // destination. It runs after the target scope has closed, with the calling context current
  // again.
  if (!BridgeValueToContext(target, calling, result, target->Global(),
                            /*keep_accessors=*/false,
                            /*throw_in_destination=*/false, nullptr)
           .ToLocal(&passed)) {
    if (Terminating(try_catch))
      return false;
    std::string text = ExceptionText(isolate, try_catch);
    try_catch.Reset();
    *failure = text;
    return false;
  }
  *out = passed;
  return true;
}

// The steps report failure as text, and the Error is made here, in the calling world, after all of
// their TryCatch scopes are gone.
v8::Local<v8::Value> RunFunctionInWorld(ScriptArguments* arguments,
                                        int32_t world_id) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> calling = isolate->GetCurrentContext();
  v8::Local<v8::Value> result;
  std::string failure;
  if (RunFunctionInWorldSteps(arguments, world_id, &result, &failure))
    return result;
  if (!failure.empty())
    ThrowErrorIn(calling, failure);
  return v8::Undefined(isolate);
}

// Freezes `object` and every object reachable through its own enumerable
// string-keyed members (typed arrays excepted). `visited` holds every object
// met in this freeze, so a shared sub-object is walked once and a cycle
// stops. False when a member cannot be read or the engine refuses.
bool DeepFreezeObject(
    v8::Local<v8::Context> context,
    v8::Local<v8::Object> object,
    std::unordered_multimap<int, v8::Local<v8::Object>>* visited) {
  // Identity hashes are not unique, so the hash only narrows the search and the handle comparison
  // decides. That is why a multimap is used.
  const int hash = object->GetIdentityHash();
  auto [begin, end] = visited->equal_range(hash);
  for (auto it = begin; it != end; ++it) {
    if (it->second == object)
      return true;
  }
  // Must come before the members are walked. With a.self = a, the inner call finds `a` here and
  // returns true at once, while the outer call still does the freezing; recorded later, the
  // recursion would not end.
  visited->emplace(hash, object);

  v8::Local<v8::Array> names;
  // Own keys only, so prototypes are not frozen. Indices are included, so the elements of an array
  // are reached. Objects held only under symbols or non-enumerable keys are not walked.
  if (!object
           ->GetPropertyNames(context, v8::KeyCollectionMode::kOwnOnly,
                              static_cast<v8::PropertyFilter>(
                                  v8::ONLY_ENUMERABLE | v8::SKIP_SYMBOLS),
                              v8::IndexFilter::kIncludeIndices)
           .ToLocal(&names)) {
    return false;
  }
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name;
    v8::Local<v8::Value> value;
    // This Get runs accessors, so what gets frozen for one is the object its getter returned. On
    // any failure the walk stops, and objects frozen so far stay frozen.
    if (!names->Get(context, i).ToLocal(&name) ||
        !object->Get(context, name).ToLocal(&value)) {
      return false;
    }
    if (value->IsObject() && !value->IsTypedArray() &&
        !DeepFreezeObject(context, value.As<v8::Object>(), visited)) {
      return false;
    }
  }
  // Members are frozen before the object that holds them, so a true result for the outermost
  // object means the whole walk succeeded.
  return object->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen)
      .FromMaybe(false);
}

void PublishToWorld(ScriptArguments* arguments,
                    int32_t world_id,
                    const std::string& key,
                    v8::Local<v8::Value> value) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> calling = isolate->GetCurrentContext();
  if (calling.IsEmpty())
    return;
  v8::Local<v8::Context> target;
  if (!GetWorldContext(isolate, world_id).ToLocal(&target)) {
    ThrowErrorIn(calling, "No context of world " + std::to_string(world_id) +
                              " can be reached from here.");
    return;
  }
  v8::Local<v8::String> name = NewString(isolate, key);
  v8::Local<v8::Object> global = target->Global();
  bool taken = true;
  {
    v8::Context::Scope target_scope(target);
    v8::TryCatch try_catch(isolate);
    // Has also follows the prototype chain, so a key such as "toString" counts as taken although
    // the global object does not own it. A lookup that throws counts as taken too, so nothing is
    // defined when the answer is unknown.
    v8::Maybe<bool> has = global->Has(target, name);
    if (has.IsNothing() && Terminating(try_catch))
      return;
    taken = has.FromMaybe(true);
  }
  if (taken) {
    ThrowErrorIn(calling, kBridgeExistingKeyError);
    return;
  }
  v8::Local<v8::Value> passed;
  {
    v8::Context::Scope target_scope(target);
    // No TryCatch surrounds this call, so an exception it leaves pending goes on to the caller.
    // Nothing has been defined on the target's global object at this point.
    if (!BridgeValueToContext(calling, target, value, calling->Global(),
                              /*keep_accessors=*/false,
                              /*throw_in_destination=*/false, nullptr)
             .ToLocal(&passed)) {
      return;
    }
  }
  v8::Context::Scope target_scope(target);
  if (engine::FeatureList::IsEnabled(kWritableBridgeExports)) {
    v8::TryCatch try_catch(isolate);
    // A failed assignment is not reported: the exception is dropped by the scope and only a
    // termination continues.
    static_cast<void>(global->Set(target, name, passed).IsJust());
    Terminating(try_catch);
    return;
  }
  // Primitives have nothing to freeze. Typed arrays are left out because JavaScript refuses to
  // freeze one that has elements, which would make the whole publish fail. Functions are objects
  // and do get frozen.
  if (passed->IsObject() && !passed->IsTypedArray()) {
    bool frozen = false;
    {
      // This block ends before the Error below is thrown; inside it, `try_catch` would swallow
      // that Error.
      v8::TryCatch try_catch(isolate);
      std::unordered_multimap<int, v8::Local<v8::Object>> visited;
      frozen = DeepFreezeObject(target, passed.As<v8::Object>(), &visited);
      if (!frozen && Terminating(try_catch))
        return;
    }
    if (!frozen) {
      ThrowErrorIn(calling,
                   "The value published as '" + key + "' could not be frozen.");
      return;
    }
  }
  v8::TryCatch try_catch(isolate);
  // Freezing protects the value and these attributes protect the name that holds it. DontEnum is
  // not set, so the key shows up when the global object is enumerated. A refusal by the engine is
  // silent.
  static_cast<void>(global
                        ->DefineOwnProperty(target, name, passed,
                                            static_cast<v8::PropertyAttribute>(
                                                v8::ReadOnly | v8::DontDelete))
                        .IsJust());
  Terminating(try_catch);
}

void ReplaceMainWorldValue(ScriptArguments* arguments,
                           std::vector<std::string> path,
                           v8::Local<v8::Object> value,
                           bool keep_accessors) {
  // path.back() below needs at least one element, and WalkPath would accept an empty path.
  if (path.empty())
    return;
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> main;
  v8::Local<v8::Context> creation;
  v8::Local<v8::Object> holder;
  // Every way to fail here ends the call quietly: no frame, no main world, or a step of the path
  // that is missing. Script gets no sign that nothing was replaced.
  if (!MainWorldContextOf(value).ToLocal(&main) ||
      !value->GetCreationContext().ToLocal(&creation) ||
      !WalkPath(main, path, &holder)) {
    return;
  }
  v8::Context::Scope main_scope(main);
  v8::Local<v8::Value> passed;
  if (!BridgeValueToContext(creation, main, value, creation->Global(),
                            keep_accessors, /*throw_in_destination=*/false,
                            nullptr)
           .ToLocal(&passed)) {
    return;
  }
  v8::TryCatch try_catch(isolate);
  // An ordinary assignment, so a setter already at the path runs and a read-only property stays as
  // it was. An exception from either is dropped.
  static_cast<void>(
      holder->Set(main, NewString(isolate, path.back()), passed).IsJust());
  Terminating(try_catch);
}

// Passes an accessor function from its own world into `main`; an absent
// one (null or undefined) stays absent. False when it cannot be passed or
// does not arrive as a function.
bool PassAccessorFunction(v8::Local<v8::Context> main,
                          v8::Local<v8::Value> function,
                          BridgeObjectCache* cache,
                          v8::Local<v8::Value>* out) {
  // Leaves `*out` as an empty handle, which the property descriptor takes as "no such accessor".
  if (function->IsNullOrUndefined())
    return true;
  if (!function->IsObject())
    return false;
  v8::Local<v8::Context> creation;
  // The source world is the one the function was created in, which need not be the current one.
  if (!function.As<v8::Object>()->GetCreationContext().ToLocal(&creation))
    return false;
  v8::Local<v8::Value> passed;
  if (!BridgeValueToContext(creation, main, function, creation->Global(),
                            /*keep_accessors=*/false,
                            /*throw_in_destination=*/false, cache)
           .ToLocal(&passed) ||
      !passed->IsFunction()) {
    return false;
  }
  *out = passed;
  return true;
}

bool DefineMainWorldAccessor(ScriptArguments* arguments,
                             std::vector<std::string> path,
                             v8::Local<v8::Object> getter,
                             v8::Local<v8::Value> setter) {
  if (path.empty())
    return false;
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> main;
  v8::Local<v8::Object> holder;
  if (!MainWorldContextOf(getter).ToLocal(&main) ||
      !WalkPath(main, path, &holder)) {
    return false;
  }
  v8::Context::Scope main_scope(main);
  BridgeObjectCache cache;
  v8::Local<v8::Value> passed_getter;
  v8::Local<v8::Value> passed_setter;
  // The getter is an object by its type, so it is passed or the call fails; only the setter may be
  // absent. Both use the same cache.
  if (!PassAccessorFunction(main, getter, &cache, &passed_getter))
    return false;
  if (!setter->IsNullOrUndefined() &&
      !PassAccessorFunction(main, setter, &cache, &passed_setter)) {
    return false;
  }
  v8::TryCatch try_catch(isolate);
  // Neither enumerable nor configurable is set, so a new property gets false for both and cannot
  // be redefined later. An existing property keeps its own values.
  v8::PropertyDescriptor descriptor(passed_getter, passed_setter);
  // False covers both a refusal, such as an existing property that is not configurable, and an
  // exception, so script sees a boolean and no error.
  bool defined =
      holder->DefineProperty(main, NewString(isolate, path.back()), descriptor)
          .FromMaybe(false);
  Terminating(try_catch);
  return defined;
}

}  // namespace

v8::MaybeLocal<v8::Context> GetWorldContext(v8::Isolate* isolate,
                                            int world_id) {
  if (world_id < 0)
    return {};  // the engine's worlds are 0 and the positive ids
  v8::Local<v8::Context> current = isolate->GetCurrentContext();
  if (current.IsEmpty() || !engine::DomScriptContext::From(current))
    return {};  // only a window's context has worlds beside it
  engine::LocalWebFrame* frame =
      engine::LocalWebFrame::FrameForContext(current);
  if (!frame)
    return {};
  v8::Local<v8::Context> context = frame->ScriptContextForWorld(world_id);
  if (context.IsEmpty())
    return {};
  return context;
}

void InitializeWorldBridgeModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  // The order follows the list in the header. These names are what script calls, so changing a
  // constant changes the module's interface.
  SetModuleFunction(context, exports, kRunFunctionInWorldName,
                    &RunFunctionInWorld);
  SetModuleFunction(context, exports, kPublishToWorldName, &PublishToWorld);
  SetModuleFunction(context, exports, kReplaceMainWorldValueName,
                    &ReplaceMainWorldValue);
  SetModuleFunction(context, exports, kDefineMainWorldAccessorName,
                    &DefineMainWorldAccessor);
}

}  // namespace vornelle
