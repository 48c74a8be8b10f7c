// The meaning of a key press as page events report it ("key"): a Unicode
// character, a dead key or a named key, packed in 32 bits.
#ifndef ENGINE_CONTENT_COMMON_DOM_KEY_H_
#define ENGINE_CONTENT_COMMON_DOM_KEY_H_

#include <cstdint>
#include <string>

namespace engine {

// Layout of the value: 0 is no key; bit 22 alone marks a character (the low 21
// bits hold its code point); bits 22 and 21 together mark a dead key (the low
// bits hold the combining character); bit 21 alone marks a named key (the low
// bits hold its NamedKey value).
class DomKey {
 public:
  enum class NamedKey : uint32_t {
    kUnidentified = 1,
    kAlt,
    kAltGraph,
    kCapsLock,
    kControl,
    kMeta,
    kNumLock,
    kScrollLock,
    kShift,
    kEnter,
    kTab,
    kArrowDown,
    kArrowLeft,
    kArrowRight,
    kArrowUp,
    kEnd,
    kHome,
    kPageDown,
    kPageUp,
    kBackspace,
    kClear,
    kDelete,
    kInsert,
    kContextMenu,
    kEscape,
    kPause,
    kPrintScreen,
    kAudioVolumeDown,
    kAudioVolumeMute,
    kAudioVolumeUp,
    kMediaPlayPause,
    kMediaStop,
    kMediaTrackNext,
    kMediaTrackPrevious,
    kF1,  // kF1 + n - 1 is F<n>, up to F24.
    kF24 = kF1 + 23,
  };

  static constexpr uint32_t kCharacterBit = 1u << 22;
  static constexpr uint32_t kNamedBit = 1u << 21;
  static constexpr uint32_t kPayloadMask = kNamedBit - 1;

  constexpr DomKey() = default;
  constexpr explicit DomKey(uint32_t value) : value_(value) {}
  // |code_point| must be at most 0x10FFFF.
  static constexpr DomKey FromCharacter(uint32_t code_point) {
    return DomKey(kCharacterBit | code_point);
  }
  static constexpr DomKey DeadKey(uint32_t combining_character) {
    return DomKey(kCharacterBit | kNamedBit | combining_character);
  }
  static constexpr DomKey Named(NamedKey key) {
    return DomKey(kNamedBit | static_cast<uint32_t>(key));
  }

  constexpr uint32_t value() const { return value_; }
  constexpr bool IsCharacter() const {
    return (value_ & (kCharacterBit | kNamedBit)) == kCharacterBit;
  }
  constexpr bool IsDeadKey() const {
    return (value_ & (kCharacterBit | kNamedBit)) ==
           (kCharacterBit | kNamedBit);
  }
  constexpr bool IsNamed() const {
    return (value_ & (kCharacterBit | kNamedBit)) == kNamedBit;
  }
  constexpr uint32_t ToCharacter() const { return value_ & kPayloadMask; }

  friend constexpr bool operator==(DomKey, DomKey) = default;

  // The text page events carry: the character itself (UTF-8), "Dead", a named
  // key's name ("Enter", "F5"), or "Unidentified" for anything else.
  std::string ToString() const;

 private:
  uint32_t value_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_DOM_KEY_H_
