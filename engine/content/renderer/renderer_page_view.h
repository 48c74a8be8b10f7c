// RendererPageView: the page's side of its view in the main process. It
// serves the view's messages on its frame's pipe (visibility, which every
// frame of the page hears; page focus, size and scale, which the main frame
// hears), keeps the frame's documents' DomPageView current
// and fires what the page hears of changes: `visibilitychange` at the
// document, `focus` and `blur` at the window, `resize` at the window. It
// reports the committed document's own background colour (the inline style
// of its body, else its html element) whenever it changes, and, for a main
// frame, when what the page shows may have changed (PageDamageReporter).
//
// A hidden page with background throttling on is "hidden and throttled":
// timers then run at most once a second and animation frames stop (the
// timer and animation-frame code asks IsHiddenAndThrottled and hears
// RendererFrameObserver::OnPageVisibilityChanged).
//
// Ownership: owned by its RendererFrame. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_PAGE_VIEW_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_PAGE_VIEW_H_

#include <cstdint>
#include <optional>

#include "engine/base/css_color_parser.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/page_view_messages.h"
#include "engine/content/interfaces/page_zoom_messages.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/page_damage_reporter.h"
#include "engine/ipc/receiver.h"

namespace engine {

class RendererFrame;

// The document's own background colour: `background-color`, or a colour
// `background`, in the inline style of its body, else of its html element;
// none when neither sets one that parses.
std::optional<ArgbColor> DocumentBackgroundColor(const DomDocument& document);

class RendererPageView : public DomRootStyleObserver {
 public:
  // Starts from what the main process made the page with.
  RendererPageView(RendererFrame* frame, const CreatePageRecord& page);
  RendererPageView(const RendererPageView&) = delete;
  RendererPageView& operator=(const RendererPageView&) = delete;
  ~RendererPageView() override;

  // Serves the view's messages on the frame's FrameControl pipe.
  void BindMessages(ipc::Receiver<FrameControl>& control);

  // The frame made `document` its document (the initial empty one with
  // navigation id 0): it gets the page's view and its colour is watched.
  void AttachDocument(DomDocument* document, int64_t navigation_id);
  // The frame lets `document` go.
  void DetachDocument(DomDocument* document);

  // What the main process last told of the view, unzoomed.
  const DomPageView& state() const { return state_; }
  // What the documents see: the view scaled by the zoom factor (a larger
  // devicePixelRatio, a smaller innerWidth and innerHeight).
  DomPageView ZoomedState() const;

  // The page's zoom level (renderer_page_zoom.cc): the main process sets
  // it (SetPageZoomLevel on the frame's pipe) and so does the frame object
  // of the page's scripts. A change fires `resize` at the window; a level
  // that is not a finite number is ignored.
  double zoom_level() const { return zoom_level_; }
  void SetZoomLevel(double level);
  // The page scale range a pinch may move within, as last set (the
  // engine's defaults until then).
  void SetPageScaleLimits(float minimum, float maximum);
  float minimum_page_scale() const { return minimum_page_scale_; }
  float maximum_page_scale() const { return maximum_page_scale_; }
  bool IsHidden() const { return state_.hidden; }
  bool IsHiddenAndThrottled() const {
    return state_.hidden && background_throttling_;
  }

 private:
  void OnSetPageVisibility(PageVisibilityRecord record);
  void OnSetPageFocus(PageFocusRecord record);
  void OnUpdateViewGeometry(ViewGeometryRecord record);
  void OnSetPageZoomLevel(PageZoomRecord record);
  // Gives the document the current state and fires `type` at the window
  // (or the document when `at_document`).
  void Publish(const char* type,
               DomEventInterface kind,
               bool at_document,
               bool bubbles);

  // DomRootStyleObserver:
  void RootStyleMayHaveChanged() override;

  RendererFrame* const frame_;
  DomPageView state_;
  bool background_throttling_ = true;
  double zoom_level_ = 0;
  float minimum_page_scale_ = 1.0f;
  float maximum_page_scale_ = 4.0f;
  DomDocument* document_ = nullptr;  // the frame's; cleared on detach
  int64_t navigation_id_ = 0;
  // What was last reported for the committed document.
  std::optional<ArgbColor> reported_color_;
  // A main frame's committed documents' changes, for the view's frames.
  PageDamageReporter damage_reporter_;
  WeakPtrFactory<RendererPageView> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_PAGE_VIEW_H_
