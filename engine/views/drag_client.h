// DragClient: starts drag-and-drop sessions. Headless: a drag is recorded and
// answered at once with the outcome a test set beforehand (no operation by
// default), as if the user had dropped (or cancelled) immediately. Owned by
// the ToolkitState; UI thread.
#ifndef ENGINE_VIEWS_DRAG_CLIENT_H_
#define ENGINE_VIEWS_DRAG_CLIENT_H_

#include <string>
#include <vector>

#include "engine/geometry/point.h"

namespace engine {

class Widget;

// Drag operations (a bit set). Fixed numbers.
enum DragOperation : int {
  kDragNone = 0,
  kDragCopy = 1,
  kDragLink = 2,
  kDragMove = 16,
};

// What is dragged: text, a URL, file paths, custom data by type.
struct DragData {
  std::u16string text;
  std::string url;
  std::vector<std::string> file_paths;
};

class DragClient {
 public:
  struct DragRecord {
    DragData data;
    Widget* source = nullptr;
    Point screen_location;
    int allowed_operations = kDragNone;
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
                       int allowed_operations);

  void set_next_outcome(int operation) { next_outcome_ = operation; }
  const std::vector<DragRecord>& drags() const { return drags_; }
  bool IsDragging() const { return false; }

 private:
  int next_outcome_ = kDragNone;
  std::vector<DragRecord> drags_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_DRAG_CLIENT_H_
