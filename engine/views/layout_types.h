// Axis and alignment words shared by the box and flex layouts.
#ifndef ENGINE_VIEWS_LAYOUT_TYPES_H_
#define ENGINE_VIEWS_LAYOUT_TYPES_H_

namespace engine {

enum class LayoutOrientation { kHorizontal, kVertical };

// Where children sit along the main axis when they leave space over.
enum class LayoutAlignment { kStart, kCenter, kEnd };

// How children sit across the main axis.
enum class CrossAxisAlignment { kStretch, kStart, kCenter, kEnd };

}  // namespace engine

#endif  // ENGINE_VIEWS_LAYOUT_TYPES_H_
