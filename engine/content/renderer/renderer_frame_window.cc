// The frame's side of its window contexts (DomWindowClient): script dialogs
// answered by the main process, the page's name and geometry, move-resize
// requests and the timer throttling answer.
#include <utility>

#include "engine/content/renderer/renderer_frame.h"

namespace engine {

ScriptDialogAnswer RendererFrame::RunScriptDialog(
    ScriptDialogKind kind,
    const std::string& message,
    const std::string& default_prompt_text) {
  ScriptDialogAnswer answer;
  if (!host_.is_connected())
    return answer;
  // The page's script waits here, as it does for any modal dialog.
  ipc::CallResult<ScriptDialogReply> result =
      host_.CallSync<frame_host_channel::RunScriptDialog>(ScriptDialogRecord{
          kind, message,
          kind == ScriptDialogKind::kPrompt ? default_prompt_text
                                            : std::string()});
  if (!result.ok())
    return answer;
  answer.accepted = result.reply.accepted;
  answer.user_input = std::move(result.reply.user_input);
  return answer;
}

void RendererFrame::SetWindowName(std::string name) {
  window_name_ = std::move(name);
}

void RendererFrame::RequestMoveResize(const WindowRectRecord& bounds) {
  if (host_.is_connected())
    host_.Send<frame_host_channel::RequestMoveResize>(bounds);
}


void RendererFrame::OnUpdateScreenInfo(ScreenInfoRecord record) {
  if (record.screen.width < 0 || record.screen.height < 0 ||
      record.available.width < 0 || record.available.height < 0 ||
      record.window.width < 0 || record.window.height < 0) {
    control_.ReportBadMessage("screen information with a negative size");
    return;
  }
  screen_info_ = record;
}

}  // namespace engine
