// The label's text and its headless size.
#include "engine/views/label.h"

#include <utility>

namespace engine {

// Stores one string and derives both the preferred size and the fallback accessible name from it,
// so a change of text has to announce a new name and invalidate the parent's layout.
Label::Label(std::u16string text) : text_(std::move(text)) {}

Label::~Label() = default;

const char* Label::GetClassName() const {
  return "Label";
}

void Label::SetText(std::u16string text) {
  if (text == text_)
    return;
  // Stored before the event, so a handler that reads the label gets the new text.
  text_ = std::move(text);
  NotifyAccessibilityEvent(AxEvent::kNameChanged);
  if (parent())
    parent()->InvalidateLayout();
}

void Label::GetAccessibleNodeData(AxNodeData* node_data) const {
  View::GetAccessibleNodeData(node_data);
  node_data->role = AxRole::kStaticText;
  if (node_data->name.empty())
    node_data->name = text_;
}

Size Label::CalculatePreferredSize() const {
  const Insets& insets = GetInsets();
  // size() counts UTF-16 code units, so a surrogate pair measures 16 wide.
  int width =
      text_.empty() ? 0 : static_cast<int>(text_.size()) * kCharacterWidth;
  return Size(width + insets.width(), kLineHeight + insets.height());
}

}  // namespace engine
