// ImageView: a view showing an image at its own size (or a size set for it),
// placed inside the view by the alignments.
#ifndef ENGINE_VIEWS_IMAGE_VIEW_H_
#define ENGINE_VIEWS_IMAGE_VIEW_H_

#include <optional>

#include "engine/image/engine_image.h"
#include "engine/views/layout_types.h"
#include "engine/views/view.h"

namespace engine {

class ImageView : public View {
 public:
  ImageView();
  ~ImageView() override;

  const char* GetClassName() const override;

  void SetImage(EngineImage image);
  const EngineImage& GetImage() const { return image_; }
  // Draws the image at |size| instead of its own; nullopt goes back.
  void SetImageSize(std::optional<Size> size);
  // The image's drawn size.
  Size GetImageSize() const;
  void SetHorizontalAlignment(LayoutAlignment alignment);
  void SetVerticalAlignment(LayoutAlignment alignment);
  // Where the image sits, in the view's coordinates.
  Rect GetImageBounds() const;

  void SetTooltipText(std::u16string text) { tooltip_text_ = std::move(text); }
  const std::u16string& GetTooltipText() const { return tooltip_text_; }

  void GetAccessibleNodeData(AxNodeData* node_data) const override;

 protected:
  Size CalculatePreferredSize() const override;

 private:
  EngineImage image_;
  std::optional<Size> image_size_;
  LayoutAlignment horizontal_alignment_ = LayoutAlignment::kCenter;
  LayoutAlignment vertical_alignment_ = LayoutAlignment::kCenter;
  std::u16string tooltip_text_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_IMAGE_VIEW_H_
