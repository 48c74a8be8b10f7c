// The window-toolkit support object (empty until widgets exist).
#include "engine/views/toolkit_support.h"

#include "engine/base/check.h"

namespace engine {

namespace {
ToolkitSupport* g_toolkit_support = nullptr;
}  // namespace

ToolkitSupport::ToolkitSupport() {
  CHECK(!g_toolkit_support) << "one ToolkitSupport per process";
  g_toolkit_support = this;
}

ToolkitSupport::~ToolkitSupport() {
  g_toolkit_support = nullptr;
}

// static
ToolkitSupport* ToolkitSupport::Get() {
  return g_toolkit_support;
}

}  // namespace engine
