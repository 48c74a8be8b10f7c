// Device emulation options and resource usage records.
#include "common/converters/device_emulation_converters.h"

#include <string>

#include "common/converters/converter_keys.h"
#include "common/converters/geometry_converters.h"
#include "engine/binding/binding_dictionary.h"

namespace vornelle {

namespace {

// Fills device emulation parameters from a script object and turns resource usage records into
// script objects. The reading side is lenient: after the screen position, which can fail the whole
// call, each field is tried by itself and keeps its value when its key is absent or unusable. The
// writing side builds one small object per resource type and nests six of them in the usage
// object.
constexpr char kDesktopScreen[] = "desktop";
constexpr char kMobileScreen[] = "mobile";

}  // namespace

bool ScriptValueToDeviceEmulationParams(v8::Isolate* isolate,
                                        v8::Local<v8::Value> value,
                                        engine::DeviceEmulationParams* out) {
  engine::BindingDictionary dictionary(isolate, v8::Local<v8::Object>());
  if (!engine::ConvertFromScript(isolate, value, &dictionary))
    return false;

  std::string screen_position;
  // A key that is missing or does not convert to a string skips the block and keeps the current
  // position; only a string naming neither form is refused.
  if (dictionary.Get(keys::kScreenPosition, &screen_position)) {
    // Folds ASCII letters in place and does nothing else, so 'MoBiLe' matches while ' mobile' with
    // its leading space does not.
    for (char& c : screen_position) {
      if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    }
    if (screen_position == kDesktopScreen)
      out->screen_position = engine::DeviceEmulationParams::kDesktop;
    else if (screen_position == kMobileScreen)
      out->screen_position = engine::DeviceEmulationParams::kMobile;
    else
      return false;
  }

  // One handle serves all the nested objects; each use follows a successful Get that has just
  // refilled it.
  v8::Local<v8::Value> field;
  if (dictionary.Get(keys::kScreenSize, &field))
    ScriptValueToSize(isolate, field, &out->screen_size);
  // Converted into a local first because the target is optional: it must stay empty, or keep its
  // old point, when the conversion fails.
  engine::Point view_position;
  if (dictionary.Get(keys::kViewPosition, &field) &&
      ScriptValueToPoint(isolate, field, &view_position)) {
    out->view_position = view_position;
  }
  // The result is ignored on purpose, as a failed Get leaves the field with its present value.
  dictionary.Get(keys::kDeviceScaleFactor, &out->device_scale_factor);
  if (dictionary.Get(keys::kViewSize, &field))
    ScriptValueToSize(isolate, field, &out->view_size);
  dictionary.Get(keys::kScale, &out->scale);
  return true;
}

v8::Local<v8::Value> ResourceTypeStatToScriptValue(
    v8::Isolate* isolate,
    const engine::ResourceTypeStat& stat) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  // The cast keeps the low 32 bits, so a count of 2^32 + 5 is reported as 5.
  dictionary.Set(keys::kCount, static_cast<uint32_t>(stat.count));
  dictionary.Set(keys::kSize, static_cast<double>(stat.size));
  dictionary.Set(keys::kLiveSize, static_cast<double>(stat.live_size));
  return dictionary.GetHandle();
}

v8::Local<v8::Value> ResourceUsageToScriptValue(
    v8::Isolate* isolate,
    const engine::ResourceUsage& usage) {
  // The order of the Set calls is the order in which script enumerates the keys, and the test
  // compares it.
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kImages,
                 ResourceTypeStatToScriptValue(isolate, usage.images));
  dictionary.Set(keys::kScripts,
                 ResourceTypeStatToScriptValue(isolate, usage.scripts));
  dictionary.Set(keys::kCssStyleSheets, ResourceTypeStatToScriptValue(
                                            isolate, usage.css_style_sheets));
  dictionary.Set(keys::kXslStyleSheets, ResourceTypeStatToScriptValue(
                                            isolate, usage.xsl_style_sheets));
  dictionary.Set(keys::kFonts,
                 ResourceTypeStatToScriptValue(isolate, usage.fonts));
  dictionary.Set(keys::kOther,
                 ResourceTypeStatToScriptValue(isolate, usage.other));
  return dictionary.GetHandle();
}

}  // namespace vornelle
