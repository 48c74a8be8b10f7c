// The main process's end of a frame's utility interface.
#include "browser/frame_utility_handler.h"

#include <cmath>
#include <utility>

#include "browser/embedder_browser_context.h"
#include "browser/embedder_permission_manager.h"
#include "browser/zoom_controller.h"
#include "engine/base/bind.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/permission_type.h"

namespace vornelle {
namespace {

// UI thread only.
FrameUtilityTargetFinder& TargetFinder() {
  // Made on first use and never deleted, so no destructor runs for it at process exit. It starts
  // as an empty finder, which FindTarget() checks for.
  static FrameUtilityTargetFinder* finder = new FrameUtilityTargetFinder();
  return *finder;
}

int g_live_handlers = 0;

// The runtime's browser context whose storage partition `contents` uses.
EmbedderBrowserContext* ContextOfContents(engine::WebContents* contents) {
  // Matches by the address of the default storage partition. Contents in another partition find no
  // context, and QueryPermission() then answers denied.
  for (EmbedderBrowserContext* context : EmbedderBrowserContext::GetAll()) {
    if (context->GetDefaultStoragePartition() == contents->storage_partition())
      return context;
  }
  return nullptr;
}

}  // namespace

// static
void FrameUtilityHandler::SetTargetFinder(FrameUtilityTargetFinder finder) {
  // An empty finder is allowed and means that no contents has a target.
  TargetFinder() = std::move(finder);
}

// static
void FrameUtilityHandler::Create(engine::RenderFrameHost* frame,
                                 engine::ipc::ScopedEndpoint end) {
  if (!frame || !frame->GetWebContents())
    return;  // `end` closes: nothing could answer it
  // The handler owns itself: the base class ties it to the web contents, and Destroy() deletes it.
  new FrameUtilityHandler(frame, std::move(end));
}

// static
int FrameUtilityHandler::live_count_for_testing() {
  return g_live_handlers;
}

FrameUtilityHandler::FrameUtilityHandler(engine::RenderFrameHost* frame,
                                         engine::ipc::ScopedEndpoint end)
    : FrameBoundHandler(frame) {
  ++g_live_handlers;
  // An unbound handler gets no calls and no disconnect notice; it goes with its frame or its web
  // contents.
  if (!end.is_valid())
    return;
  receiver_.Bind(
      engine::ipc::PendingReceiver<FrameUtilityInterface>(std::move(end)));
  // The callbacks are held by receiver_, a member, and so cannot run after the handler is gone.
  receiver_.On<frame_utility::NotifyFirstLayout>(engine::BindRepeating(
      &FrameUtilityHandler::NotifyFirstLayout, engine::Unretained(this)));
  receiver_.On<frame_utility::SetTemporaryZoom>(engine::BindRepeating(
      &FrameUtilityHandler::SetTemporaryZoom, engine::Unretained(this)));
  receiver_.On<frame_utility::QueryPermission>(engine::BindRepeating(
      &FrameUtilityHandler::QueryPermission, engine::Unretained(this)));
  // The weak pointer covers a disconnect notice that arrives once something else has already
  // destroyed the handler.
  receiver_.set_disconnect_handler(engine::BindOnce(
      &FrameUtilityHandler::Destroy, weak_factory_.GetWeakPtr()));
}

FrameUtilityHandler::~FrameUtilityHandler() {
  --g_live_handlers;
}

FrameUtilityTarget* FrameUtilityHandler::FindTarget() const {
  const FrameUtilityTargetFinder& finder = TargetFinder();
  // The finder runs only with contents at hand and only when one is set, so callers need to check
  // just the returned pointer.
  return contents() && finder ? finder.Run(contents()) : nullptr;
}

void FrameUtilityHandler::NotifyFirstLayout(FrameFirstLayoutParams) {
  FrameUtilityTarget* target = FindTarget();
  engine::RenderFrameHost* frame = FindFrame();
  // The notice names the frame, so it is dropped when either the target or the frame has gone.
  if (target && frame)
    target->OnFrameFirstLayout(frame);
}

void FrameUtilityHandler::SetTemporaryZoom(FrameTemporaryZoomParams params) {
  engine::RenderFrameHost* frame = FindFrame();
  if (!frame)
    return;  // a notice of a frame that went
  // NaN and both infinities stop here, before they can reach the zoom controller or the target.
  if (!std::isfinite(params.zoom_level)) {
    // No renderer of ours sends one: the renderer is not to be trusted.
    if (engine::RenderProcessHost* process =
            engine::RenderProcessHost::FromId(frame->GetProcessId())) {
      process->ReportBadMessage("a zoom level that is not a finite number");
    }
    return;
  }
  // The page shows the level already: it becomes its main frame's
  // temporary level.
  if (ZoomController* controller = ZoomController::FromWebContents(contents())) {
    controller->SetTemporaryZoomLevel(params.zoom_level);
    return;
  }
  // Reached only when the contents has no ZoomController; the level is then left to the target, if
  // there is one.
  if (FrameUtilityTarget* target = FindTarget())
    target->SetTemporaryZoom(params.zoom_level);
}

void FrameUtilityHandler::QueryPermission(
    FramePermissionQueryParams params,
    engine::ipc::ReplyCallback<FramePermissionStatusReply> reply) {
  // AnswerPermissionQuery() returns a status on every path, so the reply runs exactly once and
  // before this method returns.
  std::move(reply).Run({AnswerPermissionQuery(params)});
}

int32_t FrameUtilityHandler::AnswerPermissionQuery(
    const FramePermissionQueryParams& params) {
  // A renderer asks only for its own, live frame and a known permission.
  engine::RenderFrameHost* frame = FindFrame();
  // Both halves of the token must match the frame this handler was made for, so a renderer cannot
  // ask on behalf of another frame through this connection. Any permission name but kFullscreen is
  // denied as well.
  if (!frame || params.frame_token_high != frame_token().high ||
      params.frame_token_low != frame_token().low ||
      params.name != FramePermissionName::kFullscreen) {
    return kFramePermissionDenied;
  }
  // The page shows a fullscreen element already: nothing more to ask.
  if (contents()->HasFullscreenFrame())
    return kFramePermissionGranted;
  // Fullscreen is the only name that gets this far, and it is decided by the automatic-fullscreen
  // permission of the contents' own browser context.
  EmbedderBrowserContext* context = ContextOfContents(contents());
  if (!context)
    return kFramePermissionDenied;
  // The page gets one of two answers: a status other than kGranted, whatever it is, becomes
  // denied.
  return context->GetPermissionManager()->StatusForFrame(
             engine::PermissionType::kAutomaticFullscreen, frame,
             /*include_device_status=*/false) ==
                 EmbedderPermissionManager::Status::kGranted
             ? kFramePermissionGranted
             : kFramePermissionDenied;
}

// The watcher hears of other frames in the same contents too, so the token picks out the handler's
// own. Destroy() deletes this object, so nothing may follow it.
void FrameUtilityHandler::RenderFrameDeleted(engine::RenderFrameHost* frame) {
  if (frame && frame->GetGlobalFrameToken() == frame_token())
    Destroy();
}

}  // namespace vornelle
