// The edges and corners of a window, as a resize names the one being dragged.
#ifndef ENGINE_VIEWS_WINDOW_EDGE_H_
#define ENGINE_VIEWS_WINDOW_EDGE_H_

namespace engine {

// Values travel as plain integers (0 to 7) in resize notifications.
enum class WindowEdge : int {
  kLeft = 0,
  kTop = 1,
  kRight = 2,
  kBottom = 3,
  kTopLeft = 4,
  kTopRight = 5,
  kBottomLeft = 6,
  kBottomRight = 7,
};

}  // namespace engine

#endif  // ENGINE_VIEWS_WINDOW_EDGE_H_
