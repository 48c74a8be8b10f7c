// Name tables and converters of the engine's enumerations.
#include "common/converters/enum_converters.h"

#include "common/converters/enum_name_table.h"
#include "engine/content/common/context_menu_media_type.h"
#include "engine/content/common/form_control_type.h"
#include "engine/content/common/menu_source_type.h"
#include "engine/content/common/permission_type.h"
#include "engine/content/common/referrer_policy.h"

namespace vornelle {

namespace {

// Maps engine enumeration values to the names script sees, and some names back to values. Values
// travel as int32_t, so V converts each enumerator for its table row. Going to script, NameOf
// scans a table by value and falls back to a default name, except that form controls index an
// array directly. Coming from script, only referrer policies and menu sources are read, through
// tables that must be sorted by name. The inverted flag at the end uses no table.
template <typename Enum>
constexpr int32_t V(Enum value) {
  return static_cast<int32_t>(value);
}

// The name of |value| among |rows|, or |fallback|.
template <typename Rows>
std::string_view NameOf(const Rows& rows,
                        int32_t value,
                        std::string_view fallback) {
  // The first row with the value wins. The scan does not depend on row order, so the same function
  // serves sorted and unsorted tables.
  for (const EnumNameRow& row : rows) {
    if (row.value == value)
      return row.name;
  }
  return fallback;
}

using engine::ReferrerPolicy;

// Repeats the name of a row in the table below. A policy value without a row is therefore reported
// just like kStrictOriginWhenCrossOrigin.
constexpr char kDefaultReferrerPolicyName[] = "strict-origin-when-cross-origin";

// Used in both directions. Some names differ from their enumerators: kNever is "no-referrer" and
// kAlways is "unsafe-url". The row count is part of the type and goes with
// ScriptValueToEnumFromTable8, so adding a row means changing the count and that call too.
constexpr EnumNameTable<8> kReferrerPolicyTable = {{
    {"no-referrer", V(ReferrerPolicy::kNever)},
    {"no-referrer-when-downgrade", V(ReferrerPolicy::kNoReferrerWhenDowngrade)},
    {"origin", V(ReferrerPolicy::kOrigin)},
    {"origin-when-cross-origin", V(ReferrerPolicy::kOriginWhenCrossOrigin)},
    {"same-origin", V(ReferrerPolicy::kSameOrigin)},
    {"strict-origin", V(ReferrerPolicy::kStrictOrigin)},
    {"strict-origin-when-cross-origin",
     V(ReferrerPolicy::kStrictOriginWhenCrossOrigin)},
    {"unsafe-url", V(ReferrerPolicy::kAlways)},
}};
// A row put out of order stops the build here. A name that is a prefix of another goes first, as
// "origin" does before "origin-when-cross-origin".
static_assert(IsSortedByName(kReferrerPolicyTable));

using engine::MenuSourceType;

// Names mix cases, so they are matched without folding. Sorting compares characters: "longPress"
// precedes "longTap" because 'P' is less than 'T'. The row count goes with
// ScriptValueToEnumFromTable11.
constexpr EnumNameTable<11> kMenuSourceTypeTable = {{
    {"adjustSelection", V(MenuSourceType::kAdjustSelection)},
    {"adjustSelectionReset", V(MenuSourceType::kAdjustSelectionReset)},
    {"keyboard", V(MenuSourceType::kKeyboard)},
    {"longPress", V(MenuSourceType::kLongPress)},
    {"longTap", V(MenuSourceType::kLongTap)},
    {"mouse", V(MenuSourceType::kMouse)},
    {"none", V(MenuSourceType::kNone)},
    {"stylus", V(MenuSourceType::kStylus)},
    {"touch", V(MenuSourceType::kTouch)},
    {"touchHandle", V(MenuSourceType::kTouchHandle)},
    {"touchMenu", V(MenuSourceType::kTouchEditMenu)},
}};
static_assert(IsSortedByName(kMenuSourceTypeTable));

using engine::ContextMenuMediaType;

// The table below has no row with this name; any media type it does not list gets it through the
// fallback.
constexpr char kDefaultMediaTypeName[] = "none";
constexpr EnumNameRow kMediaTypeNames[] = {
    {"image", V(ContextMenuMediaType::kImage)},
    {"video", V(ContextMenuMediaType::kVideo)},
    {"audio", V(ContextMenuMediaType::kAudio)},
    {"canvas", V(ContextMenuMediaType::kCanvas)},
    {"plugin", V(ContextMenuMediaType::kPlugin)},
};

// Reported both when a field has no form control type and when the number lies outside the array.
constexpr char kDefaultFormControlTypeName[] = "none";
// Indexed by engine::FormControlType.
constexpr std::string_view kFormControlTypeNames[] = {
    "button-button",   "button-submit",
    "button-reset",    "button-popover",
    "fieldset",        "input-button",
    "input-checkbox",  "input-color",
    "input-date",      "input-datetime-local",
    "input-email",     "input-file",
    "input-hidden",    "input-image",
    "input-month",     "input-number",
    "input-password",  "input-radio",
    "input-range",     "input-reset",
    "input-search",    "input-submit",
    "input-telephone", "input-text",
    "input-time",      "input-url",
    "input-week",      "output",
    "select-one",      "select-multiple",
    "text-area",
};
// Adding an enumerator that raises kMaxValue without adding a name fails to compile. Only the
// count is checked, not the order, so a new name must go at the position of its enumerator's
// value.
static_assert(std::size(kFormControlTypeNames) ==
              V(engine::FormControlType::kMaxValue) + 1);

using engine::PermissionType;

// Used for a permission value that has no row below, so an enumerator added to the engine shows up
// under this name until it gets a row.
constexpr char kDefaultPermissionName[] = "unknown";
// Searched by value only, so it needs no sorting. It cannot be read backwards: audio and video
// capture share the name "media". Some names also differ from their enumerators, such as
// "persistent-storage" for kDurableStorage and "clipboard-read" for kClipboardReadWrite.
constexpr EnumNameRow kPermissionTypeNames[] = {
    {"midi-sysex", V(PermissionType::kMidiSysex)},
    {"protected-media-identifier",
     V(PermissionType::kProtectedMediaIdentifier)},
    {"notifications", V(PermissionType::kNotifications)},
    {"geolocation", V(PermissionType::kGeolocation)},
    {"midi", V(PermissionType::kMidi)},
    {"persistent-storage", V(PermissionType::kDurableStorage)},
    {"background-sync", V(PermissionType::kBackgroundSync)},
    {"media", V(PermissionType::kAudioCapture)},
    {"media", V(PermissionType::kVideoCapture)},
    {"sensors", V(PermissionType::kSensors)},
    {"clipboard-read", V(PermissionType::kClipboardReadWrite)},
    {"clipboard-sanitized-write", V(PermissionType::kClipboardSanitizedWrite)},
    {"payment-handler", V(PermissionType::kPaymentHandler)},
    {"background-fetch", V(PermissionType::kBackgroundFetch)},
    {"idle-detection", V(PermissionType::kIdleDetection)},
    {"periodic-background-sync", V(PermissionType::kPeriodicBackgroundSync)},
    {"screen-wake-lock", V(PermissionType::kWakeLockScreen)},
    {"system-wake-lock", V(PermissionType::kWakeLockSystem)},
    {"nfc", V(PermissionType::kNfc)},
    {"ar", V(PermissionType::kAr)},
    {"vr", V(PermissionType::kVr)},
    {"storage-access", V(PermissionType::kStorageAccessGrant)},
    {"window-management", V(PermissionType::kWindowManagement)},
    {"local-fonts", V(PermissionType::kLocalFonts)},
    {"display-capture", V(PermissionType::kDisplayCapture)},
    {"top-level-storage-access", V(PermissionType::kTopLevelStorageAccess)},
    {"captured-surface-control", V(PermissionType::kCapturedSurfaceControl)},
    {"smart-card", V(PermissionType::kSmartCard)},
    {"web-printing", V(PermissionType::kWebPrinting)},
    {"speaker-selection", V(PermissionType::kSpeakerSelection)},
    {"keyboard-lock", V(PermissionType::kKeyboardLock)},
    {"pointer-lock", V(PermissionType::kPointerLock)},
    {"fullscreen", V(PermissionType::kFullscreen)},
    {"open-external", V(PermissionType::kOpenExternal)},
    {"file-system", V(PermissionType::kFileSystem)},
    {"serial", V(PermissionType::kSerial)},
    {"hid", V(PermissionType::kHid)},
    {"usb", V(PermissionType::kUsb)},
    {"bluetooth", V(PermissionType::kBluetooth)},
    {"camera-pan-tilt-zoom", V(PermissionType::kCameraPanTiltZoom)},
    {"hand-tracking", V(PermissionType::kHandTracking)},
    {"automatic-fullscreen", V(PermissionType::kAutomaticFullscreen)},
};

}  // namespace

// Takes the raw integer instead of the enumeration, so an unlisted number is acceptable input and
// gives "none".
v8::Local<v8::Value> ContextMenuMediaTypeToScriptValue(v8::Isolate* isolate,
                                                       int32_t type) {
  return EnumNameToScriptValue(
      isolate, NameOf(kMediaTypeNames, type, kDefaultMediaTypeName));
}

// Starts from the default name and replaces it only when a type is present and inside the array.
// With 31 names, 0 gives "button-button", 30 gives "text-area" and 31 gives "none".
v8::Local<v8::Value> FormControlTypeToScriptValue(v8::Isolate* isolate,
                                                  std::optional<int32_t> type) {
  std::string_view name = kDefaultFormControlTypeName;
  // The order of the tests matters: the optional is checked before it is dereferenced. The array
  // size is cast to a signed type so that both sides of the comparison are signed.
  if (type && *type >= 0 &&
      *type < static_cast<int32_t>(std::size(kFormControlTypeNames))) {
    name = kFormControlTypeNames[*type];
  }
  return EnumNameToScriptValue(isolate, name);
}

// Never fails; an unlisted policy value takes the default name, so script always receives one of
// the eight names in the table.
v8::Local<v8::Value> ReferrerPolicyToScriptValue(v8::Isolate* isolate,
                                                 int32_t policy) {
  return EnumNameToScriptValue(isolate, NameOf(kReferrerPolicyTable, policy,
                                               kDefaultReferrerPolicyName));
}

// Passes LowerAsciiInPlace along with the table, whose names are all lower case, so that the
// spelling given by script can be folded before the lookup.
bool ScriptValueToReferrerPolicy(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 int32_t* out) {
  return ScriptValueToEnumFromTable8(isolate, value, kReferrerPolicyTable, out,
                                     LowerAsciiInPlace);
}

// Passes no folding function, unlike the referrer policy reader. Names such as "touchHandle"
// contain capitals, and text folded to lower case could not match them.
bool ScriptValueToMenuSourceType(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 int32_t* out) {
  return ScriptValueToEnumFromTable11(isolate, value, kMenuSourceTypeTable,
                                      out);
}

// An unlisted type still sets the key, with the name "none". Whoever reads the object back cannot
// tell that from a real kNone. The result is that of the dictionary's Set.
bool ScriptDictionarySetMenuSourceType(engine::BindingDictionary& dictionary,
                                       std::string_view key,
                                       int32_t type) {
  std::string_view name = NameOf(kMenuSourceTypeTable, type, "none");
  return dictionary.Set(key, EnumNameToScriptValue(dictionary.isolate(), name));
}

// Both capture permissions come out as "media", so a caller that must tell audio from video needs
// the original value.
v8::Local<v8::Value> PermissionTypeToScriptString(v8::Isolate* isolate,
                                                  int32_t type) {
  return EnumNameToScriptValue(
      isolate, NameOf(kPermissionTypeNames, type, kDefaultPermissionName));
}

// Stores the opposite of the value's truthiness as 0 or 1. Any script value is accepted: true and
// the non-empty string 'false' give 0, while undefined, null, 0 and an empty string give 1.
bool ScriptValueToInvertedFlag(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               int32_t* out) {
  *out = value->BooleanValue(isolate) ? 0 : 1;
  // Truthiness is defined for every script value, so there is no failure to report; the bool
  // result matches the shape of the other readers here.
  return true;
}

}  // namespace vornelle
