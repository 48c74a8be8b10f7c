// ToolkitState: the window toolkit's process-wide state (widget registry,
// focus and input routing once headless widgets exist; empty until then).
#ifndef ENGINE_VIEWS_TOOLKIT_STATE_H_
#define ENGINE_VIEWS_TOOLKIT_STATE_H_

namespace engine {

// Owned by the embedder's browser main parts from toolkit initialisation on;
// UI thread.
class ToolkitState {
 public:
  ToolkitState();
  ToolkitState(const ToolkitState&) = delete;
  ToolkitState& operator=(const ToolkitState&) = delete;
  ~ToolkitState();
};

}  // namespace engine

#endif  // ENGINE_VIEWS_TOOLKIT_STATE_H_
