// FrameUtilityHandler: the main process's end of one frame's utility
// interface (common/api/frame_utility_interface.h). The browser client's
// binder makes one per request; it hands the first-layout and zoom notices
// to the script-facing object of the frame's web contents (a
// FrameUtilityTarget, found through the finder the web contents layer
// installs) and answers the permission query.
//
// Ownership: owns itself; it goes when its connection closes, when its
// frame host is deleted or when its web contents goes, whichever is first.
// Threading: the UI thread.
#ifndef BROWSER_FRAME_UTILITY_HANDLER_H_
#define BROWSER_FRAME_UTILITY_HANDLER_H_

#include "browser/frame_bound_handler.h"
#include "common/api/frame_utility_interface.h"
#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/ipc/receiver.h"

namespace engine {
class WebContents;
}

namespace vornelle {

// What the script-facing object of a web contents does with a frame's
// notices.
class FrameUtilityTarget {
 public:
  virtual ~FrameUtilityTarget() = default;
  // `frame` of the contents made its first visually non-empty layout; the
  // target reports only its primary main frame's.
  virtual void OnFrameFirstLayout(engine::RenderFrameHost* frame) = 0;
  virtual void SetTemporaryZoom(double zoom_level) = 0;
};

// The script-facing object of a web contents, or null when it has none.
using FrameUtilityTargetFinder =
    engine::RepeatingCallback<FrameUtilityTarget*(engine::WebContents*)>;

class FrameUtilityHandler : public FrameBoundHandler {
 public:
  // The finder every handler asks (a null callback: no contents has a
  // target). UI thread.
  static void SetTargetFinder(FrameUtilityTargetFinder finder);

  // The browser client's binder: a handler for `frame` bound to `end` (an
  // invalid end leaves it unbound; it then goes with its frame).
  static void Create(engine::RenderFrameHost* frame,
                     engine::ipc::ScopedEndpoint end);

  FrameUtilityHandler(const FrameUtilityHandler&) = delete;
  FrameUtilityHandler& operator=(const FrameUtilityHandler&) = delete;
  ~FrameUtilityHandler() override;

  // Tests: how many handlers live.
  static int live_count_for_testing();

 private:
  FrameUtilityHandler(engine::RenderFrameHost* frame,
                      engine::ipc::ScopedEndpoint end);

  void NotifyFirstLayout(FrameFirstLayoutParams params);
  void SetTemporaryZoom(FrameTemporaryZoomParams params);
  void QueryPermission(
      FramePermissionQueryParams params,
      engine::ipc::ReplyCallback<FramePermissionStatusReply> reply);
  // Granted or denied: the frame's live, the token its own, the
  // permission known, and then the permission manager's check.
  int32_t AnswerPermissionQuery(const FramePermissionQueryParams& params);
  FrameUtilityTarget* FindTarget() const;

  // engine::WebContentsWatcher:
  void RenderFrameDeleted(engine::RenderFrameHost* frame) override;

  engine::ipc::Receiver<FrameUtilityInterface> receiver_;
  engine::WeakPtrFactory<FrameUtilityHandler> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_FRAME_UTILITY_HANDLER_H_
