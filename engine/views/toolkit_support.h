// ToolkitSupport: the process's window-toolkit support object (the platform
// connection widgets will draw and take input through; empty until then).
#ifndef ENGINE_VIEWS_TOOLKIT_SUPPORT_H_
#define ENGINE_VIEWS_TOOLKIT_SUPPORT_H_

namespace engine {

// At most one per process; whoever creates it owns it. UI thread.
class ToolkitSupport {
 public:
  ToolkitSupport();
  ToolkitSupport(const ToolkitSupport&) = delete;
  ToolkitSupport& operator=(const ToolkitSupport&) = delete;
  ~ToolkitSupport();

  // The living instance, or null.
  static ToolkitSupport* Get();
};

}  // namespace engine

#endif  // ENGINE_VIEWS_TOOLKIT_SUPPORT_H_
