// MenuBarButton: one top-level entry of a window's menu bar. Its label may
// mark a keyboard mnemonic ("&File" shows "File" with F); the mnemonic's
// underline is shown while the bar asks for it.
#ifndef BROWSER_UI_MENU_BAR_BUTTON_H_
#define BROWSER_UI_MENU_BAR_BUTTON_H_

#include <cstdint>
#include <string>

#include "engine/geometry/point.h"
#include "engine/views/menu_button.h"

namespace vornelle {

// Owned by its menu bar's view tree. UI thread.
class MenuBarButton : public engine::MenuButton {
 public:
  MenuBarButton(PressedCallback callback,
                const std::u16string& label,
                uint32_t background_color);
  ~MenuBarButton() override;

  // The width of the first `count` characters of `text` in the default font
  // set.
  static int MeasurePrefix(const std::u16string& text, size_t count);

  // The mnemonic, upper case for a to z; 0 when the label has none.
  char16_t mnemonic() const { return mnemonic_; }
  // Shows or hides the underline.
  void SetMnemonicVisible(bool visible);
  bool mnemonic_visible() const { return underline_shown_; }
  void SetUnderlineColor(uint32_t color) { underline_color_ = color; }
  uint32_t underline_color() const { return underline_color_; }
  uint32_t background_color() const { return background_color_; }

  // The underline as painting draws it after the button's own contents: a
  // line from `start` to `end` in the button's coordinates. False when no
  // underline is drawn (hidden, or no mnemonic).
  bool GetMnemonicUnderline(engine::Point* start, engine::Point* end) const;

  // engine::View:
  const char* GetClassName() const override;
  void GetAccessibleNodeData(engine::AxNodeData* node_data) const override;

 private:
  void ParseMnemonic(const std::u16string& label);

  char16_t mnemonic_ = 0;
  bool underline_shown_ = false;
  int underline_start_ = 0;
  int underline_end_ = 0;
  int text_width_ = 0;
  int text_height_ = 0;
  uint32_t underline_color_ = 0xFF000000;
  uint32_t background_color_;
};

}  // namespace vornelle

#endif  // BROWSER_UI_MENU_BAR_BUTTON_H_
