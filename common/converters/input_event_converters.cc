// Input event records to and from script objects.
#include "common/converters/input_event_converters.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/converters/converter_keys.h"
#include "common/converters/keyboard_code_from_string.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/content/common/us_keyboard_layout.h"

namespace vornelle {

namespace {

using engine::InputEvent;
using engine::KeyboardEvent;
using engine::MouseEvent;
using engine::MouseWheelEvent;

// One row of the name tables below. Names must be in lower case, because FindLowerCase lowers the
// text it is given and not the table.
struct NamedValue {
  std::string_view name;
  int32_t value;
};

// Indexed by type + 1.
constexpr std::string_view kInputEventTypeNames[] = {
    "undefined",
    "mouseDown",
    "mouseUp",
    "mouseMove",
    "mouseEnter",
    "mouseLeave",
    "contextMenu",
    "mouseWheel",
    "rawKeyDown",
    "keyDown",
    "keyUp",
    "char",
    "gestureScrollBegin",
    "gestureScrollEnd",
    "gestureScrollUpdate",
    "gestureFlingStart",
    "gestureFlingCancel",
    "gesturePinchBegin",
    "gesturePinchEnd",
    "gesturePinchUpdate",
    "gestureBegin",
    "gestureTapDown",
    "gestureShowPress",
    "gestureTap",
    "gestureTapCancel",
    "gestureShortPress",
    "gestureLongPress",
    "gestureLongTap",
    "gestureTwoFingerTap",
    "gestureTapUnconfirmed",
    "gestureDoubleTap",
    "touchStart",
    "gestureEnd",
    "touchMove",
    "touchEnd",
    "touchCancel",
    "touchScrollStarted",
    "pointerDown",
    "pointerUp",
    "pointerMove",
    "pointerRawUpdate",
    "pointerCancel",
    "pointerCausedUaAction",
};
// Types run from -1 to kLastType, which makes kLastType + 2 rows and puts kLastType itself on the
// last one. Raising kLastType without adding a name stops the build.
static_assert(std::size(kInputEventTypeNames) == InputEvent::kLastType + 2);

// One row per modifier bit with a name, sorted by name (byte order).
constexpr NamedValue kModifierNameTable[] = {
    {"alt", InputEvent::kAltKey},
    {"capslock", InputEvent::kCapsLockOn},
    {"control", InputEvent::kControlKey},
    {"isautorepeat", InputEvent::kIsAutoRepeat},
    {"iskeypad", InputEvent::kIsKeypad},
    {"left", InputEvent::kIsLeft},
    {"leftbuttondown", InputEvent::kLeftButtonDown},
    {"meta", InputEvent::kMetaKey},
    {"middlebuttondown", InputEvent::kMiddleButtonDown},
    {"numlock", InputEvent::kNumLockOn},
    {"right", InputEvent::kIsRight},
    {"rightbuttondown", InputEvent::kRightButtonDown},
    {"shift", InputEvent::kShiftKey},
};
// The count has to be edited together with the table. Lookups scan row by row and do not need the
// sort, but the row order is the order of names that ModifierNames hands to script.
static_assert(std::size(kModifierNameTable) == 13);

// Other spellings scripts use, read but never written.
constexpr NamedValue kModifierAliasTable[] = {
    {"cmd", InputEvent::kMetaKey},
    {"command", InputEvent::kMetaKey},
    {"ctrl", InputEvent::kControlKey},
};

// Names are matched without regard to case; ScriptValueToMouseEvent falls back to the left button
// for a name not listed here.
constexpr NamedValue kMouseButtonTable[] = {
    {"left", MouseEvent::kLeftButton},
    {"middle", MouseEvent::kMiddleButton},
    {"right", MouseEvent::kRightButton},
};

// Changes only the bytes A to Z, whatever the locale, so the bytes of a multi-byte UTF-8 character
// pass through unchanged.
void LowerAscii(std::string* text) {
  for (char& c : *text) {
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
  }
}

// The four-iterator form of std::equal also compares lengths, so a prefix such as "mouse" does not
// match "mouseDown". Both sides are lowered because the type names are stored in mixed case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    };
    return lower(x) == lower(y);
  });
}

// Takes the name by value because it lowers its own copy, leaving the caller's string as it was.
// "Shift" becomes "shift" and finds its row; a name without a row, the empty one included, gives
// nullopt.
template <size_t N>
std::optional<int32_t> FindLowerCase(const NamedValue (&table)[N],
                                     std::string name) {
  LowerAscii(&name);
  for (const NamedValue& row : table) {
    if (row.name == name)
      return row.value;
  }
  return std::nullopt;
}

bool ReadDictionary(v8::Isolate* isolate,
                    v8::Local<v8::Value> value,
                    engine::BindingDictionary* out) {
  return engine::ConvertFromScript(isolate, value, out);
}

// Gives a dictionary on an empty handle, to be filled by ReadDictionary. Keys may be read from it
// only after that call has succeeded.
engine::BindingDictionary EmptyDictionaryView(v8::Isolate* isolate) {
  return engine::BindingDictionary(isolate, v8::Local<v8::Object>());
}

// Lists names in table order, not in the order script once gave them: ["shift", "alt"] comes back
// as ["alt", "shift"]. A bit without a row, such as kIsComposing, is left out, which is why the
// callers also write the raw bitmask.
v8::Local<v8::Value> ModifierNames(v8::Isolate* isolate, int32_t modifiers) {
  std::vector<std::string> names;
  for (const NamedValue& row : kModifierNameTable) {
    if (modifiers & row.value)
      names.emplace_back(row.name);
  }
  v8::Local<v8::Value> array;
  // If the array cannot be built, an empty one is returned, so the callers can store the result
  // without checking the handle.
  if (!engine::ConvertToScript(isolate, names).ToLocal(&array))
    return v8::Array::New(isolate);
  return array;
}

// Decides which keyboard events get their text fields filled. For keyDown and keyUp,
// ScriptValueToKeyboardEvent leaves those fields alone.
bool IsTypeWithText(int32_t type) {
  return type == InputEvent::kRawKeyDown || type == InputEvent::kChar;
}

}  // namespace

// Turns a name into its table index minus one, ignoring ASCII case: "MOUSEDOWN" is found at index
// 1 and gives 0. The name "undefined" is accepted too and gives -1. On failure the output is not
// written.
bool ScriptValueToInputEventType(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 int32_t* out) {
  std::string name;
  // The result is not checked because a name left empty matches no row and ends in false below.
  engine::ConvertFromScript(isolate, value, &name);
  for (size_t i = 0; i < std::size(kInputEventTypeNames); ++i) {
    if (EqualsIgnoringAsciiCase(kInputEventTypeNames[i], name)) {
      *out = static_cast<int32_t>(i) - 1;
      return true;
    }
  }
  return false;
}

v8::Local<v8::Value> InputEventTypeToScriptValue(v8::Isolate* isolate,
                                                 int32_t type) {
  // Event records can come from another process; an unknown type is reported,
  // not trusted as an index.
  if (type < InputEvent::kUndefined || type > InputEvent::kLastType)
    type = InputEvent::kUndefined;
  v8::Local<v8::Value> name;
  // The + 1 undoes the shift of the table, and the range check above keeps the index inside it. A
  // failed conversion becomes script undefined instead of an empty handle.
  if (!engine::ConvertToScript(isolate,
                               std::string(kInputEventTypeNames[type + 1]))
           .ToLocal(&name)) {
    return v8::Undefined(isolate);
  }
  return name;
}

// Peeks at the type alone, so a caller can choose a converter before reading the rest. A
// non-object, a missing type and an unknown name all give kUndefined, the same result as the name
// "undefined".
int32_t InputEventTypeFromScriptObject(v8::Isolate* isolate,
                                       v8::Local<v8::Value> value) {
  engine::BindingDictionary dictionary = EmptyDictionaryView(isolate);
  v8::Local<v8::Value> type_value;
  int32_t type;
  if (!ReadDictionary(isolate, value, &dictionary) ||
      !dictionary.Get(keys::kType, &type_value) ||
      !ScriptValueToInputEventType(isolate, type_value, &type)) {
    return InputEvent::kUndefined;
  }
  return type;
}

// All or nothing: one unknown name rejects the whole list. An empty list succeeds and gives no
// bits.
bool ScriptValueToModifierList(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               std::vector<int32_t>* out) {
  // Reading the elements can run script (an index getter); what it throws
  // stays here.
  v8::TryCatch try_catch(isolate);
  std::vector<std::string> names;
  if (!engine::ConvertFromScript(isolate, value, &names))
    return false;
  std::vector<int32_t> bits;
  bits.reserve(names.size());
  for (const std::string& name : names) {
    // The canonical names are tried first and the aliases second, so "Ctrl" misses the first table
    // and finds the control bit in the second.
    std::optional<int32_t> bit = FindLowerCase(kModifierNameTable, name);
    if (!bit)
      bit = FindLowerCase(kModifierAliasTable, name);
    if (!bit)
      return false;
    bits.push_back(*bit);
  }
  // The swap comes only after every name has been resolved, so a failed call leaves the caller's
  // list as it was.
  out->swap(bits);
  return true;
}

// Fills the fields shared by all input events, and runs first in the mouse and keyboard
// converters. Only a bad object or type fails it; nothing is written in that case.
bool ScriptValueToInputEvent(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             InputEvent* out) {
  engine::BindingDictionary dictionary = EmptyDictionaryView(isolate);
  if (!ReadDictionary(isolate, value, &dictionary))
    return false;
  v8::Local<v8::Value> type_value;
  int32_t type;
  if (!dictionary.Get(keys::kType, &type_value) ||
      !ScriptValueToInputEventType(isolate, type_value, &type)) {
    return false;
  }
  out->type = type;
  v8::Local<v8::Value> modifiers_value;
  std::vector<int32_t> modifiers;
  // A missing or rejected list keeps the modifiers already in the record, while an empty list sets
  // them to 0. An unknown modifier name therefore does not fail the event.
  if (dictionary.Get(keys::kModifiers, &modifiers_value) &&
      ScriptValueToModifierList(isolate, modifiers_value, &modifiers)) {
    int32_t bits = 0;
    for (int32_t bit : modifiers)
      bits |= bit;
    out->modifiers = bits;
  }
  // The time is that of the conversion; script does not supply one.
  out->time_stamp = engine::TimeTicks::Now();
  return true;
}

// Requires a valid type and numeric x and y; everything else is optional. The shared fields are
// written before the position is checked, so a false result can leave the record partly filled.
bool ScriptValueToMouseEvent(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             MouseEvent* out) {
  engine::BindingDictionary dictionary = EmptyDictionaryView(isolate);
  if (!ReadDictionary(isolate, value, &dictionary) ||
      !ScriptValueToInputEvent(isolate, value, out)) {
    return false;
  }
  // Both coordinates go through locals, so the position is never half updated.
  float x, y;
  if (!dictionary.Get(keys::kX, &x) || !dictionary.Get(keys::kY, &y))
    return false;
  out->position_x = x;
  out->position_y = y;

  std::string button_name;
  std::optional<int32_t> button;
  if (dictionary.Get(keys::kButton, &button_name))
    button = FindLowerCase(kMouseButtonTable, button_name);
  // A missing, unreadable or unknown button name counts as the left button; "Right" still matches
  // because the lookup ignores case.
  out->button = button.value_or(MouseEvent::kLeftButton);

  // The screen position is written on every successful call, starting from 0 rather than from the
  // record's earlier value.
  float screen_x = 0, screen_y = 0;
  dictionary.Get(keys::kGlobalX, &screen_x);
  dictionary.Get(keys::kGlobalY, &screen_y);
  out->screen_position_x = screen_x;
  out->screen_position_y = screen_y;

  // These are read straight into the record and their results ignored, so leaving out a key does
  // not fail the event.
  dictionary.Get(keys::kMovementX, &out->movement_x);
  dictionary.Get(keys::kMovementY, &out->movement_y);
  dictionary.Get(keys::kClickCount, &out->click_count);
  return true;
}

// Builds on the mouse conversion, so a wheel event also needs a type, x and y. The wheel keys
// themselves are optional.
bool ScriptValueToMouseWheelEvent(v8::Isolate* isolate,
                                  v8::Local<v8::Value> value,
                                  MouseWheelEvent* out) {
  if (!ScriptValueToMouseEvent(isolate, value, out))
    return false;
  engine::BindingDictionary dictionary = EmptyDictionaryView(isolate);
  // Needs no check, because ScriptValueToMouseEvent has just read the same value as a dictionary.
  ReadDictionary(isolate, value, &dictionary);
  dictionary.Get(keys::kDeltaX, &out->delta_x);
  dictionary.Get(keys::kDeltaY, &out->delta_y);
  dictionary.Get(keys::kWheelTicksX, &out->wheel_ticks_x);
  dictionary.Get(keys::kWheelTicksY, &out->wheel_ticks_y);
  dictionary.Get(keys::kAccelerationRatioX, &out->acceleration_ratio_x);
  dictionary.Get(keys::kAccelerationRatioY, &out->acceleration_ratio_y);

  bool precise = false;
  dictionary.Get(keys::kHasPreciseScrollingDeltas, &precise);
  out->delta_unit =
      precise ? MouseWheelEvent::kPrecisePixel : MouseWheelEvent::kPixel;

  bool can_scroll = true;
  // Runs after the precise choice so that it can override it: with canScroll false the unit is
  // kScrollByPageDisabled either way. The control bit is cleared here too, which works only
  // because the modifiers were already set; control plus shift leaves shift.
  if (dictionary.Get(keys::kCanScroll, &can_scroll) && !can_scroll) {
    out->delta_unit = MouseWheelEvent::kScrollByPageDisabled;
    out->modifiers &= ~InputEvent::kControlKey;
  }
  return true;
}

namespace {

// What a key typed as |key| puts in a text-carrying event: a single character
// types itself; a key name ("space", "num7") types the character its key
// means, Enter and Tab their control characters, and every other named key
// ("Escape", "F1", an unknown name) types nothing.
std::u16string KeyText(const std::string& key, engine::DomKey dom_key) {
  size_t end = 0;
  uint32_t code_point = 0;
  // Requiring the decoded character to end where the string ends keeps names out of this branch:
  // "a" passes, while "space" goes on to the key meaning below.
  if (!key.empty() && engine::ReadUTF8CodePoint(key, &end, &code_point) &&
      end == key.size()) {
    return engine::UTF8ToUTF16(key);
  }
  // Reached by key names only. "space" types a blank here, because its key stands for a character.
  if (dom_key.IsCharacter())
    return engine::UTF8ToUTF16(
        engine::DomKey::FromCharacter(dom_key.ToCharacter()).ToString());
  if (dom_key == engine::DomKey::Named(engine::DomKey::NamedKey::kEnter))
    return u"\r";
  if (dom_key == engine::DomKey::Named(engine::DomKey::NamedKey::kTab))
    return u"\t";
  return {};
}

}  // namespace

// Derives the key code, the physical key, its meaning and the text from one key string, each step
// feeding the next. A missing key string fails the call after the shared fields have already been
// written.
bool ScriptValueToKeyboardEvent(v8::Isolate* isolate,
                                v8::Local<v8::Value> value,
                                KeyboardEvent* out) {
  engine::BindingDictionary dictionary = EmptyDictionaryView(isolate);
  if (!ReadDictionary(isolate, value, &dictionary) ||
      !ScriptValueToInputEvent(isolate, value, out)) {
    return false;
  }
  std::string key;
  if (!dictionary.Get(keys::kKeyCode, &key))
    return false;

  std::optional<char16_t> shifted_character;
  engine::KeyboardCode code = KeyboardCodeFromString(key, &shifted_character);
  out->windows_key_code = static_cast<int32_t>(code);
  // Must happen before the layout lookup below, which takes its flags from these modifiers;
  // otherwise a shifted character would be looked up as the unshifted key. The bit is added to
  // those that script listed.
  if (shifted_character)
    out->modifiers |= InputEvent::kShiftKey;

  engine::DomCode dom_code = engine::UsLayoutKeyboardCodeToDomCode(code);
  out->dom_code = static_cast<uint32_t>(dom_code);
  engine::DomKey dom_key;
  // If the layout has no meaning for this key, dom_key keeps the value it had, and KeyText is
  // given that value.
  if (engine::UsLayoutDomCodeToDomKey(
          dom_code, engine::ModifiersToEventFlags(out->modifiers), &dom_key)) {
    out->dom_key = dom_key.value();
  }

  if (IsTypeWithText(out->type)) {
    std::u16string text = KeyText(key, engine::DomKey(out->dom_key));
    // Both arrays are cleared in full first, so nothing of an earlier, longer text remains behind
    // the new one.
    std::fill(std::begin(out->text), std::end(out->text), u'\0');
    std::fill(std::begin(out->unmodified_text), std::end(out->unmodified_text),
              u'\0');
    // One slot is held back for the terminating zero, so at most kTextLength - 1 units are copied.
    size_t length = std::min(
        text.size(), static_cast<size_t>(KeyboardEvent::kTextLength - 1));
    std::copy_n(text.begin(), length, out->text);
    std::copy_n(text.begin(), length, out->unmodified_text);
  }
  return true;
}

// Extends the keyboard conversion with one optional flag; leaving that key out does not fail the
// event.
bool ScriptValueToNativeKeyboardEvent(v8::Isolate* isolate,
                                      v8::Local<v8::Value> value,
                                      engine::NativeKeyboardEvent* out) {
  if (!ScriptValueToKeyboardEvent(isolate, value, out))
    return false;
  engine::BindingDictionary dictionary = EmptyDictionaryView(isolate);
  ReadDictionary(isolate, value, &dictionary);
  dictionary.Get(keys::kSkipIfUnhandled, &out->skip_if_unhandled);
  return true;
}

v8::Local<v8::Value> InputEventToScriptValue(v8::Isolate* isolate,
                                             const InputEvent& event) {
  // Both tests matter: the record must really be a keyboard record and its type must be a keyboard
  // type. It then gets the fuller keyboard object; anything else gets only type and modifiers.
  if (const KeyboardEvent* keyboard_event = event.AsKeyboardEvent();
      keyboard_event && InputEvent::IsKeyboardType(event.type)) {
    return KeyboardEventToScriptValue(isolate, *keyboard_event);
  }
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  dictionary.Set(keys::kType, InputEventTypeToScriptValue(isolate, event.type));
  dictionary.Set(keys::kModifiers, ModifierNames(isolate, event.modifiers));
  dictionary.Set(keys::kModifierBitmask, event.modifiers);
  return dictionary.GetHandle();
}

// Reports modifiers three ways: as separate flags, as a list of names and as the raw bitmask.
// Composing has no name in the table, so it shows in its flag and in the bitmask but not in the
// list.
v8::Local<v8::Value> KeyboardEventToScriptValue(v8::Isolate* isolate,
                                                const KeyboardEvent& event) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  int32_t modifiers = event.modifiers;
  dictionary.Set(keys::kType, InputEventTypeToScriptValue(isolate, event.type));
  dictionary.Set(keys::kKey, engine::DomKey(event.dom_key).ToString());
  dictionary.Set(keys::kCode,
                 std::string(engine::DomCodeToString(
                     static_cast<engine::DomCode>(event.dom_code))));
  dictionary.Set(keys::kIsAutoRepeat,
                 (modifiers & InputEvent::kIsAutoRepeat) != 0);
  dictionary.Set(keys::kIsComposing,
                 (modifiers & InputEvent::kIsComposing) != 0);
  dictionary.Set(keys::kShift, (modifiers & InputEvent::kShiftKey) != 0);
  dictionary.Set(keys::kControl, (modifiers & InputEvent::kControlKey) != 0);
  dictionary.Set(keys::kAlt, (modifiers & InputEvent::kAltKey) != 0);
  dictionary.Set(keys::kMeta, (modifiers & InputEvent::kMetaKey) != 0);
  // The standard key locations: 0 general, 1 left, 2 right, 3 keypad.
  int location = 0;
  // The first match wins, so a key marked both keypad and left reports 3, not 1.
  if (modifiers & InputEvent::kIsKeypad)
    location = 3;
  else if (modifiers & InputEvent::kIsLeft)
    location = 1;
  else if (modifiers & InputEvent::kIsRight)
    location = 2;
  dictionary.Set(keys::kLocation, location);
  dictionary.Set(keys::kModifierBitmask, modifiers);
  dictionary.Set(keys::kModifiers, ModifierNames(isolate, modifiers));
  return dictionary.GetHandle();
}

// Binds the event to its keyboard base by reference, so nothing is copied. The skip-if-unhandled
// flag is read from script but not written back here.
v8::Local<v8::Value> NativeKeyboardEventToScriptValue(
    v8::Isolate* isolate,
    const engine::NativeKeyboardEvent& event) {
  const KeyboardEvent& keyboard_event = event;
  return KeyboardEventToScriptValue(isolate, keyboard_event);
}

}  // namespace vornelle
