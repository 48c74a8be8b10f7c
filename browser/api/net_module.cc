// The net module's functions.
#include "browser/api/net_module.h"

#include <optional>
#include <string>
#include <vector>

#include "browser/api/js_url_loader.h"
#include "common/api/module_function.h"
#include "common/builtin_script.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/host_resolve_parameters.h"
#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "engine/net/service/network_delegates.h"

namespace vornelle {

namespace {

constexpr char kScriptBundleName[] = "net";

// The engine has no network-change notifier yet: without one the machine
// counts as online.
bool IsOnline() {
  return true;
}

bool IsValidHeaderName(const std::string& name) {
  return engine::IsValidHeaderName(name);
}

bool IsValidHeaderValue(const std::string& value) {
  return engine::IsValidHeaderValue(value);
}

// Parses the text as a canonical URL before asking for a path. When there is none, the thrown
// Error is what script sees; the empty string only satisfies the return type.
std::string FileUrlToPath(const std::string& url, ScriptArguments* arguments) {
  std::optional<engine::NativePath> path =
      engine::FilePathFromFileUrl(engine::CanonicalUrl(url));
  if (!path) {
    arguments->ThrowErrorWithMessage(
        "The URL is no file URL of a local path: " + url);
    return std::string();
  }
  return path->value();
}

// The end of a lookup that ResolveHost started. The resolver is a parameter only for ownership:
// bound into the callback, it lives until the answer is in and is destroyed when this function
// returns.
void SettleResolution(ScriptPromiseBase promise,
                      std::unique_ptr<engine::HostResolver> resolver,
                      int error,
                      std::vector<std::string> addresses) {
  // This runs as the resolver's callback and not inside a script call, so it opens its own handle
  // scope and enters the promise's context before it makes any object.
  v8::Isolate* isolate = promise.isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = promise.GetContext();
  // Without a context no result can be built, so the promise stays unsettled.
  if (context.IsEmpty())
    return;
  v8::Context::Scope context_scope(context);
  // For an error named X the exception has the message "net::X", codeName "X" and the number
  // itself as code, so script can test either property without parsing the message.
  if (error != engine::kNetOk) {
    std::string name = engine::NetErrorToString(error);
    v8::Local<v8::Value> exception = v8::Exception::Error(
        engine::InternalizedStringToScript(isolate, "net::" + name));
    v8::Local<v8::Object> object = exception.As<v8::Object>();
    // FromMaybe(false) consumes the result of Set: a property that can't be set is left out and
    // the rejection still goes ahead.
    object
        ->Set(context, engine::InternalizedStringToScript(isolate, "code"),
              v8::Integer::New(isolate, error))
        .FromMaybe(false);
    object
        ->Set(context, engine::InternalizedStringToScript(isolate, "codeName"),
              engine::InternalizedStringToScript(isolate, name))
        .FromMaybe(false);
    promise.RejectWithValue(exception);
    return;
  }
  v8::Local<v8::Array> endpoints = v8::Array::New(isolate);
  for (const std::string& address : addresses) {
    v8::Local<v8::Object> endpoint = v8::Object::New(isolate);
    endpoint
        ->Set(context, engine::InternalizedStringToScript(isolate, "address"),
              engine::InternalizedStringToScript(isolate, address))
        .FromMaybe(false);
    endpoint
        ->Set(context, engine::InternalizedStringToScript(isolate, "family"),
              v8::Integer::New(isolate,
                               address.find(':') == std::string::npos ? 4 : 6))
        .FromMaybe(false);
    // The array's current length is the next free index, so the endpoints keep the resolver's
    // order.
    endpoints->Set(context, endpoints->Length(), endpoint).FromMaybe(false);
  }
  // The promise's value has the shape { endpoints: [{ address, family }] }. A successful lookup
  // with no addresses resolves with an empty array.
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  result
      ->Set(context, engine::InternalizedStringToScript(isolate, "endpoints"),
            endpoints)
      .FromMaybe(false);
  PromiseSettleScope settle_scope(promise);
  promise.GetResolver()->Resolve(context, result).FromMaybe(false);
}

// Looks |host| up with the system's resolver (on the pool; the answer comes
// back to this thread). options.queryType "A" or "AAAA" asks for one family;
// anything else for both.
v8::Local<v8::Value> ResolveHost(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> host_value = arguments->PeekNext();
  std::string host;
  // Only real strings pass: the type is tested before the conversion, so a number or an object
  // throws the TypeError instead of being looked up as text.
  if (host_value.IsEmpty() || !host_value->IsString() ||
      !engine::ConvertFromScript(isolate, host_value, &host)) {
    arguments->ThrowTypeErrorWithMessage(
        "The first argument (host) must be a string");
    return v8::Undefined(isolate);
  }
  engine::HostResolveParameters parameters;
  if (arguments->Length() > 1) {
    // The host was only peeked at, so it is still the first of the remaining arguments and the
    // options object is at index 1. Options that are no object are ignored.
    std::vector<v8::Local<v8::Value>> rest = arguments->GetRemaining();
    if (rest.size() > 1 && rest[1]->IsObject()) {
      v8::Local<v8::Value> type;
      std::string text;
      if (rest[1]
              .As<v8::Object>()
              ->Get(context,
                    engine::InternalizedStringToScript(isolate, "queryType"))
              .ToLocal(&type) &&
          type->IsString() && engine::ConvertFromScript(isolate, type, &text)) {
        // The comparison is exact: "a" or "aaaa" leaves the parameters at their default, like a
        // missing queryType.
        if (text == "A")
          parameters.dns_query_type = engine::DnsQueryType::kA;
        else if (text == "AAAA")
          parameters.dns_query_type = engine::DnsQueryType::kAaaa;
      }
    }
  }
  ScriptPromiseBase promise(isolate);
  // The handle is taken now because the promise itself moves into the callback below.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  std::unique_ptr<engine::HostResolver> resolver =
      engine::CreateSystemHostResolver();
  // The raw pointer is read before the unique_ptr moves into the callback. From then on the
  // resolver is owned by the very callback it was given, so nothing here may keep or delete it.
  engine::HostResolver* raw_resolver = resolver.get();
  raw_resolver->Resolve(host, parameters,
                        engine::BindOnce(&SettleResolution, std::move(promise),
                                         std::move(resolver)));
  return handle;
}

v8::Local<v8::Value> CreateScriptModule(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> require = arguments->PeekNext();
  if (require.IsEmpty() || !require->IsFunction()) {
    arguments->ThrowTypeErrorWithMessage(
        "The first argument (require) must be a function");
    return v8::Undefined(isolate);
  }
  // When script calls this as a method of the module's exports, the holder is the object with the
  // functions set in InitializeNetModule, and the script half reaches them through it.
  v8::Local<v8::Object> binding = arguments->GetHolder();
  return RunBundleForScript(arguments, kScriptBundleName,
                            {"binding", "require"}, {binding, require},
                            "The net module's script failed");
}

}  // namespace

void InitializeNetModule(v8::Local<v8::Object> exports,
                         v8::Local<v8::Value> module,
                         v8::Local<v8::Context> context,
                         void* priv) {
  // Functions with plain C++ parameters, such as this one, leave reading the arguments and
  // converting the result to the binding. ResolveHost and CreateScriptModule take the
  // ScriptArguments and check them themselves, to throw their own messages.
  SetModuleFunction(context, exports, "isOnline", &IsOnline);
  SetModuleFunction(context, exports, "isValidHeaderName", &IsValidHeaderName);
  SetModuleFunction(context, exports, "isValidHeaderValue",
                    &IsValidHeaderValue);
  SetModuleFunction(context, exports, "createLoader",
                    &JsUrlLoader::CreateFromScript);
  SetModuleFunction(context, exports, "fileUrlToPath", &FileUrlToPath);
  SetModuleFunction(context, exports, "resolveHost", &ResolveHost);
  SetModuleFunction(context, exports, "createScriptModule",
                    &CreateScriptModule);
}

}  // namespace vornelle
