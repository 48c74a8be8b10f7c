// The engine's event flags: the modifier state as the UI layer (accelerators,
// keyboard layouts) speaks of it. Input events sent to pages carry the
// different modifier bits of InputEvent; ModifiersToEventFlags maps one to the
// other.
#ifndef ENGINE_CONTENT_COMMON_EVENT_FLAGS_H_
#define ENGINE_CONTENT_COMMON_EVENT_FLAGS_H_

namespace engine {

inline constexpr int kEventFlagNone = 0;
inline constexpr int kEventFlagCapsLockOn = 1 << 0;
inline constexpr int kEventFlagShiftDown = 1 << 1;
inline constexpr int kEventFlagControlDown = 1 << 2;
inline constexpr int kEventFlagAltDown = 1 << 3;
// The Windows (super) key.
inline constexpr int kEventFlagCommandDown = 1 << 4;
inline constexpr int kEventFlagNumLockOn = 1 << 5;
inline constexpr int kEventFlagAltGrDown = 1 << 6;
// The function (Fn) key of a compact keyboard.
inline constexpr int kEventFlagFunctionDown = 1 << 17;

// The flags an accelerator can hold.
inline constexpr int kAcceleratorModifierMask = 0x2007F;

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_EVENT_FLAGS_H_
