// Input event converters: type names, modifier lists, the mouse, wheel and
// keyboard forms, and the script objects made from engine events.
#include "common/converters/input_event_converters.h"

#include <limits>
#include <string>
#include <vector>

#include "common/test/node_test_environment.h"
#include "engine/base/logging.h"
#include "engine/content/common/dom_code.h"
#include "engine/content/common/dom_key.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::InputEvent;
using engine::KeyboardEvent;
using engine::MouseEvent;
using engine::MouseWheelEvent;

// Evaluates script snippets in a Node test environment, hands the values to the input event
// converters and checks the engine records they fill. In the other direction it builds records in
// C++ and checks the script objects made from them, mostly as JSON text. Tables of cases are
// walked in loops, with the script text as the trace label where there is one. Output variables
// and some record fields are preset to telltale values, so that a field that was written can be
// told from one that was kept. Values handed back to script go through one global, converted,
// which each use overwrites.
class InputEventConvertersTest : public test::NodeTest {
 protected:
  // Stores the value in the global and lets script serialize it. JSON.stringify writes string keys
  // in the order they were created, so comparing whole strings also pins the property order of the
  // converted objects.
  std::string Json(v8::Local<v8::Value> value) {
    node_env().SetGlobal("converted", value);
    return RunToString("JSON.stringify(converted)");
  }
};

// Covers both directions of the type name mapping and the lookup through an object's type key.
TEST_F(InputEventConvertersTest, TypeNames) {
  struct Case {
    const char* script;
    int32_t type;  // kUndefined with |converts| false means no match.
    bool converts;
  } cases[] = {
      {"'mouseDown'", InputEvent::kMouseDown, true},
      {"'MOUSEDOWN'", InputEvent::kMouseDown, true},
      {"'keyup'", InputEvent::kKeyUp, true},
      {"'Char'", InputEvent::kChar, true},
      {"'mouseWheel'", InputEvent::kMouseWheel, true},
      {"'pointerCausedUaAction'", InputEvent::kPointerCausedUaAction, true},
      {"'undefined'", InputEvent::kUndefined, true},
      {"' mouseDown'", 0, false},
      {"'mouseDow'", 0, false},
      {"''", 0, false},
      {"0", 0, false},
      {"undefined", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // 99 is a marker. A failed conversion must leave it in place, so the 0 in the failing rows is
    // never compared.
    int32_t type = 99;
    EXPECT_EQ(ScriptValueToInputEventType(isolate(), Run(c.script), &type),
              c.converts);
    // The row for 'undefined' as a string converts and yields kUndefined, while the script value
    // undefined is no string and fails. The return value is what separates the two.
    EXPECT_EQ(type, c.converts ? c.type : 99);
  }

  // Every type's name reads back as that type; foreign values read as the
  // undefined type's name.
  for (int32_t type = InputEvent::kUndefined; type <= InputEvent::kLastType;
       ++type) {
    // A fresh marker for each type keeps a result of the previous round from passing as this
    // one's.
    int32_t round_trip = 99;
    // Going out to a name and back also proves the names distinct: if two types shared a name, one
    // of them would read back as the other.
    ASSERT_TRUE(ScriptValueToInputEventType(
        isolate(), InputEventTypeToScriptValue(isolate(), type), &round_trip));
    EXPECT_EQ(round_trip, type);
  }
  // 42 and -2 lie on either side of the range the loop has just walked.
  EXPECT_EQ(Json(InputEventTypeToScriptValue(isolate(), 42)), "\"undefined\"");
  EXPECT_EQ(Json(InputEventTypeToScriptValue(isolate(), -2)), "\"undefined\"");

  // This lookup has no failure result: a missing key, a value that is no object and an unknown
  // name all end in kUndefined. The capital K shows that letter case is ignored here too.
  EXPECT_EQ(
      InputEventTypeFromScriptObject(isolate(), Run("({type: 'KeyDown'})")),
      InputEvent::kKeyDown);
  EXPECT_EQ(InputEventTypeFromScriptObject(isolate(), Run("({})")),
            InputEvent::kUndefined);
  EXPECT_EQ(InputEventTypeFromScriptObject(isolate(), Run("'keyDown'")),
            InputEvent::kUndefined);
  EXPECT_EQ(InputEventTypeFromScriptObject(isolate(), Run("({type: 'nope'})")),
            InputEvent::kUndefined);
}

// Aliases map to one bit (cmd and Command both give kMetaKey), and repeated names stay repeated,
// because the result is a list in element order and not a combined mask.
TEST_F(InputEventConvertersTest, ModifierLists) {
  struct Case {
    const char* script;
    bool converts;
    std::vector<int32_t> bits;
  } cases[] = {
      {"['shift', 'Control', 'ALT', 'meta']",
       true,
       {InputEvent::kShiftKey, InputEvent::kControlKey, InputEvent::kAltKey,
        InputEvent::kMetaKey}},
      {"['ctrl', 'cmd', 'Command', 'ctrl']",
       true,
       {InputEvent::kControlKey, InputEvent::kMetaKey, InputEvent::kMetaKey,
        InputEvent::kControlKey}},
      {"['isKeypad', 'isAutoRepeat', 'left', 'right', 'capsLock']",
       true,
       {InputEvent::kIsKeypad, InputEvent::kIsAutoRepeat, InputEvent::kIsLeft,
        InputEvent::kIsRight, InputEvent::kCapsLockOn}},
      {"[]", true, {}},
      {"['shift', 'hyper']", false, {}},
      {"['shift', 1]", false, {}},
      {"[' shift']", false, {}},
      {"'shift'", false, {}},
      {"Object.defineProperty(['alt'], 0, {get() { throw new Error('x'); }})",
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The vector starts with a marker element, so that replacing, appending and leaving alone give
    // three different results.
    std::vector<int32_t> bits = {123};
    EXPECT_EQ(ScriptValueToModifierList(isolate(), Run(c.script), &bits),
              c.converts);
    // Success replaces the old content: the empty array yields an empty vector, not {123}. Failure
    // keeps {123} even for ['shift', 'hyper'], where the first element is a known name, so no
    // partial list gets out.
    EXPECT_EQ(bits, c.converts ? c.bits : std::vector<int32_t>{123});
  }
  // What a getter throws while the list is read is neither pending nor
  // reported as uncaught.
  EXPECT_EQ(RunToString("'still running'"), "still running");
  EXPECT_TRUE(node_env().TakeUncaughtExceptions().empty());
}

TEST_F(InputEventConvertersTest, CommonFields) {
  InputEvent event;
  // Alt is set beforehand and missing from the expected mask below, which shows that a converted
  // list replaces the modifiers and is not merged into them.
  event.modifiers = InputEvent::kAltKey;
  ASSERT_TRUE(ScriptValueToInputEvent(
      isolate(), Run("({type: 'mouseUp', modifiers: ['shift', 'ctrl']})"),
      &event));
  EXPECT_EQ(event.type, InputEvent::kMouseUp);
  EXPECT_EQ(event.modifiers, InputEvent::kShiftKey | InputEvent::kControlKey);
  EXPECT_FALSE(event.time_stamp.is_null());

  // A modifier list that does not convert leaves the modifiers, not the event.
  for (const char* script : {"({type: 'mouseUp', modifiers: 'shift'})",
                             "({type: 'mouseUp', modifiers: ['shift', 'x']})",
                             "({type: 'mouseUp'})"}) {
    SCOPED_TRACE(script);
    // Each script gets its own record holding Meta. The call must succeed and Meta must survive,
    // whether the list is a plain string, holds an unknown name or is absent.
    InputEvent kept;
    kept.modifiers = InputEvent::kMetaKey;
    EXPECT_TRUE(ScriptValueToInputEvent(isolate(), Run(script), &kept));
    EXPECT_EQ(kept.modifiers, InputEvent::kMetaKey);
  }

  // None of these values supplies a usable type: it is missing, unknown, or the value is a string
  // and not an object. Each converter requires the type, so all five must refuse the same value.
  for (const char* script :
       {"({})", "({type: 'nope'})", "'mouseUp'", "({modifiers: ['shift']})"}) {
    SCOPED_TRACE(script);
    InputEvent input;
    MouseEvent mouse;
    MouseWheelEvent wheel;
    KeyboardEvent keyboard;
    engine::NativeKeyboardEvent native;
    v8::Local<v8::Value> value = Run(script);
    EXPECT_FALSE(ScriptValueToInputEvent(isolate(), value, &input));
    EXPECT_FALSE(ScriptValueToMouseEvent(isolate(), value, &mouse));
    EXPECT_FALSE(ScriptValueToMouseWheelEvent(isolate(), value, &wheel));
    EXPECT_FALSE(ScriptValueToKeyboardEvent(isolate(), value, &keyboard));
    EXPECT_FALSE(ScriptValueToNativeKeyboardEvent(isolate(), value, &native));
  }
}

TEST_F(InputEventConvertersTest, MouseAndWheelEvents) {
  // Movement and click count are preset because they are kept when their keys are absent, so 5 and
  // 9 must still be there after the conversion.
  MouseEvent mouse;
  mouse.movement_x = 5;
  mouse.click_count = 9;
  ASSERT_TRUE(ScriptValueToMouseEvent(
      isolate(),
      Run("({type: 'mouseDown', x: 1.5, y: -2, button: 'RIGHT', "
          "globalX: 10, globalY: 20, movementY: 3e10})"),
      &mouse));
  // 1.5 and -2 are exact in binary floating point, so plain equality is enough here.
  EXPECT_EQ(mouse.position_x, 1.5f);
  EXPECT_EQ(mouse.position_y, -2.0f);
  EXPECT_EQ(mouse.button, MouseEvent::kRightButton);
  EXPECT_EQ(mouse.screen_position_x, 10.0f);
  EXPECT_EQ(mouse.screen_position_y, 20.0f);
  EXPECT_EQ(mouse.movement_x, 5);  // Absent: kept.
  // 3e10 is beyond the int32_t maximum of 2147483647, and the expected result is that maximum, not
  // a wrapped value.
  EXPECT_EQ(mouse.movement_y, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(mouse.click_count, 9);

  // Optional keys absent or unknown: left button, screen position 0.
  MouseEvent plain;
  // The opposite rule to movement: button and screen position do not keep what the record held.
  // The preset middle button and 4 must give way to the left button and 0.
  plain.button = MouseEvent::kMiddleButton;
  plain.screen_position_x = 4;
  ASSERT_TRUE(ScriptValueToMouseEvent(
      isolate(), Run("({type: 'mouseMove', x: 1, y: 2, button: 'fourth'})"),
      &plain));
  EXPECT_EQ(plain.button, MouseEvent::kLeftButton);
  EXPECT_EQ(plain.screen_position_x, 0.0f);
  EXPECT_FALSE(ScriptValueToMouseEvent(
      isolate(), Run("({type: 'mouseMove', x: 1})"), &plain));
  // The coordinate must be a number already; the string '2' is not coerced.
  EXPECT_FALSE(ScriptValueToMouseEvent(
      isolate(), Run("({type: 'mouseMove', x: 1, y: '2'})"), &plain));

  // The extra text is pasted into the object literal after its last property, which is why each
  // non-empty one begins with a comma.
  struct WheelCase {
    const char* extra;
    uint8_t delta_unit;
    int32_t modifiers;
  } wheel_cases[] = {
      {"", MouseWheelEvent::kPixel, InputEvent::kControlKey},
      {", hasPreciseScrollingDeltas: true", MouseWheelEvent::kPrecisePixel,
       InputEvent::kControlKey},
      {", canScroll: true", MouseWheelEvent::kPixel, InputEvent::kControlKey},
      {", canScroll: false, hasPreciseScrollingDeltas: true",
       MouseWheelEvent::kScrollByPageDisabled, 0},
  };
  for (const WheelCase& c : wheel_cases) {
    SCOPED_TRACE(c.extra);
    MouseWheelEvent wheel;
    // The ticks have no key in the script, so 7 must come through unchanged in each row.
    wheel.wheel_ticks_y = 7;
    ASSERT_TRUE(ScriptValueToMouseWheelEvent(
        isolate(),
        Run(std::string("({type: 'mouseWheel', x: 0, y: 0, modifiers: "
                        "['control'], deltaX: -3.5, accelerationRatioX: 2") +
            c.extra + "})"),
        &wheel));
    // In the last row both flags are given and the can-scroll flag decides: the unit is
    // kScrollByPageDisabled although precise deltas were asked for.
    EXPECT_EQ(wheel.delta_unit, c.delta_unit);
    // Each row asks for Control in the script. Only canScroll: false removes it, leaving 0; an
    // explicit true behaves like an absent flag.
    EXPECT_EQ(wheel.modifiers, c.modifiers);
    EXPECT_EQ(wheel.delta_x, -3.5f);
    EXPECT_EQ(wheel.acceleration_ratio_x, 2.0f);
    EXPECT_EQ(wheel.wheel_ticks_y, 7.0f);  // Absent: kept.
  }
}

// Follows one key string through all that is derived from it: keyboard code, Shift, DOM key, DOM
// code and text.
TEST_F(InputEventConvertersTest, KeyboardEvents) {
  // The handler stays installed for the whole table, since the rows with a key outside the layout
  // log a warning, and is taken out again after the loop.
  engine::SetLogMessageHandler(
      [](engine::LogSeverity, const char*, int, std::string_view) {
        return true;  // The unknown key's warning is expected.
      });
  // gains_shift is true only where the conversion itself adds Shift. 'A' does not count as
  // shifted, so without a modifier its DOM key is "a" although its text is "A"; '+' does, and
  // gives the code of the '=' key, 0xBB, plus Shift.
  struct Case {
    const char* object;
    int32_t key_code;
    bool gains_shift;
    const char* key;
    const char* code;
    std::u16string text;  // For char and rawKeyDown only.
  } cases[] = {
      {"{type: 'char', keyCode: 'a'}", 0x41, false, "a", "KeyA", u"a"},
      {"{type: 'char', keyCode: 'A'}", 0x41, false, "a", "KeyA", u"A"},
      {"{type: 'char', keyCode: 'A', modifiers: ['shift']}", 0x41, false, "A",
       "KeyA", u"A"},
      {"{type: 'char', keyCode: '+'}", 0xBB, true, "+", "Equal", u"+"},
      {"{type: 'rawKeyDown', keyCode: 'Plus'}", 0xBB, true, "+", "Equal", u"+"},
      {"{type: 'rawKeyDown', keyCode: 'space'}", 0x20, false, " ", "Space",
       u" "},
      {"{type: 'char', keyCode: 'Enter'}", 0x0D, false, "Enter", "Enter",
       u"\r"},
      {"{type: 'char', keyCode: 'Tab'}", 0x09, false, "Tab", "Tab", u"\t"},
      // Named keys that type no character carry no text, not their name.
      {"{type: 'char', keyCode: 'Escape'}", 0x1B, false, "Escape", "Escape",
       u""},
      {"{type: 'char', keyCode: 'F1'}", 0x70, false, "F1", "F1", u""},
      {"{type: 'rawKeyDown', keyCode: 'Backspace'}", 0x08, false, "Backspace",
       "Backspace", u""},
      {"{type: 'char', keyCode: 'Delete'}", 0x2E, false, "Delete", "Delete",
       u""},
      // A single character outside the layout still types itself.
      {"{type: 'char', keyCode: '\u00e9'}", 0, false, "Unidentified", "",
       u"\u00e9"},
      {"{type: 'char', keyCode: 'num7'}", 0x67, false, "7", "Numpad7", u"7"},
      {"{type: 'keyDown', keyCode: 'F5'}", 0x74, false, "F5", "F5", u""},
      {"{type: 'keyUp', keyCode: 'nosuchkey'}", 0, false, "Unidentified", "",
       u""},
      {"{type: 'char', keyCode: 'nosuchkey'}", 0, false, "Unidentified", "",
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    KeyboardEvent event;
    ASSERT_TRUE(ScriptValueToKeyboardEvent(
        isolate(), Run(std::string("(") + c.object + ")"), &event));
    EXPECT_EQ(event.windows_key_code, c.key_code);
    // Shift is expected either because the key brought it along or because the row's own text
    // lists it as a modifier, which the search for "shift" in the object finds.
    EXPECT_EQ((event.modifiers & InputEvent::kShiftKey) != 0,
              c.gains_shift ||
                  std::string(c.object).find("shift") != std::string::npos);
    EXPECT_EQ(engine::DomKey(event.dom_key).ToString(), c.key);
    // The code is compared by name through the script object, since the record holds it as a
    // number.
    node_env().SetGlobal("converted",
                         KeyboardEventToScriptValue(isolate(), event));
    EXPECT_EQ(RunToString("converted.code"), c.code);
    // Building the string from the array stops at the first zero unit, so an empty expectation
    // means that the text begins with a terminator. The keyDown and keyUp rows expect it because
    // only char and rawKeyDown carry text.
    EXPECT_EQ(std::u16string(event.text), c.text);
    // The unmodified text equals the text even where Shift was added, as for '+'.
    EXPECT_EQ(std::u16string(event.unmodified_text), c.text);
    // The last unit must stay zero, or the string built above could read past the array.
    EXPECT_EQ(event.text[KeyboardEvent::kTextLength - 1], u'\0');
  }
  engine::SetLogMessageHandler({});

  KeyboardEvent event;
  EXPECT_FALSE(ScriptValueToKeyboardEvent(isolate(), Run("({type: 'keyDown'})"),
                                          &event));
  // A number is refused even when it would be a valid code: 65 is 0x41, the code of 'a'.
  EXPECT_FALSE(ScriptValueToKeyboardEvent(
      isolate(), Run("({type: 'keyDown', keyCode: 65})"), &event));

  engine::NativeKeyboardEvent native;
  ASSERT_TRUE(ScriptValueToNativeKeyboardEvent(
      isolate(),
      Run("({type: 'keyDown', keyCode: 'x', skipIfUnhandled: true})"),
      &native));
  EXPECT_TRUE(native.skip_if_unhandled);
  // 0x58 is the ASCII code of 'X': letter keys carry the upper-case code, whatever the case of the
  // key string.
  EXPECT_EQ(native.windows_key_code, 0x58);
}

// The objects are compared as complete JSON, so an added, missing or reordered property fails the
// test.
TEST_F(InputEventConvertersTest, EventsToScriptObjects) {
  InputEvent mouse;
  mouse.type = InputEvent::kMouseMove;
  mouse.modifiers = InputEvent::kShiftKey | InputEvent::kLeftButtonDown |
                    InputEvent::kIsComposing;
  // 16449 is 16384 + 64 + 1, one bit for each of the three flags, yet the list has two names: the
  // composing flag shows in the raw mask only. The names come in alphabetical order, not in the
  // order the flags were combined.
  EXPECT_EQ(Json(InputEventToScriptValue(isolate(), mouse)),
            R"({"type":"mouseMove","modifiers":["leftbuttondown","shift"],)"
            R"("rawBitmask":16449})");

  KeyboardEvent key;
  key.type = InputEvent::kKeyDown;
  key.dom_key = engine::DomKey::FromCharacter('7').value();
  // The keypad digits 1 to 9 follow one another, so kNumpad1 + 6 is the code named Numpad7.
  key.dom_code = static_cast<uint32_t>(engine::DomCode::kNumpad1) + 6;
  key.modifiers = InputEvent::kIsKeypad | InputEvent::kIsLeft |
                  InputEvent::kIsAutoRepeat | InputEvent::kIsComposing |
                  InputEvent::kControlKey;
  // 18482 is 16384 + 2048 + 32 + 16 + 2, one bit for each of the five flags. Composing has a
  // property of its own here but again no name in the list, and location 3 shows the keypad flag
  // outranking the left one.
  const std::string expected =
      R"({"type":"keyDown","key":"7","code":"Numpad7","isAutoRepeat":true,)"
      R"("isComposing":true,"shift":false,"control":true,"alt":false,)"
      R"("meta":false,"location":3,"rawBitmask":18482,)"
      R"("modifiers":["control","isautorepeat","iskeypad","left"]})";
  EXPECT_EQ(Json(KeyboardEventToScriptValue(isolate(), key)), expected);
  // A keyboard event through the general converter takes the keyboard form.
  EXPECT_EQ(Json(InputEventToScriptValue(isolate(), key)), expected);
  engine::NativeKeyboardEvent native;
  // The cast assigns just the keyboard part of the native event. Its additional fields keep their
  // defaults, and the expected JSON has no property for them.
  static_cast<KeyboardEvent&>(native) = key;
  EXPECT_EQ(Json(NativeKeyboardEventToScriptValue(isolate(), native)),
            expected);

  // Location follows the DOM numbering: 0 standard, 1 left, 2 right, 3 keypad. The rows with two
  // flags fix the precedence: keypad first, then left, then right.
  struct LocationCase {
    int32_t modifiers;
    int location;
  } locations[] = {
      {0, 0},
      {InputEvent::kIsLeft, 1},
      {InputEvent::kIsRight, 2},
      {InputEvent::kIsLeft | InputEvent::kIsRight, 1},
      {InputEvent::kIsKeypad | InputEvent::kIsRight, 3},
  };
  for (const LocationCase& c : locations) {
    key.modifiers = c.modifiers;
    node_env().SetGlobal("converted",
                         KeyboardEventToScriptValue(isolate(), key));
    EXPECT_EQ(RunToString("converted.location"), std::to_string(c.location));
  }

  // A header-only event with a keyboard type is not read as a keyboard event.
  InputEvent header_only;
  // The type alone must not select the keyboard form: this object ends after the common fields, so
  // reading a key or code from it would go past its end.
  header_only.type = InputEvent::kChar;
  EXPECT_EQ(Json(InputEventToScriptValue(isolate(), header_only)),
            R"({"type":"char","modifiers":[],"rawBitmask":0})");
}

}  // namespace
}  // namespace vornelle
