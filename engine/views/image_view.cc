// The image view's size and placement.
#include "engine/views/image_view.h"

#include <utility>

namespace engine {
namespace {

// Works out the image's size and position from the image, an optional size override and two
// alignments. GetImageSize is the one source of the size, so both the preferred size and the drawn
// bounds follow an override. Place turns the spare room on one axis into an offset; that room is
// negative when the image is larger than the contents, and a centred image then overhangs both
// sides.
int Place(LayoutAlignment alignment, int start, int room) {
  switch (alignment) {
    case LayoutAlignment::kStart:
      return start;
    case LayoutAlignment::kCenter:
      return start + room / 2;
    case LayoutAlignment::kEnd:
      return start + room;
  }
  return start;
}

}  // namespace

ImageView::ImageView() = default;
ImageView::~ImageView() = default;

const char* ImageView::GetClassName() const {
  return "ImageView";
}

void ImageView::SetImage(EngineImage image) {
  image_ = std::move(image);
  if (parent())
    parent()->InvalidateLayout();
}

void ImageView::SetImageSize(std::optional<Size> size) {
  image_size_ = size;
  if (parent())
    parent()->InvalidateLayout();
}

Size ImageView::GetImageSize() const {
  if (image_size_)
    return *image_size_;
  return Size(image_.width(), image_.height());
}

void ImageView::SetHorizontalAlignment(LayoutAlignment alignment) {
  horizontal_alignment_ = alignment;
}

void ImageView::SetVerticalAlignment(LayoutAlignment alignment) {
  vertical_alignment_ = alignment;
}

Rect ImageView::GetImageBounds() const {
  Rect contents = GetContentsBounds();
  Size image = GetImageSize();
  // With contents 100 wide at x 10 and an image 40 wide, the spare room is 60, so x is 10, 40 or
  // 70 for start, centre and end.
  return Rect(Place(horizontal_alignment_, contents.x(),
                    contents.width() - image.width()),
              Place(vertical_alignment_, contents.y(),
                    contents.height() - image.height()),
              image.width(), image.height());
}

void ImageView::GetAccessibleNodeData(AxNodeData* node_data) const {
  View::GetAccessibleNodeData(node_data);
  node_data->role = AxRole::kImage;
  // The tooltip is only a fallback; a name already present is kept.
  if (node_data->name.empty())
    node_data->name = tooltip_text_;
}

Size ImageView::CalculatePreferredSize() const {
  Size image = GetImageSize();
  const Insets& insets = GetInsets();
  return Size(image.width() + insets.width(), image.height() + insets.height());
}

}  // namespace engine
