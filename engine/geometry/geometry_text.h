// Shortest round-trip text of a float coordinate, shared by the float forms'
// ToString.
#ifndef ENGINE_GEOMETRY_GEOMETRY_TEXT_H_
#define ENGINE_GEOMETRY_GEOMETRY_TEXT_H_

#include <string>

namespace engine::geometry_internal {

std::string FloatToText(float value);

}  // namespace engine::geometry_internal

#endif  // ENGINE_GEOMETRY_GEOMETRY_TEXT_H_
