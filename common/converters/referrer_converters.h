// Referrers and structured-clone messages between script and the engine's
// records. Used on the isolate's thread inside a handle scope, in its current
// context.
#ifndef VORNELLE_COMMON_CONVERTERS_REFERRER_CONVERTERS_H_
#define VORNELLE_COMMON_CONVERTERS_REFERRER_CONVERTERS_H_

#include "engine/content/common/referrer.h"
#include "v8.h"

namespace engine {
struct StructuredCloneMessage;
}

namespace vornelle {

// {url: the URL's text, policy: the policy's name}.
v8::Local<v8::Value> ReferrerToScriptValue(v8::Isolate* isolate,
                                           const engine::Referrer& referrer);
// True for an object whose "url" is a string and whose "policy" names a
// referrer policy (ASCII case ignored); |out| is unchanged otherwise. Throws
// nothing.
bool ScriptValueToReferrer(v8::Isolate* isolate,
                           v8::Local<v8::Value> value,
                           engine::Referrer* out);

// The value the message carries; empty for bytes that are no valid message
// (nothing is left thrown then).
v8::Local<v8::Value> CloneableMessageToScriptValue(
    v8::Isolate* isolate,
    const engine::StructuredCloneMessage& message);
// Serialises |value| into |out|. False for a value that cannot be cloned: the
// clone Error is then left thrown for the calling method and |out| is
// unchanged.
bool ScriptValueToCloneableMessage(v8::Isolate* isolate,
                                   v8::Local<v8::Value> value,
                                   engine::StructuredCloneMessage* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_REFERRER_CONVERTERS_H_
