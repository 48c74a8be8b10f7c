// MenuButton: a button that opens a menu when pressed (a menu bar's entries).
// Pressing runs the callback, which runs the menu; the button stays pressed
// while a menu runner holds it (MenuRunner::RunMenuAt with this button).
#ifndef ENGINE_VIEWS_MENU_BUTTON_H_
#define ENGINE_VIEWS_MENU_BUTTON_H_

#include "engine/views/button.h"

namespace engine {

class MenuButton : public Button {
 public:
  explicit MenuButton(PressedCallback callback = PressedCallback(),
                      std::u16string text = {});
  ~MenuButton() override;

  const char* GetClassName() const override;

  // While held (by a running menu), the button shows pressed. Holds nest.
  void TakeLock();
  void ReleaseLock();
  bool IsMenuShowing() const { return locks_ > 0; }

  void GetAccessibleNodeData(AxNodeData* node_data) const override;

 private:
  int locks_ = 0;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_MENU_BUTTON_H_
