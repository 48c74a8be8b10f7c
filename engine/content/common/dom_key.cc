// Text forms of DomKey values.
#include "engine/content/common/dom_key.h"

#include <string_view>

namespace engine {

namespace {

// Turns a packed DomKey into the text that pages see. ToString tests the character, dead-key and
// named forms in turn, and whatever matches none of them ends as "Unidentified". Names below F1
// come from this table, indexed by NamedKey value, so its order must follow that enum; function
// key names are computed instead.
constexpr std::string_view kNamedKeyNames[] = {
    "",  // 0 is no name.
    "Unidentified",
    "Alt",
    "AltGraph",
    "CapsLock",
    "Control",
    "Meta",
    "NumLock",
    "ScrollLock",
    "Shift",
    "Enter",
    "Tab",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "ArrowUp",
    "End",
    "Home",
    "PageDown",
    "PageUp",
    "Backspace",
    "Clear",
    "Delete",
    "Insert",
    "ContextMenu",
    "Escape",
    "Pause",
    "PrintScreen",
    "AudioVolumeDown",
    "AudioVolumeMute",
    "AudioVolumeUp",
    "MediaPlayPause",
    "MediaStop",
    "MediaTrackNext",
    "MediaTrackPrevious",
};
// 34 names and the empty slot make 35, the value of kF1. This catches a missing entry, but not two
// swapped ones.
static_assert(std::size(kNamedKeyNames) ==
              static_cast<size_t>(DomKey::NamedKey::kF1));

// Does not validate its input, so the caller must rule out surrogates and oversized values first.
// For example, 0xE9 becomes the bytes C3 A9.
void AppendUtf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

std::string DomKey::ToString() const {
  if (IsCharacter()) {
    // The 21-bit payload reaches 0x1FFFFF, beyond Unicode's last code point, hence the range test.
    uint32_t character = ToCharacter();
    // Surrogates and values past Unicode are no characters.
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
      return "Unidentified";
    std::string text;
    AppendUtf8(character, &text);
    return text;
  }
  if (IsDeadKey())
    return "Dead";
  if (IsNamed()) {
    // For a named key the payload is its NamedKey number, not a code point.
    uint32_t name = ToCharacter();
    uint32_t first_function = static_cast<uint32_t>(NamedKey::kF1);
    if (name >= first_function &&
        name <= static_cast<uint32_t>(NamedKey::kF24)) {
      // Value 39 gives 39 - 35 + 1, so "F5".
      return "F" + std::to_string(name - first_function + 1);
    }
    // Zero would return the empty slot, and numbers past kF24 would overrun the table; both fall
    // through.
    if (name > 0 && name < std::size(kNamedKeyNames))
      return std::string(kNamedKeyNames[name]);
  }
  return "Unidentified";
}

}  // namespace engine
