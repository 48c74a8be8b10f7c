// The engine's default colour mixers (none until views are painted).
#include "engine/views/color_mixers.h"

namespace engine {

void AddDefaultColorMixers() {}

}  // namespace engine
