// RenderWidgetHostView: the view of a web contents' main widget in the main
// process: where the page is (bounds in DIPs) and at which scale, whether it
// has focus, whether it is shown, hidden or occluded, and what it looks like
// (a base background colour under the page's own colour). Every change of
// size, scale, focus or visibility is sent to the page's renderer, which
// tells the page (innerWidth, devicePixelRatio, hasFocus, visibilityState
// and their events); a page made later (a new renderer after a crash or a
// cross-site navigation) starts from the view's state.
//
// What a copy of the view holds: there is no layout or painting, so every
// pixel is the page's own background colour (reported by its renderer for
// the committed document) composited source-over on the base colour. The
// base is opaque white unless set; a base whose alpha is below 255 counts
// as transparent.
//
// Ownership: owned by its WebContents, for the contents' life (one view per
// contents with a page). Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_WIDGET_HOST_VIEW_H_
#define ENGINE_CONTENT_BROWSER_RENDER_WIDGET_HOST_VIEW_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/css_color_parser.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/frame_capturer.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/interfaces/page_view_messages.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/image/bitmap.h"

namespace engine {

class RenderFrameHostImpl;
class WebContents;
struct CreatePageRecord;

inline constexpr ArgbColor kDefaultViewBackgroundColor = 0xFFFFFFFF;

class RenderWidgetHostView : public FrameCaptureSource {
 public:
  // The view of `contents` (which owns it), `size` DIPs large.
  RenderWidgetHostView(WebContents* contents, const Size& size, bool hidden);
  RenderWidgetHostView(const RenderWidgetHostView&) = delete;
  RenderWidgetHostView& operator=(const RenderWidgetHostView&) = delete;
  ~RenderWidgetHostView() override;

  WeakPtr<RenderWidgetHostView> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }
  WebContents* GetWebContents() const { return contents_; }

  // Geometry, in DIPs; the size reaches the page (a `resize` event when it
  // changes).
  void SetBounds(const Rect& bounds);
  void SetSize(const Size& size);
  Rect GetViewBounds() const { return bounds_; }
  // Physical pixels per DIP; false (and no change) unless finite and
  // positive.
  bool SetDeviceScaleFactor(float scale);
  float GetDeviceScaleFactor() const { return scale_; }

  // Page focus: the window's focus and activation reach the page as the
  // window's `focus` and `blur` and document.hasFocus().
  void Focus();
  void Blur();
  bool HasFocus() const { return focused_; }

  // Shown, hidden or occluded (shown but covered: the page counts as
  // hidden).
  void Show();
  void Hide();
  void WasOccluded();
  PageVisibility GetVisibility() const { return visibility_; }
  bool IsShowing() const { return visibility_ == PageVisibility::kVisible; }
  // Whether a hidden page is throttled (on by default).
  void SetBackgroundThrottling(bool allowed);
  // Tells the page its geometry again (the device emulation changed).
  void ResendGeometry() { SendGeometry(); }
  bool background_throttling() const { return background_throttling_; }

  // The base colour under the page (ARGB).
  void SetBackgroundColor(ArgbColor color);
  ArgbColor GetBackgroundColor() const { return base_color_; }
  // The committed document's own colour, if it sets one.
  std::optional<ArgbColor> GetPageBackgroundColor() const;

  // Whether CopyFromSurface can answer now: the page's renderer lives, a
  // document other than the initial empty one committed, and the view is
  // shown or its contents has capturers.
  bool CanCopySurfaceNow() const;
  // Answers, always from a task, with an N32 premultiplied bitmap of
  // `output_size` (physical pixels; when empty, the size of `source` in
  // DIPs times the scale, `source` being the whole view when empty). Answers
  // with a null bitmap when it cannot copy now or the size is empty or too
  // large.
  using CopyCallback = OnceCallback<void(const Bitmap&)>;
  void CopyFromSurface(const Rect& source,
                       const Size& output_size,
                       CopyCallback callback);
  // The colour every copied pixel has now, premultiplied ARGB.
  ArgbColor GetCompositedColor() const;
  // The view's size in physical pixels (its DIPs times the scale, rounded
  // up).
  Size GetPhysicalSize() const;

  // Video capture of the view (frame_capturer.h): frames of what it shows
  // on each change of it, the capturer's settings permitting. The capturer
  // is the caller's; the view may go first.
  std::unique_ptr<FrameCapturer> CreateVideoCapturer();
  // The page reported a change of what it shows (already checked): the
  // view's capturers make a frame of it.
  void DidReceiveDamage();

  // The contents' count of capturers that do not stay hidden went from 0
  // or to 0: a hidden page hears that it is visible, or hidden again.
  void CapturedVisibilityChanged();

  // FrameCaptureSource:
  Size GetCaptureSize() const override;
  bool CanCaptureNow() const override;
  ArgbColor GetCaptureColor() const override;
  void RemoveFrameCapturer(FrameCapturer* capturer) override;

  // For the contents and its frame hosts:
  // The state a new page of this view is made with.
  void FillCreatePageRecord(CreatePageRecord* record) const;
  // `host` asked its renderer for the page: what the record does not carry
  // (focus, occlusion, throttling) follows; so does a hidden view's
  // visibility for a page its opener's renderer made (which starts shown).
  void DidCreatePage(RenderFrameHostImpl* host);
  // `host`, a sub-frame's, was made in its renderer: a frame's visibility is
  // its page's, so the view's visibility and throttling follow when the
  // defaults a sub-frame starts from are not them.
  void DidCreateSubFrame(RenderFrameHostImpl* host);
  // `host` reported its committed document's colour (already checked).
  void DidChangeBackgroundColor(RenderFrameHostImpl* host,
                                int64_t navigation_id,
                                std::optional<ArgbColor> color);

 private:
  template <typename Method, typename Record>
  void SendToPages(const Record& record);
  // To every live frame of the page, sub-frames included.
  template <typename Method, typename Record>
  void SendToFrames(const Record& record);
  void SendVisibility();
  // What the page is told: a hidden view's page counts as visible while a
  // capture that does not stay hidden runs.
  PageVisibility PageFacingVisibility() const;
  void SendGeometry();
  void SetVisibility(PageVisibility visibility);
  void SetFocused(bool focused);

  WebContents* const contents_;
  Rect bounds_;
  float scale_ = 1.0f;
  bool focused_ = false;
  PageVisibility visibility_ = PageVisibility::kVisible;
  bool background_throttling_ = true;
  ArgbColor base_color_ = kDefaultViewBackgroundColor;
  // The page's colour and the document it is of.
  struct PageColor {
    GlobalFrameToken frame;
    int64_t navigation_id = 0;
    std::optional<ArgbColor> color;
  };
  PageColor page_color_;
  // Not owned; each removes itself when it goes, and hears the view go.
  std::vector<FrameCapturer*> capturers_;
  WeakPtrFactory<RenderWidgetHostView> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_WIDGET_HOST_VIEW_H_
