// GuestContentsDelegate: the companion of one guest page (a web contents
// embedded in a frame of another page, its embedder). It remembers the
// embedder and makes the guest follow the embedder's zoom: once attached,
// every zoom change of the embedder's page becomes the guest's level and
// default factor.
//
// Ownership: owned by the guest's script-facing web contents object; it
// observes the embedder's zoom controller between AttachToEmbedderZoom() and
// the first of another attachment, that controller's end and
// DetachFromEmbedderZoom() (or its own end). Threading: UI thread.
#ifndef BROWSER_GUEST_CONTENTS_DELEGATE_H_
#define BROWSER_GUEST_CONTENTS_DELEGATE_H_

#include "browser/zoom_controller.h"
#include "engine/base/weak_ptr.h"

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

class GuestContentsDelegate : public ZoomObserver {
 public:
  // `embedder` may be null (a guest not yet attached).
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
