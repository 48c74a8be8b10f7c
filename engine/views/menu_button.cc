// The menu button's pressed lock and accessibility.
#include "engine/views/menu_button.h"

#include <utility>

namespace engine {

// Counts the holds on a button and shows it pressed from the first hold to the last release; the
// same count drives the accessible expanded state.
MenuButton::MenuButton(PressedCallback callback, std::u16string text)
    : Button(std::move(callback), std::move(text)) {}

MenuButton::~MenuButton() = default;

const char* MenuButton::GetClassName() const {
  return "MenuButton";
}

void MenuButton::TakeLock() {
  if (locks_++ == 0)
    SetState(State::kPressed);
}

void MenuButton::ReleaseLock() {
  if (locks_ == 0)
    return;
  // With two holds, the first release leaves 1 and the button stays pressed.
  if (--locks_ == 0)
    SetState(State::kNormal);
}

void MenuButton::GetAccessibleNodeData(AxNodeData* node_data) const {
  Button::GetAccessibleNodeData(node_data);
  node_data->AddState(kAxStateHasPopup);
  if (IsMenuShowing())
    node_data->AddState(kAxStateExpanded);
}

}  // namespace engine
