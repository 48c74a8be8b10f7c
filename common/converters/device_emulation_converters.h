// Device emulation options from script and a page's resource usage to script.
// Used on the isolate's thread inside a handle scope.
#ifndef VORNELLE_COMMON_CONVERTERS_DEVICE_EMULATION_CONVERTERS_H_
#define VORNELLE_COMMON_CONVERTERS_DEVICE_EMULATION_CONVERTERS_H_

#include "engine/content/common/device_emulation_params.h"
#include "engine/content/common/resource_usage.h"
#include "v8.h"

namespace vornelle {

// {screenPosition: "desktop" | "mobile" (any ASCII case), screenSize,
// viewPosition, deviceScaleFactor, viewSize, scale}. Every key is optional and
// a key that does not convert leaves its field as it was; only a screen
// position that names neither form fails (before any other field is read).
bool ScriptValueToDeviceEmulationParams(v8::Isolate* isolate,
                                        v8::Local<v8::Value> value,
                                        engine::DeviceEmulationParams* out);

// {count, size, liveSize}. The count is reported modulo 2^32; sizes are
// numbers (exact up to 2^53).
v8::Local<v8::Value> ResourceTypeStatToScriptValue(
    v8::Isolate* isolate,
    const engine::ResourceTypeStat& stat);
// {images, scripts, cssStyleSheets, xslStyleSheets, fonts, other}.
v8::Local<v8::Value> ResourceUsageToScriptValue(
    v8::Isolate* isolate,
    const engine::ResourceUsage& usage);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_DEVICE_EMULATION_CONVERTERS_H_
