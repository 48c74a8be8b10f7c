// Script the main process runs in a page's frame (RenderFrameHost::
// ExecuteScript, WebContents::ExecuteScript): what to run and what comes
// back.
#ifndef ENGINE_CONTENT_BROWSER_FRAME_SCRIPT_H_
#define ENGINE_CONTENT_BROWSER_FRAME_SCRIPT_H_

#include <cstdint>
#include <string>

#include "engine/base/callback.h"
#include "engine/content/common/structured_clone_message.h"

namespace engine {

struct FrameScriptParams {
  // 0 is the page's own world; isolated worlds have ids above 0.
  int32_t world_id = 0;
  std::string source;
  // Whether the result carries the script's completion value.
  bool want_result = true;
  // Whether the frame gets transient user activation for the script.
  bool user_gesture = false;
};

struct FrameScriptResult {
  // False when the script threw, its returned promise rejected, its value
  // could not be cloned, or it never ran (no live frame, the document or
  // renderer went first); `error` then says what.
  bool succeeded = false;
  // With `want_result` and success: the value (a returned promise's settled
  // value) as a structured-clone message that owns its bytes.
  StructuredCloneMessage value;
  std::string error;
};

// Runs exactly once, on the UI thread, never within the call that asked.
using FrameScriptCallback = OnceCallback<void(FrameScriptResult result)>;

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_FRAME_SCRIPT_H_
