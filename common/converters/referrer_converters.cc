// Referrer and structured-clone message converters.
#include "common/converters/referrer_converters.h"

#include <utility>

#include "common/converters/converter_keys.h"
#include "common/converters/enum_converters.h"
#include "common/converters/url_converter.h"
#include "common/structured_clone.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/content/common/structured_clone_message.h"

namespace vornelle {

// Turns a referrer into a plain script object and back, and hands structured-clone messages on to
// the shared serialiser. Both referrer directions use the same two keys, and the policy travels as
// a name that the enum converters map to and from its number. The message functions add no
// handling of their own, so an empty result or a thrown clone error passes straight to the caller.
v8::Local<v8::Value> ReferrerToScriptValue(v8::Isolate* isolate,
                                           const engine::Referrer& referrer) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kUrl, referrer.url);
  dictionary.Set(keys::kPolicy,
                 ReferrerPolicyToScriptValue(
                     isolate, static_cast<int32_t>(referrer.policy)));
  return dictionary.GetHandle();
}

bool ScriptValueToReferrer(v8::Isolate* isolate,
                           v8::Local<v8::Value> value,
                           engine::Referrer* out) {
  // Primitives, null among them, stop here, which keeps the cast to v8::Object below valid.
  if (!value->IsObject())
    return false;
  engine::BindingDictionary dictionary(isolate, value.As<v8::Object>());
  // Both fields are read into locals first. With a good URL but an unknown policy name, the
  // function returns before |out| is touched.
  engine::CanonicalUrl url;
  if (!dictionary.Get(keys::kUrl, &url))
    return false;
  v8::Local<v8::Value> policy_name;
  int32_t policy = 0;
  if (!dictionary.Get(keys::kPolicy, &policy_name) ||
      !ScriptValueToReferrerPolicy(isolate, policy_name, &policy)) {
    return false;
  }
  out->url = std::move(url);
  out->policy = static_cast<engine::ReferrerPolicy>(policy);
  return true;
}

v8::Local<v8::Value> CloneableMessageToScriptValue(
    v8::Isolate* isolate,
    const engine::StructuredCloneMessage& message) {
  return DeserializeScriptValue(isolate, message.data(), message.size());
}

bool ScriptValueToCloneableMessage(v8::Isolate* isolate,
                                   v8::Local<v8::Value> value,
                                   engine::StructuredCloneMessage* out) {
  return SerializeScriptValue(isolate, value, out);
}

}  // namespace vornelle
