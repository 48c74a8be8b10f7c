// GuestContentsDelegate: the engine's guest delegate of one guest page (a
// web contents embedded in a frame of another page, its embedder). It makes
// the contents of the windows the guest's page opens, placed in the
// embedder's view, and makes the guest follow the embedder's zoom: once
// attached, every zoom change of the embedder's page becomes the guest's
// level and default factor.
//
// Ownership: owned by the guest's script-facing web contents object, which
// sets it as the guest contents' delegate; it clears that setting when it
// goes. It observes the embedder's zoom controller between
// AttachToEmbedderZoom() and the first of another attachment, that
// controller's end and DetachFromEmbedderZoom() (or its own end).
// Threading: UI thread.
#ifndef BROWSER_GUEST_CONTENTS_DELEGATE_H_
#define BROWSER_GUEST_CONTENTS_DELEGATE_H_

#include <memory>

#include "browser/zoom_controller.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/guest_delegate.h"

namespace vornelle {

class GuestContentsDelegate : public engine::GuestDelegate,
                              public ZoomObserver {
 public:
  // `embedder` may be null (a guest not yet attached). Becomes `guest`'s
  // guest delegate.
  GuestContentsDelegate(engine::WebContents* embedder,
                        engine::WebContents* guest);
  GuestContentsDelegate(const GuestContentsDelegate&) = delete;
  GuestContentsDelegate& operator=(const GuestContentsDelegate&) = delete;
  ~GuestContentsDelegate() override;

  engine::WeakPtr<GuestContentsDelegate> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

  engine::WebContents* embedder() const { return embedder_.get(); }
  void SetEmbedder(engine::WebContents* embedder);

  // Follows the zoom of `embedder`'s controller (leaving the one followed
  // before) and gives the guest's controller that controller as its
  // embedder's. Nothing more when either page has no controller.
  void AttachToEmbedderZoom(engine::WebContents* embedder);
  // Stops following (the guest's page goes).
  void DetachFromEmbedderZoom();

  ZoomController* embedder_zoom_controller() const {
    return embedder_zoom_controller_;
  }

  // engine::GuestDelegate: the window's contents in the embedder's view.
  // Unless the page asked for no opener, its view is made at once and
  // shown, or left hidden for a hidden start.
  std::unique_ptr<engine::WebContents> CreateNewGuestWindow(
      const engine::WebContents::CreateParams& params) override;

  // ZoomObserver:
  void OnZoomChanged(const ZoomChangeEvent& change) override;
  void OnZoomControllerDestroyed(ZoomController* controller) override;

 private:
  engine::WeakPtr<engine::WebContents> embedder_;
  // Null until attached; cleared by the controller's end notice.
  ZoomController* embedder_zoom_controller_ = nullptr;
  engine::WeakPtr<engine::WebContents> guest_;
  engine::WeakPtrFactory<GuestContentsDelegate> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_GUEST_CONTENTS_DELEGATE_H_
