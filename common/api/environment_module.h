// The environment-variables module: script reads, tests and sets variables of
// the current process.
#ifndef COMMON_API_ENVIRONMENT_MODULE_H_
#define COMMON_API_ENVIRONMENT_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kEnvironmentModuleName[] = "vornelle_environment";

// Sets, in order: getEnv(name) -> value or null, hasEnv(name) -> boolean,
// setEnv(name, value) -> boolean. Names and values are UTF-8 strings; every
// access goes through ProcessEnvironment, so it takes the process-wide
// environment lock and is safe from any thread's isolate.
void InitializeEnvironmentModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

}  // namespace vornelle

#endif  // COMMON_API_ENVIRONMENT_MODULE_H_
