// The crash-support module: on Linux it has no members (crash reporting is
// driven by the crash-reporter module of the main process).
#ifndef COMMON_API_CRASH_SUPPORT_MODULE_H_
#define COMMON_API_CRASH_SUPPORT_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kCrashSupportModuleName[] = "vornelle_crash_support";

// Adds nothing: the exports stay empty.
void InitializeCrashSupportModule(v8::Local<v8::Object> exports,
                                  v8::Local<v8::Value> module,
                                  v8::Local<v8::Context> context,
                                  void* priv);

}  // namespace vornelle

#endif  // COMMON_API_CRASH_SUPPORT_MODULE_H_
