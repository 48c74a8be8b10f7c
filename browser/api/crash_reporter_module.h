// The crash-reporter module of the main process: starts crash reporting
// with its options, keeps the parameters every report carries, switches
// uploading on and off, and lists the reports already uploaded.
#ifndef BROWSER_API_CRASH_REPORTER_MODULE_H_
#define BROWSER_API_CRASH_REPORTER_MODULE_H_

#include <map>
#include <string>

#include "v8.h"

namespace vornelle {

inline constexpr char kCrashReporterModuleName[] = "vornelle_crash_reporter";

// Reads a script object of string values into |out| (emptied first): own
// enumerable properties in the engine's order, a later duplicate name
// winning. False when |value| is not an object or a name or value is not a
// string (|out| is then left empty).
bool ScriptValueToStringMap(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            std::map<std::string, std::string>* out);

// Sets start, addExtraParameter, removeExtraParameter, getParameters,
// getUploadedReports, getLastCrashReport, setUploadToServer,
// getUploadToServer and getCrashesDirectory on |exports|. UI thread.
void InitializeCrashReporterModule(v8::Local<v8::Object> exports,
                                   v8::Local<v8::Value> module,
                                   v8::Local<v8::Context> context,
                                   void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_CRASH_REPORTER_MODULE_H_
