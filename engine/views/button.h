// Button: a focusable view that runs its callback when pressed: a left click
// released inside it, Space or Return while focused, a tap, or Activate.
#ifndef ENGINE_VIEWS_BUTTON_H_
#define ENGINE_VIEWS_BUTTON_H_

#include <string>

#include "engine/base/callback.h"
#include "engine/views/view.h"

namespace engine {

class UiEvent;

class Button : public View {
 public:
  enum class State { kNormal, kHovered, kPressed, kDisabled };

  using PressedCallback = RepeatingCallback<void(const UiEvent&)>;

  explicit Button(PressedCallback callback = PressedCallback(),
                  std::u16string text = {});
  ~Button() override;

  const char* GetClassName() const override;

  void SetCallback(PressedCallback callback) {
    callback_ = std::move(callback);
  }
  void SetText(std::u16string text);
  const std::u16string& GetText() const { return text_; }
  void SetTooltipText(std::u16string text) { tooltip_text_ = std::move(text); }
  const std::u16string& GetTooltipText() const { return tooltip_text_; }

  State GetState() const { return state_; }
  void SetState(State state);

  // Presses the button as the user would (|event| says how; a key press of
  // Space when null). Does nothing while disabled; returns whether it ran.
  virtual bool Activate(const UiEvent* event);

  bool OnKeyPressed(const UiKeyEvent& event) override;
  bool OnMousePressed(const UiMouseEvent& event) override;
  void OnMouseReleased(const UiMouseEvent& event) override;
  void OnGestureEvent(UiGestureEvent* event) override;
  void GetAccessibleNodeData(AxNodeData* node_data) const override;

 protected:
  // Runs the callback; subclasses that act on a press themselves override.
  virtual void NotifyClick(const UiEvent& event);
  Size CalculatePreferredSize() const override;
  void OnEnabledChanged() override;

 private:
  PressedCallback callback_;
  std::u16string text_;
  std::u16string tooltip_text_;
  State state_ = State::kNormal;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_BUTTON_H_
