// Label: a view showing one line of text. Headless text measures at a fixed
// advance per character and a fixed line height, so layouts that depend on
// text are the same on every machine.
#ifndef ENGINE_VIEWS_LABEL_H_
#define ENGINE_VIEWS_LABEL_H_

#include <string>

#include "engine/views/view.h"

namespace engine {

class Label : public View {
 public:
  // The headless text metrics, in DIPs.
  static constexpr int kCharacterWidth = 8;
  static constexpr int kLineHeight = 16;

  explicit Label(std::u16string text = {});
  ~Label() override;

  const char* GetClassName() const override;

  void SetText(std::u16string text);
  const std::u16string& GetText() const { return text_; }

  void GetAccessibleNodeData(AxNodeData* node_data) const override;

 protected:
  Size CalculatePreferredSize() const override;

 private:
  std::u16string text_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_LABEL_H_
