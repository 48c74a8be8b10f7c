// Closing a web contents' page: beforeunload (asked of the renderer, then of
// the embedder), pagehide and unload, then the embedder's close; and the
// beforeunload question before a browser-initiated load.
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"

namespace engine {

void WebContents::DispatchBeforeUnload(
    bool auto_cancel,
    OnceCallback<void(bool proceed)> callback) {
  RenderFrameHostImpl* frame = root_ ? root_->current_frame_host() : nullptr;
  if (!frame || !frame->HasBeforeUnloadListener()) {
    std::move(callback).Run(true);
    return;
  }
  frame->DispatchBeforeUnload(
      before_unload_timeout_,
      BindOnce(&WebContents::OnBeforeUnloadAnswer, GetWeakPtr(), auto_cancel,
               std::move(callback)));
}

void WebContents::OnBeforeUnloadAnswer(
    bool auto_cancel,
    OnceCallback<void(bool proceed)> callback,
    bool asks_to_stay) {
  if (!asks_to_stay) {
    std::move(callback).Run(true);
    return;
  }
  if (auto_cancel) {
    std::move(callback).Run(false);
    return;
  }
  if (!embedder_hooks_) {
    std::move(callback).Run(true);
    return;
  }
  embedder_hooks_->RunBeforeUnloadDialog(this, std::move(callback));
}

void WebContents::ClosePage() {
  const uint64_t road = ++close_road_;
  DispatchBeforeUnload(
      /*auto_cancel=*/false,
      BindOnce(
          [](WeakPtr<WebContents> contents, uint64_t road, bool proceed) {
            if (contents)
              contents->ContinueClose(road, proceed);
          },
          GetWeakPtr(), road));
}

void WebContents::ContinueClose(uint64_t road, bool proceed) {
  if (road != close_road_ || !proceed)
    return;  // replaced by a newer close, or the page stays
  RenderFrameHostImpl* frame = root_ ? root_->current_frame_host() : nullptr;
  if (!frame || !frame->IsRenderFrameLive()) {
    FinishClose(road);
    return;
  }
  auto finish = [](WeakPtr<WebContents> contents, uint64_t road) {
    if (contents)
      contents->FinishClose(road);
  };
  frame->RunUnloadHandlers(BindOnce(finish, GetWeakPtr(), road));
  // A page that never yields is closed anyway.
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE, BindOnce(finish, GetWeakPtr(), road), before_unload_timeout_);
}

void WebContents::FinishClose(uint64_t road) {
  if (road != close_road_)
    return;
  // Whichever of the unload answer and its timeout comes second finds the
  // road closed.
  ++close_road_;
  if (embedder_hooks_)
    embedder_hooks_->CloseContents(this);
}

bool WebContents::AskBeforeUnloadThen(
    OnceCallback<void(WebContents*)> load) {
  RenderFrameHostImpl* frame = root_ ? root_->current_frame_host() : nullptr;
  if (!frame || !frame->HasBeforeUnloadListener())
    return false;
  const uint64_t number = ++before_unload_load_;
  DispatchBeforeUnload(
      /*auto_cancel=*/false,
      BindOnce(
          [](WeakPtr<WebContents> contents, uint64_t number,
             OnceCallback<void(WebContents*)> load, bool proceed) {
            // A newer load replaced this one, or the page stays.
            if (!contents || number != contents->before_unload_load_ ||
                !proceed) {
              return;
            }
            contents->loading_after_before_unload_ = true;
            std::move(load).Run(contents.get());
            if (contents)
              contents->loading_after_before_unload_ = false;
          },
          GetWeakPtr(), number, std::move(load)));
  return true;
}

}  // namespace engine
