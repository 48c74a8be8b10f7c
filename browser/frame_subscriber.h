// FrameSubscriber: hands a script the painted frames of a web contents. It
// captures the widget of the contents' primary main frame with the engine's
// video capturer, sized to the widget's view in physical pixels, and runs
// its callback with each usable frame as an image and the frame's content
// rectangle. With the only-dirty flag the image is the content rectangle's
// part of the frame, otherwise the whole frame.
//
// Attaching: at construction to the primary main frame's widget when it has
// a view; later, when a main frame is made while detached, or when the
// primary page's widget changes (the capturer is then made anew). A frame
// is dropped when it is not in shared memory, when its content is not of
// the view's current size (the capturer is then resized and asked for a
// refresh, so a frame of the new size follows), or when its buffer does not
// hold what its description says. The captured buffer is read in place and
// copied once, into the delivered image; it goes back to the capturer after
// that copy.
//
// Ownership: owned by its JsWebContents (at most one). Threading: the UI
// thread.
#ifndef BROWSER_FRAME_SUBSCRIBER_H_
#define BROWSER_FRAME_SUBSCRIBER_H_

#include <memory>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/frame_capturer.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/image/engine_image.h"

namespace engine {
class RenderWidgetHost;
class RenderWidgetHostView;
class WebContents;
}  // namespace engine

namespace vornelle {

// The subscriber's capture settings.
inline constexpr engine::VideoPixelFormat kCapturePixelFormat =
    engine::VideoPixelFormat::kArgb;
inline constexpr int64_t kMinCapturePeriodMicroseconds = 33333;

class FrameSubscriber : public engine::WebContentsWatcher,
                        public engine::FrameCapturerConsumer {
 public:
  // Runs with each delivered frame: its image (scale 1) and the content
  // rectangle. The callback may end the subscription.
  using FrameCallback =
      engine::RepeatingCallback<void(const engine::EngineImage& image,
                                     const engine::Rect& content_rect)>;

  FrameSubscriber(engine::WebContents* contents,
                  FrameCallback callback,
                  bool only_dirty);
  FrameSubscriber(const FrameSubscriber&) = delete;
  FrameSubscriber& operator=(const FrameSubscriber&) = delete;
  ~FrameSubscriber() override;

  bool only_dirty() const { return only_dirty_; }
  // Whether a capturer runs (a widget with a view is attached).
  bool is_capturing() const { return capturer_ != nullptr; }

  // engine::FrameCapturerConsumer:
  void OnFrameCaptured(
      engine::CapturedFrameBuffer buffer,
      const engine::VideoFrameInfo& info,
      const engine::Rect& content_rect,
      std::unique_ptr<engine::FrameCapturerCallbacks> callbacks) override;

 private:
  // The view of `host` when it is the contents' current main widget.
  engine::RenderWidgetHostView* ViewOf(engine::RenderWidgetHost* host) const;
  void AttachToHost(engine::RenderWidgetHost* host);
  void DetachFromHost();
  // The attached view's size in physical pixels; empty without one.
  engine::Size ComputeTargetSize() const;
  // Copies the `rect` part (only-dirty) or all of the `width` by `height`
  // frame at `pixels` into a new image and runs the callback.
  void DeliverFrame(const engine::Rect& rect,
                    const uint8_t* pixels,
                    size_t row_bytes,
                    int width,
                    int height);

  // engine::WebContentsWatcher:
  void RenderFrameCreated(engine::RenderFrameHost* frame) override;
  void RenderFrameHostChanged(engine::RenderFrameHost* old_host,
                              engine::RenderFrameHost* new_host) override;
  void WebContentsDestroyed() override;

  engine::WebContents* contents_;
  FrameCallback callback_;
  const bool only_dirty_;
  engine::WeakPtr<engine::RenderWidgetHost> host_;
  std::unique_ptr<engine::FrameCapturer> capturer_;
  engine::WeakPtrFactory<FrameSubscriber> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_FRAME_SUBSCRIBER_H_
