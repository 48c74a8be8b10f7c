// A web contents' main view: geometry, focus, visibility, background and
// copies of what it shows.
#include "engine/content/browser/render_widget_host_view.h"

#include <cmath>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/renderer_control.h"

namespace engine {
namespace {

// Rounds to the nearest integer: adding 127 first makes 127 give 0 and 128 give 1. Callers pass
// products of two channels, at most 65025, so nothing overflows.
uint32_t Div255(uint32_t value) {
  return (value + 127) / 255;
}

uint32_t Channel(ArgbColor color, int shift) {
  return (color >> shift) & 0xFF;
}

ArgbColor Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// `source` (unpremultiplied) over `base` (premultiplied); premultiplied.
ArgbColor SourceOver(ArgbColor source, ArgbColor base) {
  // For 0x800000FF over opaque white, alpha is 128 and rest 127: blue gives 128 + 127 = 255, red
  // and green 0 + 127, alpha 128 + 127, so 0xFF7F7FFF. Each sum stays within alpha + rest = 255,
  // so Pack never carries into a neighbouring channel.
  const uint32_t alpha = Channel(source, 24);
  const uint32_t rest = 255 - alpha;
  auto mix = [&](int shift) {
    return Div255(Channel(source, shift) * alpha) +
           Div255(Channel(base, shift) * rest);
  };
  return Pack(alpha + Div255(Channel(base, 24) * rest), mix(16), mix(8),
              mix(0));
}

// A size in DIPs as physical pixels, rounded up.
Size ToPhysical(const Size& size, float scale) {
  // Ceil keeps a partly covered pixel: 5 DIPs at scale 1.5 are 7.5, so 8 pixels. An empty size
  // stays empty.
  return Size(int(std::ceil(double(size.width()) * scale)),
              int(std::ceil(double(size.height()) * scale)));
}

}  // namespace

RenderWidgetHostView::RenderWidgetHostView(WebContents* contents,
                                           const Size& size,
                                           bool hidden)
    : contents_(contents),
      bounds_(Point(), size),
      visibility_(hidden ? PageVisibility::kHidden : PageVisibility::kVisible) {
}

RenderWidgetHostView::~RenderWidgetHostView() {
  // Walks a copy, since a capturer that answers by calling RemoveFrameCapturer would otherwise
  // invalidate the iteration.
  for (FrameCapturer* capturer : std::vector<FrameCapturer*>(capturers_))
    capturer->OnSourceDestroyed();
}

Size RenderWidgetHostView::GetPhysicalSize() const {
  return ToPhysical(bounds_.size(), scale_);
}

std::unique_ptr<FrameCapturer> RenderWidgetHostView::CreateVideoCapturer() {
  auto capturer = std::make_unique<FrameCapturer>(this);
  // The list keeps a bare pointer while the caller takes ownership, so the entry must be erased
  // before the capturer dies.
  capturers_.push_back(capturer.get());
  return capturer;
}

void RenderWidgetHostView::DidReceiveDamage() {
  for (FrameCapturer* capturer : std::vector<FrameCapturer*>(capturers_))
    capturer->OnSourceDamaged();
}

Size RenderWidgetHostView::GetCaptureSize() const {
  return GetPhysicalSize();
}

bool RenderWidgetHostView::CanCaptureNow() const {
  return CanCopySurfaceNow();
}

ArgbColor RenderWidgetHostView::GetCaptureColor() const {
  return GetCompositedColor();
}

void RenderWidgetHostView::RemoveFrameCapturer(FrameCapturer* capturer) {
  std::erase(capturers_, capturer);
}

template <typename Method, typename Record>
void RenderWidgetHostView::SendToPages(const Record& record) {
  // Reaches main frames only. The speculative host is included because its page was made from an
  // earlier view state and may become the current one; without this it would take over with stale
  // geometry or focus.
  FrameTreeNode* root = contents_->GetPrimaryFrameTree();
  if (!root)
    return;
  for (RenderFrameHostImpl* host :
       {root->current_frame_host(), root->speculative_frame_host()}) {
    if (host && host->IsRenderFrameLive())
      host->frame_control().Send<Method>(record);
  }
}

template <typename Method, typename Record>
void RenderWidgetHostView::SendToFrames(const Record& record) {
  // SendToPages has already served the root, its speculative host included, so the walk below
  // skips the root to avoid sending the record twice.
  SendToPages<Method>(record);
  FrameTreeNode* root = contents_->GetPrimaryFrameTree();
  if (!root)
    return;
  for (FrameTreeNode* node : root->SubtreeNodes()) {
    RenderFrameHostImpl* host = node->current_frame_host();
    if (node != root && host && host->IsRenderFrameLive())
      host->frame_control().Send<Method>(record);
  }
}

void RenderWidgetHostView::SendVisibility() {
  // Every frame's document is as visible as its page, whichever renderer
  // holds the frame.
  SendToFrames<frame_control::SetPageVisibility>(
      PageVisibilityRecord{PageFacingVisibility(), background_throttling_});
}

PageVisibility RenderWidgetHostView::PageFacingVisibility() const {
  // Applies to an occluded view as well as a hidden one. Captures that stay hidden are not in this
  // count.
  if (visibility_ != PageVisibility::kVisible &&
      contents_->GetVisibleCapturerCount() > 0) {
    return PageVisibility::kVisible;
  }
  return visibility_;
}

void RenderWidgetHostView::CapturedVisibilityChanged() {
  // A visible view faces its page as visible whatever the count, so there is nothing to tell.
  if (visibility_ != PageVisibility::kVisible)
    SendVisibility();
}

void RenderWidgetHostView::SendGeometry() {
  ViewGeometryRecord geometry{bounds_.width(), bounds_.height(),
                              double(scale_)};
  // Emulation may rewrite the record, so it runs before the send. It works on a local copy, which
  // leaves bounds_ and scale_ as the embedder set them.
  if (RenderWidgetHost* widget = contents_->GetRenderWidgetHost())
    widget->ApplyDeviceEmulation(&geometry);
  SendToPages<frame_control::UpdateViewGeometry>(geometry);
  contents_->SendGeometryToOuterFrame();
}

void RenderWidgetHostView::SetBounds(const Rect& bounds) {
  // Compared before bounds_ is overwritten. A move without a resize is stored but sends nothing
  // and makes no frame.
  const bool resized = bounds.size() != bounds_.size();
  bounds_ = bounds;
  if (resized) {
    SendGeometry();
    DidReceiveDamage();
  }
}

void RenderWidgetHostView::SetSize(const Size& size) {
  SetBounds(Rect(bounds_.origin(), size));
}

bool RenderWidgetHostView::SetDeviceScaleFactor(float scale) {
  // NaN passes a plain comparison with zero, hence the isfinite test. Setting the current scale
  // again succeeds without a send.
  if (!std::isfinite(scale) || scale <= 0)
    return false;
  if (scale != scale_) {
    scale_ = scale;
    SendGeometry();
    DidReceiveDamage();
  }
  return true;
}

void RenderWidgetHostView::SetFocused(bool focused) {
  if (focused == focused_)
    return;
  focused_ = focused;
  SendToPages<frame_control::SetPageFocus>(PageFocusRecord{focused_});
}

void RenderWidgetHostView::Focus() {
  SetFocused(true);
}

void RenderWidgetHostView::Blur() {
  SetFocused(false);
}

void RenderWidgetHostView::SetVisibility(PageVisibility visibility) {
  if (visibility == visibility_)
    return;
  // Read before visibility_ changes, to compare what the page is told before and after. With a
  // visible capture running, going from shown to hidden leaves it at visible, so nothing is sent.
  const PageVisibility facing = PageFacingVisibility();
  visibility_ = visibility;
  if (PageFacingVisibility() != facing)
    SendVisibility();
  if (IsShowing())
    DidReceiveDamage();
}

void RenderWidgetHostView::Show() {
  SetVisibility(PageVisibility::kVisible);
}

void RenderWidgetHostView::Hide() {
  SetVisibility(PageVisibility::kHidden);
}

void RenderWidgetHostView::WasOccluded() {
  SetVisibility(PageVisibility::kOccluded);
}

void RenderWidgetHostView::SetBackgroundThrottling(bool allowed) {
  if (allowed == background_throttling_)
    return;
  // The flag travels in the visibility record, so that record is sent again even though the
  // visibility is the same.
  background_throttling_ = allowed;
  SendVisibility();
}

void RenderWidgetHostView::SetBackgroundColor(ArgbColor color) {
  if (color == base_color_)
    return;
  base_color_ = color;
  DidReceiveDamage();
}

std::optional<ArgbColor> RenderWidgetHostView::GetPageBackgroundColor() const {
  FrameTreeNode* root = contents_->GetPrimaryFrameTree();
  RenderFrameHostImpl* host = root ? root->current_frame_host() : nullptr;
  // page_color_ is not cleared on navigation. Matching both the frame and the navigation id is
  // what stops an earlier document's colour from showing under a new one.
  if (!host || host->GetGlobalFrameToken() != page_color_.frame ||
      host->committed_navigation_id() != page_color_.navigation_id) {
    return std::nullopt;  // the current document reported none
  }
  return page_color_.color;
}

ArgbColor RenderWidgetHostView::GetCompositedColor() const {
  // SourceOver wants a premultiplied base. An opaque colour is the same either way, and anything
  // less becomes 0, so no conversion is needed: 0xF0FFFFFF counts as 0.
  const ArgbColor base = Channel(base_color_, 24) < 255 ? 0 : base_color_;
  std::optional<ArgbColor> page = GetPageBackgroundColor();
  return page ? SourceOver(*page, base) : base;
}

bool RenderWidgetHostView::CanCopySurfaceNow() const {
  FrameTreeNode* root = contents_->GetPrimaryFrameTree();
  RenderFrameHostImpl* host = root ? root->current_frame_host() : nullptr;
  if (!host || !host->IsRenderFrameLive() || !host->GetProcess() ||
      host->committed_navigation_id() == 0) {
    return false;
  }
  // Counts captures that stay hidden too, unlike PageFacingVisibility: they permit copies without
  // making the page visible.
  return IsShowing() || contents_->GetCapturerCount() > 0;
}

void RenderWidgetHostView::CopyFromSurface(const Rect& source,
                                           const Size& output_size,
                                           CopyCallback callback) {
  // Stays null on each path that cannot copy; the callback is still run with it.
  Bitmap bitmap;
  if (CanCopySurfaceNow()) {
    Size size = output_size;
    if (size.IsEmpty())
      size =
          ToPhysical(source.IsEmpty() ? bounds_.size() : source.size(), scale_);
    std::optional<Bitmap> made =
        size.IsEmpty() ? std::nullopt
                       : Bitmap::Allocate(ImageInfo(size.width(), size.height(),
                                                    kNativePixelFormat,
                                                    AlphaType::kPremultiplied));
    if (made) {
      bitmap = std::move(*made);
      const ArgbColor color = GetCompositedColor();
      // N32 is B, G, R, A in memory.
      const uint8_t pixel[4] = {
          uint8_t(Channel(color, 0)), uint8_t(Channel(color, 8)),
          uint8_t(Channel(color, 16)), uint8_t(Channel(color, 24))};
      std::span<uint8_t> bytes = bitmap.mutable_pixels();
      // One flat pass is enough because the pixels are all alike, so row boundaries do not matter.
      for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c)
          bytes[i + c] = pixel[c];
      }
    }
  }
  // Posted on success and failure alike, so the callback never runs inside this call. The pixels
  // are already fixed, and the task holds no pointer to the view.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce([](CopyCallback callback,
                  const Bitmap& bitmap) { std::move(callback).Run(bitmap); },
               std::move(callback), std::move(bitmap)));
}

void RenderWidgetHostView::FillCreatePageRecord(
    CreatePageRecord* record) const {
  // The record has a single flag, so occluded goes in as hidden; DidCreatePage then sends the
  // exact state.
  record->hidden = PageFacingVisibility() != PageVisibility::kVisible;
  record->width = bounds_.width();
  record->height = bounds_.height();
  record->device_scale_factor = scale_;
}

void RenderWidgetHostView::DidCreatePage(RenderFrameHostImpl* host) {
  if (!host->IsRenderFrameLive())
    return;
  const PageVisibility facing = PageFacingVisibility();
  // Plain hidden with throttling on is skipped, as the record already said it, except for a page
  // made for an opener.
  if (facing == PageVisibility::kOccluded || !background_throttling_ ||
      (facing != PageVisibility::kVisible && host->made_for_opener())) {
    host->frame_control().Send<frame_control::SetPageVisibility>(
        PageVisibilityRecord{facing, background_throttling_});
  }
  if (focused_)
    host->frame_control().Send<frame_control::SetPageFocus>(
        PageFocusRecord{true});
}

void RenderWidgetHostView::DidCreateSubFrame(RenderFrameHostImpl* host) {
  if (!host->IsRenderFrameLive())
    return;
  const PageVisibility facing = PageFacingVisibility();
  if (facing != PageVisibility::kVisible || !background_throttling_) {
    host->frame_control().Send<frame_control::SetPageVisibility>(
        PageVisibilityRecord{facing, background_throttling_});
  }
}

void RenderWidgetHostView::DidChangeBackgroundColor(
    RenderFrameHostImpl* host,
    int64_t navigation_id,
    std::optional<ArgbColor> color) {
  FrameTreeNode* root = contents_->GetPrimaryFrameTree();
  if (!root || root->current_frame_host() != host)
    return;  // a page on its way out
  // Worked out before page_color_ is replaced. A new navigation id counts as a change even with an
  // equal colour, because the document shown is another one.
  const bool changed = page_color_.color != color ||
                       page_color_.navigation_id != navigation_id;
  page_color_ = PageColor{host->GetGlobalFrameToken(), navigation_id, color};
  if (changed)
    DidReceiveDamage();
}

}  // namespace engine
