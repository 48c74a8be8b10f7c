// The script description of a display.
#include "common/view_converters/display_converter.h"

#include <string>

#include "common/converters/converter_keys.h"
#include "common/converters/geometry_converters.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/views/internal_display_ids.h"

namespace vornelle {
namespace {

// Describes a display to script by filling a new dictionary from a DisplayInfo under fixed key
// names. Rectangles, points and sizes go through the shared geometry converters, support states
// become words, and the other values are passed on directly or after a small conversion. The order
// of the Set() calls is the key order promised in the header, so a new or moved line changes what
// script sees when it lists the keys.
constexpr char kAccelerometerSupport[] = "accelerometerSupport";
constexpr char kBounds[] = "bounds";
constexpr char kColorDepth[] = "colorDepth";
constexpr char kColorSpace[] = "colorSpace";
constexpr char kDepthPerComponent[] = "depthPerComponent";
constexpr char kDetected[] = "detected";
constexpr char kDisplayFrequency[] = "displayFrequency";
constexpr char kInternal[] = "internal";
constexpr char kLabel[] = "label";
constexpr char kMaximumCursorSize[] = "maximumCursorSize";
constexpr char kMonochrome[] = "monochrome";
constexpr char kNativeOrigin[] = "nativeOrigin";
constexpr char kRotation[] = "rotation";
constexpr char kScaleFactor[] = "scaleFactor";
constexpr char kWorkArea[] = "workArea";
constexpr char kWorkAreaSize[] = "workAreaSize";
constexpr char kTouchSupport[] = "touchSupport";

// Touch and accelerometer support share one set of names.
std::string SupportName(engine::DisplaySupport support) {
  switch (support) {
    case engine::DisplaySupport::kAvailable:
      return "available";
    case engine::DisplaySupport::kUnavailable:
      return "unavailable";
    // Catches every state but the two above, so an enumerator added later would reach script as
    // "unknown" until it gets a case.
    default:
      return "unknown";
  }
}

}  // namespace

// Opens no handle scope, so the caller must have one open; the returned handle belongs to it.
v8::Local<v8::Value> DisplayToScriptValue(v8::Isolate* isolate,
                                          const engine::DisplayInfo& display) {
  engine::BindingDictionary dictionary =
      engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(kAccelerometerSupport,
                 SupportName(display.accelerometer_support));
  dictionary.Set(kBounds, RectToScriptValue(isolate, display.bounds));
  dictionary.Set(kColorDepth, display.color_depth);
  dictionary.Set(kColorSpace, display.color_space.ToString());
  dictionary.Set(kDepthPerComponent, display.depth_per_component);
  dictionary.Set(kDetected, display.detected);
  dictionary.Set(kDisplayFrequency, display.display_frequency);
  dictionary.Set(keys::kId, display.id);
  dictionary.Set(kInternal, display.id != engine::kInvalidDisplayId &&
                                engine::IsInternalDisplayId(display.id));
  dictionary.Set(kLabel, display.label);
  dictionary.Set(kMaximumCursorSize,
                 SizeToScriptValue(isolate, display.maximum_cursor_size));
  dictionary.Set(kMonochrome, display.is_monochrome);
  dictionary.Set(kNativeOrigin,
                 PointToScriptValue(isolate, display.native_origin));
  dictionary.Set(kRotation, display.RotationAsDegree());
  dictionary.Set(kScaleFactor, display.device_scale_factor);
  // Taken from the bounds, so the two cannot disagree: bounds at (1920, 0) measuring 1280 by 720
  // give a size of 1280 by 720, without the origin.
  dictionary.Set(keys::kSize, SizeToScriptValue(isolate, display.bounds.size()));
  dictionary.Set(kWorkArea, RectToScriptValue(isolate, display.work_area));
  // Derived from the work area in the same way. If a bar takes 40 from the height of a 1920 by
  // 1080 display, this holds 1920 by 1040 while "size" stays 1920 by 1080.
  dictionary.Set(kWorkAreaSize,
                 SizeToScriptValue(isolate, display.work_area.size()));
  dictionary.Set(kTouchSupport, SupportName(display.touch_support));
  return dictionary.GetHandle();
}

}  // namespace vornelle
