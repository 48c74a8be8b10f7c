// A guest page's companion: the windows its page opens, its embedder and
// the zoom it follows.
#include "browser/guest_contents_delegate.h"

#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/page_zoom.h"

namespace vornelle {

// Only records the two pages and installs itself on the guest; following the embedder's zoom
// begins with a separate AttachToEmbedderZoom() call.
GuestContentsDelegate::GuestContentsDelegate(engine::WebContents* embedder,
                                             engine::WebContents* guest)
    : embedder_(embedder ? embedder->GetWeakPtr() : nullptr),
      guest_(guest ? guest->GetWeakPtr() : nullptr) {
  if (guest)
    guest->SetGuestDelegate(this);
}

GuestContentsDelegate::~GuestContentsDelegate() {
  // The zoom controller holds a plain pointer to this observer, so it has to be taken off before
  // the object goes.
  DetachFromEmbedderZoom();
  // The guest's page may outlive this (kept by its embedder).
  if (engine::WebContents* guest = guest_.get();
      guest && guest->GetGuestDelegate() == this) {
    // Reached only while the guest still names this object, so a delegate installed later by
    // someone else stays in place.
    guest->SetGuestDelegate(nullptr);
  }
}

std::unique_ptr<engine::WebContents>
GuestContentsDelegate::CreateNewGuestWindow(
    const engine::WebContents::CreateParams& params) {
  // `params` is const, so the parent view is replaced in a copy; whatever parent the caller gave
  // is overwritten, with null when there is no embedder or it has no view.
  engine::WebContents::CreateParams own = params;
  engine::WebContents* embedder = embedder_.get();
  engine::RenderWidgetHostView* parent =
      embedder ? embedder->GetRenderWidgetHostView() : nullptr;
  own.parent_view = parent ? parent->GetWeakPtr() : nullptr;
  std::unique_ptr<engine::WebContents> contents =
      engine::WebContents::Create(own);
  // The order of the tests matters: the view is created before the hidden flag is looked at, so a
  // hidden window still gets its view and only WasShown() is skipped.
  if (!own.opener_suppressed && contents &&
      contents->CreateRenderWidgetHostView() && !own.initially_hidden) {
    contents->WasShown();
  }
  return contents;
}

// Leaves the zoom subscription alone. OnZoomChanged() drops changes whose contents differ from the
// embedder set here, so the followed controller should belong to the same contents.
void GuestContentsDelegate::SetEmbedder(engine::WebContents* embedder) {
  embedder_ = embedder ? embedder->GetWeakPtr() : nullptr;
}

void GuestContentsDelegate::AttachToEmbedderZoom(
    engine::WebContents* embedder) {
  // Comes before the lookup, so the earlier controller is left even when the new embedder has
  // none.
  DetachFromEmbedderZoom();
  ZoomController* controller = ZoomController::FromWebContents(embedder);
  if (!controller)
    return;
  embedder_zoom_controller_ = controller;
  controller->AddObserver(this);
  // A guest without a controller is still subscribed; OnZoomChanged() looks its controller up
  // afresh at each change.
  if (ZoomController* own = ZoomController::FromWebContents(guest_.get()))
    own->SetEmbedderZoomController(controller);
}

void GuestContentsDelegate::DetachFromEmbedderZoom() {
  if (!embedder_zoom_controller_)
    return;
  embedder_zoom_controller_->RemoveObserver(this);
  embedder_zoom_controller_ = nullptr;
  if (ZoomController* own = ZoomController::FromWebContents(guest_.get()))
    own->SetEmbedderZoomController(nullptr);
}

void GuestContentsDelegate::OnZoomChanged(const ZoomChangeEvent& change) {
  if (!change.contents || change.contents != embedder_.get())
    return;
  ZoomController* own = ZoomController::FromWebContents(guest_.get());
  if (!own)
    return;
  // A temporary change is passed on without comparison. A lasting one that equals the guest's
  // level returns early, leaving the default factor untouched too.
  if (change.temporary) {
    own->SetTemporaryZoomLevel(change.new_zoom_level);
  } else {
    if (engine::ZoomValuesEqual(change.new_zoom_level, own->GetZoomLevel()))
      return;
    own->SetZoomLevel(change.new_zoom_level);
  }
  own->SetDefaultZoomFactor(engine::ZoomLevelToFactor(change.new_zoom_level));
}

void GuestContentsDelegate::OnZoomControllerDestroyed(
    ZoomController* controller) {
  // A notice from a controller no longer followed must not end the present subscription.
  if (controller != embedder_zoom_controller_)
    return;
  controller->RemoveObserver(this);
  embedder_zoom_controller_ = nullptr;
  // The guest's link is cleared only if it still names the ending controller; one set since then
  // is kept.
  ZoomController* own = ZoomController::FromWebContents(guest_.get());
  if (own && own->embedder_zoom_controller() == controller)
    own->SetEmbedderZoomController(nullptr);
}

}  // namespace vornelle
