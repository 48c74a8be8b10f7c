// Accelerator: a keyboard shortcut as the focus manager registers and matches
// it: a key, the modifiers that matter for shortcuts and the key state.
// Ordered, so it keys sorted maps.
#ifndef ENGINE_VIEWS_ACCELERATOR_H_
#define ENGINE_VIEWS_ACCELERATOR_H_

#include <compare>
#include <string>

#include "engine/content/common/keyboard_accelerator.h"
#include "engine/content/common/keyboard_code.h"

namespace engine {

class UiKeyEvent;

class Accelerator {
 public:
  // Shift, Control, Alt, Command, Num Lock and AltGr (event_flags.h): the
  // flags an accelerator keeps; Caps Lock and the mouse buttons never count.
  static constexpr int kModifierMask = 0x7E;

  enum class KeyState { kPressed, kReleased };

  Accelerator() = default;
  // |modifiers| are event flags; bits outside kModifierMask are dropped.
  Accelerator(KeyboardCode key_code,
              int modifiers,
              KeyState key_state = KeyState::kPressed)
      : key_code_(key_code),
        modifiers_(modifiers & kModifierMask),
        key_state_(key_state) {}
  // The accelerator a key event would trigger.
  explicit Accelerator(const UiKeyEvent& event);
  // From the content layer's record (menus and global shortcuts carry it).
  static Accelerator FromKeyboardAccelerator(const KeyboardAccelerator& from);
  KeyboardAccelerator ToKeyboardAccelerator() const;

  KeyboardCode key_code() const { return key_code_; }
  int modifiers() const { return modifiers_; }
  KeyState key_state() const { return key_state_; }

  bool IsShiftDown() const;
  bool IsCtrlDown() const;
  bool IsAltDown() const;
  bool IsCmdDown() const;

  // "Ctrl+Shift+A", for menus, logs and test failures.
  std::string GetShortcutText() const;

  // Key code first, then modifiers, then key state.
  friend auto operator<=>(const Accelerator&, const Accelerator&) = default;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;

 private:
  KeyboardCode key_code_ = KeyboardCode::kUnknown;
  int modifiers_ = 0;
  KeyState key_state_ = KeyState::kPressed;
};

// What an accelerator runs. Not owned by the focus manager; a target
// unregisters itself before it goes (views do so in their destructor).
class AcceleratorTarget {
 public:
  // Whether the target took the accelerator; false passes it on to the next
  // target registered for it.
  virtual bool AcceleratorPressed(const Accelerator& accelerator) = 0;
  // A target that cannot take accelerators now (a hidden or disabled view) is
  // skipped.
  virtual bool CanHandleAccelerators() const = 0;

 protected:
  virtual ~AcceleratorTarget() = default;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_ACCELERATOR_H_
