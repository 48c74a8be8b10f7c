// The script names of the engine's cursor types, as "cursor-changed" reports
// them, and the size a custom cursor reports.
#ifndef BROWSER_API_CURSOR_TYPE_NAMES_H_
#define BROWSER_API_CURSOR_TYPE_NAMES_H_

#include <array>
#include <cstdint>

#include "engine/content/interfaces/frame_page_hooks.h"
#include "engine/geometry/size.h"

namespace vornelle {

// One name per type from engine::kCursorTypeFirst to kCursorTypeLast, in
// order (index = type - kCursorTypeFirst).
inline constexpr int32_t kCursorTypeCount =
    engine::kCursorTypeLast - engine::kCursorTypeFirst + 1;
extern const std::array<const char*, kCursorTypeCount> kCursorTypeNames;
// The name of a type outside the engine's.
inline constexpr char kDefaultCursorTypeName[] = "default";

// The name of `type`; kDefaultCursorTypeName for one outside the table.
const char* CursorTypeName(int32_t type);

// The size of a custom cursor's bitmap: its width and height, each negative
// one raised to 0.
engine::Size CustomCursorSize(const engine::PageCursor& cursor);

}  // namespace vornelle

#endif  // BROWSER_API_CURSOR_TYPE_NAMES_H_
