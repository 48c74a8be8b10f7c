// The zoom state of a page.
#include "browser/zoom_controller.h"

#include <memory>

#include "engine/content/browser/web_contents.h"

namespace vornelle {

namespace {
const int kZoomControllerKey = 0;
}  // namespace

// static
ZoomController* ZoomController::Attach(engine::WebContents* contents) {
  if (ZoomController* existing = FromWebContents(contents))
    return existing;
  auto* controller = new ZoomController();
  contents->SetUserData(&kZoomControllerKey,
                        std::unique_ptr<ZoomController>(controller));
  return controller;
}

// static
ZoomController* ZoomController::FromWebContents(
    const engine::WebContents* contents) {
  return contents ? static_cast<ZoomController*>(
                        contents->GetUserData(&kZoomControllerKey))
                  : nullptr;
}

ZoomController::ZoomController() = default;
ZoomController::~ZoomController() = default;

}  // namespace vornelle
