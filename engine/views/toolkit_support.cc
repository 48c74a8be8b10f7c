// The window-toolkit support object (empty until widgets exist).
#include "engine/views/toolkit_support.h"

#include "engine/base/process_wide.h"

namespace engine {

namespace {
RegisteredInstance<ToolkitSupport> g_toolkit_support;
}  // namespace

ToolkitSupport::ToolkitSupport() {
  g_toolkit_support.Register(this, "ToolkitSupport");
}

ToolkitSupport::~ToolkitSupport() {
  g_toolkit_support.Unregister(this);
}

// static
ToolkitSupport* ToolkitSupport::Get() {
  return g_toolkit_support.GetIfExists();
}

}  // namespace engine
