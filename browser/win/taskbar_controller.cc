// The application-level taskbar object (empty until the desktop integration
// fills it).
#include "browser/win/taskbar_controller.h"

namespace vornelle {

TaskbarController::TaskbarController() = default;
TaskbarController::~TaskbarController() = default;

}  // namespace vornelle
