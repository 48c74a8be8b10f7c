// Input event records delivered to pages: the common header (type, modifiers,
// time) and the mouse, wheel and keyboard forms. Plain data; the owner fills
// them and they are copied across threads freely.
#ifndef ENGINE_CONTENT_COMMON_INPUT_EVENT_H_
#define ENGINE_CONTENT_COMMON_INPUT_EVENT_H_

#include <cstdint>

#include "engine/base/time.h"

namespace engine {

class KeyboardEvent;

class InputEvent {
 public:
  InputEvent() = default;
  InputEvent(const InputEvent&) = default;
  InputEvent& operator=(const InputEvent&) = default;
  virtual ~InputEvent() = default;

  // The keyboard form of this event, or null when it is of another kind. Code
  // that acts on the type (keyboard types 7 to 10) asks this instead of
  // casting, so a header-only event with a keyboard type is never read as a
  // keyboard event.
  virtual const KeyboardEvent* AsKeyboardEvent() const { return nullptr; }

  // The engine's numbering of input event types. kUndefined marks an event
  // without a type.
  enum Type : int32_t {
    kUndefined = -1,
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kMouseEnter = 3,
    kMouseLeave = 4,
    kContextMenu = 5,
    kMouseWheel = 6,
    // A key press before any character it makes is known; pages see it as
    // keydown.
    kRawKeyDown = 7,
    kKeyDown = 8,
    kKeyUp = 9,
    // The character a key press makes.
    kChar = 10,
    kGestureScrollBegin = 11,
    kGestureScrollEnd = 12,
    kGestureScrollUpdate = 13,
    kGestureFlingStart = 14,
    kGestureFlingCancel = 15,
    kGesturePinchBegin = 16,
    kGesturePinchEnd = 17,
    kGesturePinchUpdate = 18,
    kGestureBegin = 19,
    kGestureTapDown = 20,
    kGestureShowPress = 21,
    kGestureTap = 22,
    kGestureTapCancel = 23,
    kGestureShortPress = 24,
    kGestureLongPress = 25,
    kGestureLongTap = 26,
    kGestureTwoFingerTap = 27,
    kGestureTapUnconfirmed = 28,
    kGestureDoubleTap = 29,
    kTouchStart = 30,
    kGestureEnd = 31,
    kTouchMove = 32,
    kTouchEnd = 33,
    kTouchCancel = 34,
    kTouchScrollStarted = 35,
    kPointerDown = 36,
    kPointerUp = 37,
    kPointerMove = 38,
    kPointerRawUpdate = 39,
    kPointerCancel = 40,
    kPointerCausedUaAction = 41,
    kLastType = kPointerCausedUaAction,
  };

  // Modifier bits.
  enum Modifiers : int32_t {
    kNoModifiers = 0,
    kShiftKey = 1 << 0,
    kControlKey = 1 << 1,
    kAltKey = 1 << 2,
    kMetaKey = 1 << 3,
    // The key is on the numeric keypad.
    kIsKeypad = 1 << 4,
    kIsAutoRepeat = 1 << 5,
    kLeftButtonDown = 1 << 6,
    kMiddleButtonDown = 1 << 7,
    kRightButtonDown = 1 << 8,
    kCapsLockOn = 1 << 9,
    kNumLockOn = 1 << 10,
    // The left or right one of a pair of keys (Shift, Control, ...).
    kIsLeft = 1 << 11,
    kIsRight = 1 << 12,
    kAltGrKey = 1 << 13,
    // The key press is part of an input-method composition.
    kIsComposing = 1 << 14,
  };

  static constexpr bool IsMouseType(int32_t type) {
    return type >= kMouseDown && type <= kContextMenu;
  }
  static constexpr bool IsKeyboardType(int32_t type) {
    return type >= kRawKeyDown && type <= kChar;
  }

  int32_t type = kUndefined;
  int32_t modifiers = kNoModifiers;
  TimeTicks time_stamp;
};

// The event flags (event_flags.h) that match an event's modifier bits.
int ModifiersToEventFlags(int32_t modifiers);

class MouseEvent : public InputEvent {
 public:
  enum Button : int32_t {
    kNoButton = -1,
    kLeftButton = 0,
    kMiddleButton = 1,
    kRightButton = 2,
    kBackButton = 3,
    kForwardButton = 4,
  };

  int32_t button = kNoButton;
  int32_t movement_x = 0;
  int32_t movement_y = 0;
  // In the widget's coordinates.
  float position_x = 0;
  float position_y = 0;
  // In screen coordinates.
  float screen_position_x = 0;
  float screen_position_y = 0;
  int32_t click_count = 0;
};

class MouseWheelEvent : public MouseEvent {
 public:
  // What the deltas count.
  enum DeltaUnit : uint8_t {
    kPrecisePixel = 0,
    kPixel = 1,
    kPage = 2,
    // A wheel turn that must not scroll: the page sees it but zooms nothing.
    kScrollByPageDisabled = 3,
  };

  float delta_x = 0;
  float delta_y = 0;
  float wheel_ticks_x = 0;
  float wheel_ticks_y = 0;
  float acceleration_ratio_x = 1;
  float acceleration_ratio_y = 1;
  uint8_t delta_unit = kPixel;
  // Where the event stands in a scroll gesture, and whether the sender
  // made that up (a wheel without gesture phases of its own).
  enum Phase : uint8_t {
    kPhaseNone = 0,
    kPhaseBegan = 1,
    kPhaseEnded = 8,
  };
  uint8_t phase = kPhaseNone;
  bool has_synthetic_phase = false;
  // Whether the page's answer is waited for before the scroll goes on.
  enum DispatchType : int32_t {
    kBlocking = 0,
    kNonBlocking = 1,
  };
  int32_t dispatch_type = kBlocking;
};

class KeyboardEvent : public InputEvent {
 public:
  const KeyboardEvent* AsKeyboardEvent() const override { return this; }

  // Characters of text a key press makes, zero-terminated.
  static constexpr int kTextLength = 4;

  // A KeyboardCode value.
  int32_t windows_key_code = 0;
  // A DomCode value.
  uint32_t dom_code = 0;
  // A DomKey value.
  uint32_t dom_key = 0;
  char16_t text[kTextLength] = {};
  char16_t unmodified_text[kTextLength] = {};
};

// A keyboard event as the browser side received it.
class NativeKeyboardEvent : public KeyboardEvent {
 public:
  // The browser does not handle the event itself when the page leaves it
  // unhandled (no accelerator or menu shortcut runs for it).
  bool skip_if_unhandled = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_INPUT_EVENT_H_
