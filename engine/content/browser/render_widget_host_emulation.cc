// Device emulation of a page's main widget: the screen, view size and scale
// the page is told while it is on.
#include <cmath>

#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/content/interfaces/page_view_messages.h"

namespace engine {

namespace {

// Overlays emulated screen, view and scale values on the records describing them to a page.
// Turning emulation on or off only changes device_emulation_ and then asks for both records to be
// sent again. Each ApplyDeviceEmulation overload leaves its record untouched while that optional
// is empty.
void TellPage(RenderFrameHostImpl* frame) {
  frame->SendScreenInfo();
  WebContents* contents = frame->GetWebContents();
  RenderWidgetHostView* view =
      contents ? contents->GetRenderWidgetHostView() : nullptr;
  // The contents may have another main widget than this frame's; its view must not resend on this
  // frame's account.
  if (view && contents->GetRenderWidgetHost() == frame->GetRenderWidgetHost())
    view->ResendGeometry();
}

}  // namespace

void RenderWidgetHost::EnableDeviceEmulation(
    const DeviceEmulationParams& params) {
  device_emulation_ = params;
  // Stored first, so that anything reading device_emulation() during the resend finds the new
  // values.
  TellPage(frame_);
}

void RenderWidgetHost::DisableDeviceEmulation() {
  if (!device_emulation_)
    return;
  device_emulation_.reset();
  TellPage(frame_);
}

void RenderWidgetHost::ApplyDeviceEmulation(ScreenInfoRecord* info) const {
  if (!device_emulation_)
    return;
  const DeviceEmulationParams& params = *device_emulation_;
  // Each override stands alone: an empty size or unset position keeps the value already in the
  // record.
  if (!params.screen_size.IsEmpty()) {
    info->screen = WindowRectRecord{0, 0, params.screen_size.width(),
                                    params.screen_size.height()};
    // No room is set aside for system bars: a 400x800 screen gives 0,0,400,800 for both.
    info->available = info->screen;
  }
  if (params.view_position) {
    info->window.x = params.view_position->x();
    info->window.y = params.view_position->y();
  }
  if (!params.view_size.IsEmpty()) {
    info->window.width = params.view_size.width();
    info->window.height = params.view_size.height();
  }
}

void RenderWidgetHost::ApplyDeviceEmulation(
    ViewGeometryRecord* geometry) const {
  if (!device_emulation_)
    return;
  const DeviceEmulationParams& params = *device_emulation_;
  // The same size as the window's above, so the two records agree.
  if (!params.view_size.IsEmpty()) {
    geometry->width = params.view_size.width();
    geometry->height = params.view_size.height();
  }
  // A factor that is not a positive finite number keeps the device's.
  if (std::isfinite(params.device_scale_factor) &&
      params.device_scale_factor > 0) {
    geometry->device_scale_factor = params.device_scale_factor;
  }
}

}  // namespace engine
