// Physical key positions as page events report them ("code"): the USB HID
// usage of the key, page in the upper 16 bits and usage in the lower.
#ifndef ENGINE_CONTENT_COMMON_DOM_CODE_H_
#define ENGINE_CONTENT_COMMON_DOM_CODE_H_

#include <cstdint>

namespace engine {

// Gives each physical key position a number that does not depend on the keyboard layout. Runs of
// consecutive keys, such as letters and function keys, name only some members; a key between them
// is reached by adding its distance from the first. A value with no enumerator can therefore still
// be a real key.
enum class DomCode : uint32_t {
  kNone = 0,
  // Keyboard page (0x07).
  kKeyA = 0x070004,
  // 26 consecutive values from kKeyA, so the third letter is 0x070004 + 2 = 0x070006.
  kKeyZ = 0x07001D,
  kDigit1 = 0x07001E,
  kDigit9 = 0x070026,
  // Zero follows nine here, so digit arithmetic from kDigit1 covers 1 to 9 and zero needs its own
  // case.
  kDigit0 = 0x070027,
  kEnter = 0x070028,
  kEscape = 0x070029,
  kBackspace = 0x07002A,
  kTab = 0x07002B,
  kSpace = 0x07002C,
  kMinus = 0x07002D,
  kEqual = 0x07002E,
  kBracketLeft = 0x07002F,
  kBracketRight = 0x070030,
  kBackslash = 0x070031,
  kSemicolon = 0x070033,
  kQuote = 0x070034,
  kBackquote = 0x070035,
  kComma = 0x070036,
  kPeriod = 0x070037,
  kSlash = 0x070038,
  kCapsLock = 0x070039,
  kF1 = 0x07003A,
  kF12 = 0x070045,
  kPrintScreen = 0x070046,
  kScrollLock = 0x070047,
  kPause = 0x070048,
  kInsert = 0x070049,
  kHome = 0x07004A,
  kPageUp = 0x07004B,
  kDelete = 0x07004C,
  kEnd = 0x07004D,
  kPageDown = 0x07004E,
  kArrowRight = 0x07004F,
  kArrowLeft = 0x070050,
  kArrowDown = 0x070051,
  kArrowUp = 0x070052,
  kNumLock = 0x070053,
  kNumpadDivide = 0x070054,
  kNumpadMultiply = 0x070055,
  kNumpadSubtract = 0x070056,
  kNumpadAdd = 0x070057,
  kNumpadEnter = 0x070058,
  kNumpad1 = 0x070059,
  kNumpad9 = 0x070061,
  kNumpad0 = 0x070062,
  kNumpadDecimal = 0x070063,
  kContextMenu = 0x070065,
  kNumpadComma = 0x070085,
  // Function keys form two separate runs of twelve; adding 12 to kF1 gives kPrintScreen, not kF13.
  kF13 = 0x070068,
  kF24 = 0x070073,
  kAudioVolumeMute = 0x07007F,
  kAudioVolumeUp = 0x070080,
  kAudioVolumeDown = 0x070081,
  kControlLeft = 0x0700E0,
  kShiftLeft = 0x0700E1,
  kAltLeft = 0x0700E2,
  kMetaLeft = 0x0700E3,
  // Each right-hand modifier is its left-hand twin plus 4.
  kControlRight = 0x0700E4,
  kShiftRight = 0x0700E5,
  kAltRight = 0x0700E6,
  kMetaRight = 0x0700E7,
  // Consumer page (0x0C).
  kMediaTrackNext = 0x0C00B5,
  kMediaTrackPrevious = 0x0C00B6,
  kMediaStop = 0x0C00B7,
  kMediaPlayPause = 0x0C00CD,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_DOM_CODE_H_
