// DragClient: starts drag-and-drop sessions. Headless: a drag is recorded and
// answered at once with the outcome a test set beforehand (no operation by
// default), as if the user had dropped (or cancelled) immediately. Owned by
// the ToolkitState; UI thread.
#ifndef ENGINE_VIEWS_DRAG_CLIENT_H_
#define ENGINE_VIEWS_DRAG_CLIENT_H_

#include <string>
#include <vector>

#include "engine/geometry/point.h"
#include "engine/image/scaled_image_set.h"

namespace engine {

class View;
class Widget;

// Drag operations (a bit set). Fixed numbers.
enum DragOperation : int {
  kDragNone = 0,
  kDragCopy = 1,
  kDragLink = 2,
  kDragMove = 16,
};

// Where a drag starts from.
enum class DragEventSource { kMouse, kTouch };

// A dragged file: its path and the name shown for it (empty: the path's).
struct DragFileInfo {
  std::string path;
  std::u16string display_name;
  friend bool operator==(const DragFileInfo&, const DragFileInfo&) = default;
};

// What the cursor carries while dragging: the picture (its scaled
// representations) and the URL and name it describes.
struct DragImage {
  std::string url;
  std::u16string display_name;
  ScaledImageSet icon;
};

// What is dragged: text, a URL, files, and the drag image.
struct DragData {
  std::u16string text;
  std::string url;
  std::vector<DragFileInfo> files;
  DragImage image;
};

class DragClient {
 public:
  // One drag session as it started. The pointers are for identity only:
  // the widget and view may be gone by the time a test reads the record.
  struct DragRecord {
    DragData data;
    Widget* source = nullptr;
    View* source_view = nullptr;
    Point screen_location;
    int allowed_operations = kDragNone;
    DragEventSource event_source = DragEventSource::kMouse;
  };

  DragClient();
  DragClient(const DragClient&) = delete;
  DragClient& operator=(const DragClient&) = delete;
  ~DragClient();

  // Records the drag and returns the preset outcome, limited to the
  // operations the source allows (kDragNone when the preset is not allowed).
  int StartDragAndDrop(const DragData& data,
                       Widget* source,
                       const Point& screen_location,
                       int allowed_operations,
                       View* source_view = nullptr,
                       DragEventSource event_source = DragEventSource::kMouse);

  void set_next_outcome(int operation) { next_outcome_ = operation; }
  const std::vector<DragRecord>& drags() const { return drags_; }
  bool IsDragging() const { return false; }

 private:
  int next_outcome_ = kDragNone;
  std::vector<DragRecord> drags_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_DRAG_CLIENT_H_
