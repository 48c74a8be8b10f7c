// Modifier bits of input events to the UI layer's event flags.
#include "engine/content/common/input_event.h"

#include "engine/content/common/event_flags.h"

namespace engine {

// Translates page modifier bits into UI flags by ORing in the flag of each table row whose bit is
// set. Bits without a row, such as kIsKeypad or the mouse buttons, are dropped.
int ModifiersToEventFlags(int32_t modifiers) {
  struct Pair {
    int32_t modifier;
    int flag;
  };
  // The bit positions differ: Shift with Meta, 1 | 8, becomes 2 | 16.
  static constexpr Pair kPairs[] = {
      {InputEvent::kShiftKey, kEventFlagShiftDown},
      {InputEvent::kControlKey, kEventFlagControlDown},
      {InputEvent::kAltKey, kEventFlagAltDown},
      {InputEvent::kMetaKey, kEventFlagCommandDown},
      {InputEvent::kAltGrKey, kEventFlagAltGrDown},
      {InputEvent::kCapsLockOn, kEventFlagCapsLockOn},
      {InputEvent::kNumLockOn, kEventFlagNumLockOn},
  };
  int flags = kEventFlagNone;
  for (const Pair& pair : kPairs) {
    if (modifiers & pair.modifier)
      flags |= pair.flag;
  }
  return flags;
}

}  // namespace engine
