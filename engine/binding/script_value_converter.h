// ScriptValueConverter: script values to GenericValues and back, for options
// dictionaries, event details and anything else that crosses between script
// and the engine as generic data. Used on the isolate's thread; one instance
// per conversion is fine (it holds only its settings).
#ifndef ENGINE_BINDING_SCRIPT_VALUE_CONVERTER_H_
#define ENGINE_BINDING_SCRIPT_VALUE_CONVERTER_H_

#include <cstddef>
#include <memory>

#include "engine/base/value_view.h"
#include "engine/base/values.h"
#include "v8.h"

namespace engine {

// Script to generic value:
// - null gives none; booleans, strings (UTF-8, lone surrogates as U+FFFD) and
//   numbers their types: integral numbers that fit 32 bits become integers,
//   every other number (NaN and the infinities included) a double; boxed
//   primitives count as their value;
// - a Date gives its time value (milliseconds since 1970) as a double;
// - ArrayBuffers, typed arrays, DataViews and Node buffers give binary data
//   (the viewed bytes, copied);
// - arrays give lists (holes, undefined, functions and symbols as none);
// - other objects give dictionaries of their own enumerable string-keyed
//   properties, read with ordinary gets (getters run); keys whose value is
//   undefined, a function or a symbol are left out.
// Refused (no value): undefined, functions, symbols and BigInts at the top,
// a BigInt anywhere, an object that contains itself, nesting deeper than
// kMaxDepth, an array longer than kMaxListLength, and any value whose reading
// throws (the exception is caught and dropped).
//
// Generic value to script: none gives null, lists arrays, dictionaries plain
// objects (own data properties, so no setter and no "__proto__" magic runs),
// binary data a Uint8Array over a copy of the bytes; nesting deeper than
// kMaxDepth or a string past the engine's length limit fails.
class ScriptValueConverter {
 public:
  static constexpr size_t kMaxDepth = 200;
  static constexpr uint32_t kMaxListLength = 1u << 24;

  ScriptValueConverter() = default;
  ScriptValueConverter(const ScriptValueConverter&) = delete;
  ScriptValueConverter& operator=(const ScriptValueConverter&) = delete;

  // Null when the value is refused.
  std::unique_ptr<GenericValue> FromScriptValue(
      v8::Local<v8::Value> value,
      v8::Local<v8::Context> context) const;

  // Empty when the value cannot be made.
  v8::MaybeLocal<v8::Value> ToScriptValue(const ValueView& value,
                                          v8::Local<v8::Context> context) const;
};

}  // namespace engine

#endif  // ENGINE_BINDING_SCRIPT_VALUE_CONVERTER_H_
