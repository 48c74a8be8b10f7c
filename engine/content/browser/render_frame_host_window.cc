// A page's window requests, browser side: script dialogs through the
// embedder's hooks, move-resize requests, and the screen and window geometry
// the page reads. Renderer records are checked before the embedder hears of
// them.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/os/os_display_configuration.h"
#include "engine/os/os_window_table.h"

namespace engine {
namespace {

WindowRectRecord ToDips(const Rect& pixels, float scale) {
  if (scale <= 0)
    scale = 1;
  return WindowRectRecord{
      static_cast<int32_t>(std::lround(pixels.x() / scale)),
      static_cast<int32_t>(std::lround(pixels.y() / scale)),
      static_cast<int32_t>(std::lround(pixels.width() / scale)),
      static_cast<int32_t>(std::lround(pixels.height() / scale))};
}

// The primary display of the process's window table (or the default
// display when there is none), the window at its origin with no size.
ScreenInfoRecord DefaultScreenInfo() {
  ScreenInfoRecord info;
  auto fill = [&info](const OsMonitor& monitor) {
    info.screen = ToDips(monitor.bounds, monitor.scale);
    info.available = ToDips(monitor.work_area, monitor.scale);
    info.window = WindowRectRecord{info.screen.x, info.screen.y, 0, 0};
  };
  if (OsWindowTable* table = OsWindowTable::Get()) {
    fill(table->displays().primary());
  } else {
    OsDisplayConfiguration defaults;
    fill(defaults.primary());
  }
  return info;
}

}  // namespace

void WebContents::NotifyScreenInfoChanged() {
  if (auto* frame = static_cast<RenderFrameHostImpl*>(GetPrimaryMainFrame()))
    frame->SendScreenInfo();
}

void RenderFrameHostImpl::BindWindowRequests() {
  namespace m = frame_host_channel;
  auto weak = weak_factory_.GetWeakPtr();
  host_channel_.On<m::RunScriptDialog>(
      BindRepeating(&RenderFrameHostImpl::OnRunScriptDialog, weak));
  host_channel_.On<m::RequestMoveResize>(
      BindRepeating(&RenderFrameHostImpl::OnRequestMoveResize, weak));
  host_channel_.On<m::RunFileChooser>(
      BindRepeating(&RenderFrameHostImpl::OnRunFileChooser, weak));
}

void RenderFrameHostImpl::SendScreenInfo() {
  if (!live_ || !control_.is_bound())
    return;
  ScreenInfoRecord info;
  WebContents* contents = GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  if (!hooks || !hooks->GetScreenInfo(contents, &info))
    info = DefaultScreenInfo();
  // The renderer refuses negative sizes; an embedder's odd answer is
  // clamped here rather than ending the page.
  if (widget_)
    widget_->ApplyDeviceEmulation(&info);
  for (WindowRectRecord* rect : {&info.screen, &info.available, &info.window}) {
    rect->width = std::max(rect->width, 0);
    rect->height = std::max(rect->height, 0);
  }
  control_.Send<frame_control::UpdateScreenInfo>(info);
}

void RenderFrameHostImpl::OnRunScriptDialog(
    ScriptDialogRecord record,
    ipc::ReplyCallback<ScriptDialogReply> reply) {
  if (record.message.size() > kMaxScriptDialogTextBytes ||
      record.default_prompt_text.size() > kMaxScriptDialogTextBytes) {
    // The renderer cuts what the page passes: only a forged record is
    // longer. Its wait ends with the renderer.
    BadMessage("a script dialog text over the limit");
    return;
  }
  WebContents* contents = GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  // A frame on its way out, or one with no document yet, asks nobody.
  if (!hooks || committed_id_ == 0 || node_->current_frame_host() != this) {
    std::move(reply).Run(ScriptDialogReply{false, std::string()});
    return;
  }
  const bool is_prompt = record.kind == ScriptDialogKind::kPrompt;
  hooks->RunScriptDialog(
      contents, this, record.kind, record.message,
      is_prompt ? record.default_prompt_text : std::string(),
      BindOnce(
          [](bool is_prompt, ipc::ReplyCallback<ScriptDialogReply> reply,
             bool accepted, const std::string& user_input) {
            std::move(reply).Run(ScriptDialogReply{
                accepted, is_prompt && accepted ? user_input : std::string()});
          },
          is_prompt, std::move(reply)));
}

void RenderFrameHostImpl::OnRequestMoveResize(WindowRectRecord record) {
  if (record.width < 0 || record.height < 0) {
    BadMessage("window bounds with a negative size");
    return;
  }
  if (committed_id_ == 0 || node_->current_frame_host() != this)
    return;
  WebContents* contents = GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  if (!hooks)
    return;
  // The embedder may end the page while it decides.
  auto weak = weak_factory_.GetWeakPtr();
  hooks->SetContentsBounds(
      contents, Rect(record.x, record.y, record.width, record.height));
  // The embedder may have moved the window: the page reads where it is now.
  if (weak)
    SendScreenInfo();
}

}  // namespace engine
