// Toolkit events: the key, mouse and gesture records the views toolkit routes
// to views, focus managers and accelerators. Plain data, copied freely; the
// widget makes them from the OS window's messages and tests make them
// directly.
#ifndef ENGINE_VIEWS_UI_EVENT_H_
#define ENGINE_VIEWS_UI_EVENT_H_

#include <cstdint>

#include "engine/base/time.h"
#include "engine/content/common/keyboard_code.h"
#include "engine/geometry/point.h"

namespace engine {

// The toolkit's event types. The numbers are fixed (the runtime compares
// against them); never renumber.
// clang-format off
enum class UiEventType : int32_t {
  kUnknown = 0,
  kMousePressed = 1,
  kMouseDragged = 2,
  kMouseReleased = 3,
  kMouseMoved = 4,
  kMouseEntered = 5,
  kMouseExited = 6,
  kKeyPressed = 7,
  kKeyReleased = 8,
  kMouseWheel = 9,
  kMouseCaptureChanged = 10,
  kGestureScrollBegin = 16,
  kGestureScrollEnd = 17,
  kGestureScrollUpdate = 18,
  kGestureTap = 19,
  kGestureTapDown = 20,
  kGestureTapCancel = 21,
  kGestureLongPress = 36,
};
// clang-format on

// Mouse button flags, beside the modifier flags of event_flags.h in the same
// flag word.
inline constexpr int kEventFlagLeftMouseButton = 1 << 11;
inline constexpr int kEventFlagMiddleMouseButton = 1 << 12;
inline constexpr int kEventFlagRightMouseButton = 1 << 13;
inline constexpr int kEventFlagBackMouseButton = 1 << 14;
inline constexpr int kEventFlagForwardMouseButton = 1 << 15;
// Every mouse button flag.
inline constexpr int kMouseButtonFlagsMask = 0xF800;

class UiKeyEvent;
class UiMouseEvent;
class UiGestureEvent;

class UiEvent {
 public:
  UiEvent(UiEventType type, int flags) : type_(type), flags_(flags) {}
  UiEvent(const UiEvent&) = default;
  UiEvent& operator=(const UiEvent&) = default;
  virtual ~UiEvent() = default;

  UiEventType type() const { return type_; }
  // Modifier flags (event_flags.h) and, for mouse events, button flags.
  int flags() const { return flags_; }
  TimeTicks time_stamp() const { return time_stamp_; }
  void set_time_stamp(TimeTicks time_stamp) { time_stamp_ = time_stamp; }

  bool IsKeyEvent() const {
    return type_ == UiEventType::kKeyPressed ||
           type_ == UiEventType::kKeyReleased;
  }
  bool IsMouseEvent() const {
    return static_cast<int32_t>(type_) >= 1 && static_cast<int32_t>(type_) <= 6;
  }
  bool IsGestureEvent() const {
    int32_t type = static_cast<int32_t>(type_);
    return (type >= 16 && type <= 21) || type == 36;
  }

  // A handler that consumed the event marks it handled; routing stops there.
  bool handled() const { return handled_; }
  void SetHandled() { handled_ = true; }

 private:
  UiEventType type_;
  int flags_;
  TimeTicks time_stamp_;
  bool handled_ = false;
};

class UiKeyEvent : public UiEvent {
 public:
  // |type| is kKeyPressed or kKeyReleased.
  UiKeyEvent(UiEventType type, KeyboardCode key_code, int flags)
      : UiEvent(type, flags), key_code_(key_code) {}

  KeyboardCode key_code() const { return key_code_; }
  // The character the key types, 0 when it types none.
  char16_t character() const { return character_; }
  void set_character(char16_t character) { character_ = character; }

 private:
  KeyboardCode key_code_;
  char16_t character_ = 0;
};

class UiMouseEvent : public UiEvent {
 public:
  // |location| is in the receiving view's coordinates; |changed_button_flags|
  // names the button that went down or up (within kMouseButtonFlagsMask).
  UiMouseEvent(UiEventType type,
               const Point& location,
               int flags,
               int changed_button_flags)
      : UiEvent(type, flags),
        location_(location),
        changed_button_flags_(changed_button_flags & kMouseButtonFlagsMask) {}

  const Point& location() const { return location_; }
  void set_location(const Point& location) { location_ = location; }
  int changed_button_flags() const { return changed_button_flags_; }
  int button_flags() const { return flags() & kMouseButtonFlagsMask; }
  bool IsLeftMouseButton() const {
    return (changed_button_flags_ | button_flags()) & kEventFlagLeftMouseButton;
  }
  bool IsRightMouseButton() const {
    return (changed_button_flags_ | button_flags()) &
           kEventFlagRightMouseButton;
  }
  int click_count() const { return click_count_; }
  void set_click_count(int click_count) { click_count_ = click_count; }

 private:
  Point location_;
  int changed_button_flags_;
  int click_count_ = 1;
};

class UiGestureEvent : public UiEvent {
 public:
  UiGestureEvent(UiEventType type, const Point& location, int flags)
      : UiEvent(type, flags), location_(location) {}

  const Point& location() const { return location_; }
  void set_location(const Point& location) { location_ = location; }

 private:
  Point location_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_UI_EVENT_H_
