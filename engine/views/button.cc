// Pressing a button by mouse, key, tap or call.
#include "engine/views/button.h"

#include <utility>

#include "engine/views/label.h"
#include "engine/views/ui_event.h"

namespace engine {

// Turns mouse, key, tap and direct calls into a single NotifyClick, which runs the callback if
// there is one. Keys and taps go through Activate, which refuses while disabled. A mouse click
// takes two steps instead: the press sets kPressed, and the release clicks only if it finds that
// state. SetState turns each request into kDisabled while the view is disabled, so the state
// cannot contradict the enabled flag.
Button::Button(PressedCallback callback, std::u16string text)
    : callback_(std::move(callback)), text_(std::move(text)) {
  SetFocusBehavior(FocusBehavior::kAlways);
}

Button::~Button() = default;

const char* Button::GetClassName() const {
  return "Button";
}

void Button::SetText(std::u16string text) {
  if (text == text_)
    return;
  text_ = std::move(text);
  NotifyAccessibilityEvent(AxEvent::kNameChanged);
  if (parent())
    parent()->InvalidateLayout();
}

void Button::SetState(State state) {
  if (!GetEnabled())
    state = State::kDisabled;
  // Compared after the override above, so asking a disabled button for kNormal changes nothing and
  // sends no event.
  if (state == state_)
    return;
  state_ = state;
  NotifyAccessibilityEvent(AxEvent::kStateChanged);
}

bool Button::Activate(const UiEvent* event) {
  if (!GetEnabled())
    return false;
  if (event) {
    NotifyClick(*event);
  } else {
    // The callback takes a reference, so a null event needs a substitute. It lives only until this
    // block ends, so a callback must not keep its address.
    UiKeyEvent space(UiEventType::kKeyPressed, KeyboardCode::kSpace, 0);
    NotifyClick(space);
  }
  return true;
}

bool Button::OnKeyPressed(const UiKeyEvent& event) {
  if (event.key_code() != KeyboardCode::kSpace &&
      event.key_code() != KeyboardCode::kReturn) {
    return false;
  }
  return Activate(&event);
}

bool Button::OnMousePressed(const UiMouseEvent& event) {
  if (!GetEnabled() || !event.IsLeftMouseButton())
    return false;
  SetState(State::kPressed);
  return true;
}

void Button::OnMouseReleased(const UiMouseEvent& event) {
  if (!GetEnabled())
    return;
  // Read before the next line overwrites it. A release with no press before it, or one outside the
  // button, resets the state without a click.
  bool was_pressed = state_ == State::kPressed;
  SetState(State::kNormal);
  if (was_pressed && event.IsLeftMouseButton() &&
      HitTestPoint(event.location())) {
    NotifyClick(event);
  }
}

void Button::OnGestureEvent(UiGestureEvent* event) {
  if (event->type() == UiEventType::kGestureTap && Activate(event))
    event->SetHandled();
}

void Button::GetAccessibleNodeData(AxNodeData* node_data) const {
  View::GetAccessibleNodeData(node_data);
  if (node_data->role == AxRole::kNone)
    node_data->role = AxRole::kButton;
  // Fallbacks run in order and fill only an empty name: the one View gave, then the text, then the
  // tooltip.
  if (node_data->name.empty())
    node_data->name = text_;
  if (node_data->name.empty())
    node_data->name = tooltip_text_;
}

void Button::NotifyClick(const UiEvent& event) {
  if (callback_)
    callback_.Run(event);
}

Size Button::CalculatePreferredSize() const {
  const Insets& insets = GetInsets();
  // Counts UTF-16 code units, so a character stored as a surrogate pair is two widths wide.
  int width = static_cast<int>(text_.size()) * Label::kCharacterWidth;
  int height = text_.empty() ? 0 : Label::kLineHeight;
  return Size(width + insets.width(), height + insets.height());
}

void Button::OnEnabledChanged() {
  SetState(GetEnabled() ? State::kNormal : State::kDisabled);
}

}  // namespace engine
