// The V8 utilities module: low-level access to the script engine and the
// thread's task loop for the runtime's own script library.
#ifndef COMMON_API_V8_UTIL_MODULE_H_
#define COMMON_API_V8_UTIL_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kV8UtilModuleName[] = "vornelle_v8_util";

// Sets, in order:
// clang-format off
//   getHiddenValue(object, key)         the hidden value under key, or undefined
//   setHiddenValue(object, key, value)  stores it (invisible to script lookup
//                                       and enumeration; shared by every user
//                                       of the same key in the isolate)
//   getObjectHash(object)               the object's stable identity hash
//   takeHeapSnapshot()                  takes a snapshot, kept by the profiler
//   requestGarbageCollectionForTesting()  a full collection
//   triggerFatalErrorForTesting()       ends the process through the engine's
//                                       fatal-error path
//   runUntilIdle()                      runs this thread's ready tasks
// clang-format on
void InitializeV8UtilModule(v8::Local<v8::Object> exports,
                            v8::Local<v8::Value> module,
                            v8::Local<v8::Context> context,
                            void* priv);

}  // namespace vornelle

#endif  // COMMON_API_V8_UTIL_MODULE_H_
