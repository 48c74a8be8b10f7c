// Start-up launch settings between script and the application object. Used
// on the isolate's thread inside a handle scope; nothing here throws.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_STARTUP_LAUNCH_SETTINGS_CONVERTERS_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_STARTUP_LAUNCH_SETTINGS_CONVERTERS_H_

#include <string>
#include <vector>

#include "common/record_converters/startup_launch_settings.h"
#include "v8.h"

namespace vornelle {

// {openAtLogin, openAsHidden, path, args, name, enabled}: each key present and
// convertible replaces its field (flags by truthiness); others keep theirs.
// Fails only for a non-object.
bool ScriptValueToStartupLaunchSettings(v8::Isolate* isolate,
                                        v8::Local<v8::Value> value,
                                        StartupLaunchSettings* out);
// {launchItems, executableWillLaunchAtLogin, openAtLogin, openAsHidden,
// restoreState, wasOpenedAtLogin, wasOpenedAsHidden}.
v8::Local<v8::Value> StartupLaunchSettingsToScriptValue(
    v8::Isolate* isolate,
    const StartupLaunchSettings& settings);
// {name, path, args, scope, enabled}.
v8::Local<v8::Value> StartupLaunchEntryToScriptValue(
    v8::Isolate* isolate,
    const StartupLaunchEntry& entry);

// An array of strings replaces |out|; anything else (a non-array, an element
// that is no string or whose read throws) fails and keeps |out|.
bool ScriptValueToWideStringList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 std::vector<std::u16string>* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_STARTUP_LAUNCH_SETTINGS_CONVERTERS_H_
