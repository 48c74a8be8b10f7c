// Generic values between script and the engine (options dictionaries, event
// details), engine times as script dates, header lines as an object of string
// lists, and the names of a service worker's running status. Used on the
// isolate's thread inside a handle scope; nothing here throws into script.
#ifndef VORNELLE_COMMON_CONVERTERS_GENERIC_VALUE_CONVERTERS_H_
#define VORNELLE_COMMON_CONVERTERS_GENERIC_VALUE_CONVERTERS_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/base/time.h"
#include "engine/base/value_view.h"
#include "engine/base/values.h"
#include "v8.h"

namespace vornelle {

// True when |value| converts (engine::ScriptValueConverter's rules) to a
// dictionary, which then replaces |out|; otherwise |out| is unchanged.
bool ScriptValueToDict(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       engine::GenericValue::Dict* out);
// True when |value| converts to a generic value of any type, which then
// replaces |out|; otherwise |out| is unchanged.
bool ScriptValueToGenericValue(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               engine::GenericValue* out);
// The script form of the viewed value; empty when it cannot be made. The
// viewed value must live until this returns.
v8::MaybeLocal<v8::Value> ValueViewToScriptValue(
    v8::Isolate* isolate,
    const engine::ValueView& value);

// A Date for an engine time: the null time gives the epoch (1970), the
// infinite times +Infinity and -Infinity as their date values (script dates
// hold them as invalid dates), every other time its milliseconds since 1970.
// Null when the date cannot be made.
v8::Local<v8::Value> TimeToScriptDate(v8::Isolate* isolate, engine::Time time);

// One line of a header block, in order of appearance.
struct HeaderLine {
  std::string_view name;
  std::string_view value;
};

// {name: [value, ...]} with names lower-cased (ASCII), so lines whose names
// differ only in case share a list; values keep their order. No lines give an
// empty object. Empty when the object cannot be made.
v8::MaybeLocal<v8::Value> StringListDictToScriptValue(
    v8::Isolate* isolate,
    std::span<const HeaderLine> lines);

// A service worker version's running status: 0 stopped, 1 starting, 2
// running, 3 stopping. The engine gives no other value (CHECKed).
enum class WorkerRunningStatus : int32_t {
  kStopped = 0,
  kStarting = 1,
  kRunning = 2,
  kStopping = 3,
};
v8::Local<v8::Value> EnumValueToScriptName(v8::Isolate* isolate,
                                           WorkerRunningStatus status);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_GENERIC_VALUE_CONVERTERS_H_
