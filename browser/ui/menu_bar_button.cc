// Menu bar buttons: mnemonic parsing and the underline's geometry.
#include "browser/ui/menu_bar_button.h"

#include <algorithm>
#include <utility>

#include "engine/views/accessibility.h"
#include "engine/views/label.h"
#include "engine/views/mnemonic_text.h"

namespace vornelle {

namespace {

// This is a free function because it runs while the base class is being constructed, before the
// button's own fields exist. The position and span are dropped here and found again by
// ParseMnemonic().
std::u16string StripMnemonic(const std::u16string& label) {
  int position = -1, span = 0;
  return engine::RemoveMnemonicMarker(label, &position, &span);
}

}  // namespace

MenuBarButton::MenuBarButton(PressedCallback callback,
                             const std::u16string& label,
                             uint32_t background_color)
    : engine::MenuButton(std::move(callback), StripMnemonic(label)),
      background_color_(background_color) {
  ParseMnemonic(label);
}

MenuBarButton::~MenuBarButton() = default;

// static
int MenuBarButton::MeasurePrefix(const std::u16string& text, size_t count) {
  // The count is limited to the text's length, and each UTF-16 unit has the same fixed width.
  return static_cast<int>(std::min(count, text.size())) *
         engine::Label::kCharacterWidth;
}

void MenuBarButton::ParseMnemonic(const std::u16string& label) {
  int position = -1, span = 0;
  const std::u16string stripped =
      engine::RemoveMnemonicMarker(label, &position, &span);
  // Without a marker the fields keep their zeros, so the underline's ends are equal and it is
  // never drawn.
  if (position < 0 || span == 0)
    return;
  char16_t character = stripped[position];
  // Only a to z are raised; digits and other letters are stored as they are.
  if (character >= u'a' && character <= u'z')
    character = static_cast<char16_t>(character - u'a' + u'A');
  mnemonic_ = character;
  // The positions refer to the stripped text. "E&xit" becomes "Exit" with position 1 and span 1,
  // so the line runs from one character width to two.
  underline_start_ = MeasurePrefix(stripped, position);
  underline_end_ = MeasurePrefix(stripped, position + span);
  text_width_ = MeasurePrefix(stripped, stripped.size());
  text_height_ = engine::Label::kLineHeight;
}

void MenuBarButton::SetMnemonicVisible(bool visible) {
  underline_shown_ = visible;
}

bool MenuBarButton::GetMnemonicUnderline(engine::Point* start,
                                         engine::Point* end) const {
  // On false the two output points are left untouched.
  if (!underline_shown_ || underline_start_ == underline_end_)
    return false;
  // The stored positions start at the text's left edge, so they are shifted to where centred text
  // begins: a width of 100 and a text of 40 give 30.
  const int offset = (width() - text_width_) / 2;
  // This is two units above the bottom of the centred line: a text height of 20 in a height of 30
  // ends at 25, so y is 23.
  const int y = (text_height_ + height()) / 2 - 2;
  *start = engine::Point(underline_start_ + offset, y);
  *end = engine::Point(underline_end_ + offset, y);
  return true;
}

const char* MenuBarButton::GetClassName() const {
  return "MenuBarButton";
}

void MenuBarButton::GetAccessibleNodeData(engine::AxNodeData* node_data) const {
  // The base class fills the node first, so that the role set after it is the one that stays.
  engine::MenuButton::GetAccessibleNodeData(node_data);
  node_data->role = engine::AxRole::kPopUpButton;
}

}  // namespace vornelle
