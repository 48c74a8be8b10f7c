// The window toolkit's state (empty until widgets exist).
#include "engine/views/toolkit_state.h"

namespace engine {

ToolkitState::ToolkitState() = default;
ToolkitState::~ToolkitState() = default;

}  // namespace engine
