// The cursor types' script names.
#include "browser/api/cursor_type_names.h"

#include <algorithm>

namespace vornelle {

// clang-format off
const std::array<const char*, kCursorTypeCount> kCursorTypeNames = {
    "null",                      // -1: none chosen yet
    "default",                   //  0
    "crosshair",                 //  1
    "pointer",                   //  2
    "move",                      //  3
    "e-resize",                  //  4
    "ne-resize",                 //  5
    "nw-resize",                 //  6
    "n-resize",                  //  7
    "se-resize",                 //  8
    "sw-resize",                 //  9
    "s-resize",                  // 10
    "w-resize",                  // 11
    "ns-resize",                 // 12
    "ew-resize",                 // 13
    "nesw-resize",               // 14
    "nwse-resize",               // 15
    "col-resize",                // 16
    "row-resize",                // 17
    "middle-panning",            // 18
    "east-panning",              // 19
    "north-panning",             // 20
    "north-east-panning",        // 21
    "north-west-panning",        // 22
    "south-panning",             // 23
    "south-east-panning",        // 24
    "south-west-panning",        // 25
    "west-panning",              // 26
    "text",                      // 27
    "vertical-text",             // 28
    "wait",                      // 29
    "progress",                  // 30
    "help",                      // 31
    "cell",                      // 32
    "context-menu",              // 33
    "alias",                     // 34
    "copy",                      // 35
    "no-drop",                   // 36
    "not-allowed",               // 37
    "zoom-in",                   // 38
    "zoom-out",                  // 39
    "grab",                      // 40
    "grabbing",                  // 41
    "all-scroll",                // 42
    "none",                      // 43
    "drag-none",                 // 44
    "custom",                    // 45: with a bitmap
    "drag-move",                 // 46
    "drag-copy",                 // 47
    "drag-link",                 // 48
    "middle-panning-vertical",   // 49
    "middle-panning-horizontal", // 50
    "ns-no-resize",              // 51
    "ew-no-resize",              // 52
    "drag-unavailable",          // 53
};
// clang-format on

const char* CursorTypeName(int32_t type) {
  // Both ends of the range are valid types: -1 gives "null" and 53 gives "drag-unavailable", while
  // -2 and 54 leave here with "default". Type 0 has that same name, so a caller can't tell an
  // unknown type from the plain arrow by the result.
  if (type < engine::kCursorTypeFirst || type > engine::kCursorTypeLast)
    return kDefaultCursorTypeName;
  // The first type is -1, so the subtraction must come before the cast: -1 becomes index 0 and 27
  // becomes 28, "text". The range check above also keeps the subtraction from overflowing for
  // INT32_MAX.
  return kCursorTypeNames[static_cast<size_t>(type - engine::kCursorTypeFirst)];
}

// Neither the cursor's type nor its scale is looked at, so the size is in bitmap pixels and it is
// for the caller to know that the cursor is a custom one.
engine::Size CustomCursorSize(const engine::PageCursor& cursor) {
  // The sides are clamped separately, so -3 by 5 gives 0 by 5. std::max takes one type for both
  // arguments, so the fields must stay plain ints to match the literal 0.
  return engine::Size(std::max(cursor.width, 0), std::max(cursor.height, 0));
}

}  // namespace vornelle
