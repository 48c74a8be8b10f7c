// The renderer's crash-parameter module: script of a renderer attaches
// key/value parameters to that process's crash reports, removes them and
// reads back those set. The parameters are the process's dynamic crash keys
// (common/crash_keys.h); the module keeps nothing itself.
//
//   setCrashParameter(key, value): a key of 40 characters or more is refused
//     with a process warning; a value is cut to its first 20320 bytes.
//   clearCrashParameter(key): a key never set is left alone.
//   getCrashParameters() -> {key: value} of the keys set, by name.
// Both arguments must be strings (the argument TypeError otherwise).
#ifndef RENDERER_RENDERER_CRASH_KEYS_MODULE_H_
#define RENDERER_RENDERER_CRASH_KEYS_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kRendererCrashKeysModuleName[] =
    "vornelle_renderer_crash_keys";

void InitializeRendererCrashKeysModule(v8::Local<v8::Object> exports,
                                       v8::Local<v8::Value> module,
                                       v8::Local<v8::Context> context,
                                       void* priv);

}  // namespace vornelle

#endif  // RENDERER_RENDERER_CRASH_KEYS_MODULE_H_
