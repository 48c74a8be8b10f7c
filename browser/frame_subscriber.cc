// The painted frames of a web contents, as images for a script callback.
#include "browser/frame_subscriber.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/image/bitmap.h"

namespace vornelle {

FrameSubscriber::FrameSubscriber(engine::WebContents* contents,
                                 FrameCallback callback,
                                 bool only_dirty)
    : contents_(contents),
      callback_(std::move(callback)),
      only_dirty_(only_dirty) {
  contents_->AddWatcher(this);
  // The contents may have no widget yet. AttachToHost() then leaves the subscriber detached, and
  // RenderFrameCreated() attaches it later.
  AttachToHost(contents_->GetRenderWidgetHost());
}

// The capturer goes first because it was started with this object as its consumer.
FrameSubscriber::~FrameSubscriber() {
  DetachFromHost();
  if (contents_)
    contents_->RemoveWatcher(this);
}

engine::RenderWidgetHostView* FrameSubscriber::ViewOf(
    engine::RenderWidgetHost* host) const {
  // The contents hand out only their current widget's view. A host that has been replaced must
  // therefore get null here, not the view of its successor.
  if (!contents_ || !host || contents_->GetRenderWidgetHost() != host)
    return nullptr;
  return contents_->GetRenderWidgetHostView();
}

engine::Size FrameSubscriber::ComputeTargetSize() const {
  engine::RenderWidgetHostView* view = ViewOf(host_.get());
  // The view's own rounding to pixels, so that the capturer's pictures and
  // the target agree.
  return view ? view->GetPhysicalSize() : engine::Size();
}

void FrameSubscriber::AttachToHost(engine::RenderWidgetHost* host) {
  // Set before the size is computed, because ComputeTargetSize() finds the view through host_.
  host_ =
      host ? host->GetWeakPtr() : engine::WeakPtr<engine::RenderWidgetHost>();
  engine::RenderWidgetHostView* view = ViewOf(host);
  if (!view)
    return;
  const engine::Size target = ComputeTargetSize();
  // The old capturer is destroyed before the new one is made, so two never feed this consumer at
  // once.
  capturer_.reset();
  capturer_ = view->CreateVideoCapturer();
  // Both bounds are the view's size, which pins the picture to the size that OnFrameCaptured()
  // accepts.
  capturer_->SetResolutionConstraints(target, target,
                                      /*fixed_aspect_ratio=*/true);
  capturer_->SetFormat(kCapturePixelFormat);
  // 33333 microseconds between frames allows about 30 frames a second.
  capturer_->SetMinCapturePeriod(
      engine::TimeDelta::FromMicroseconds(kMinCapturePeriodMicroseconds));
  // Started last, so that the first frame already follows the settings above.
  capturer_->Start(this);
}

void FrameSubscriber::DetachFromHost() {
  capturer_.reset();
  host_ = engine::WeakPtr<engine::RenderWidgetHost>();
}

void FrameSubscriber::RenderFrameCreated(engine::RenderFrameHost* frame) {
  // host_ is a weak pointer, so it also reads as null after the widget was destroyed; that lets a
  // new main frame attach again.
  if (host_ || !contents_)
    return;
  engine::RenderWidgetHost* widget = contents_->GetRenderWidgetHost();
  // Frames other than the one the main widget belongs to are passed over.
  if (widget && widget->frame() == frame)
    AttachToHost(widget);
}

void FrameSubscriber::RenderFrameHostChanged(
    engine::RenderFrameHost* old_host,
    engine::RenderFrameHost* new_host) {
  engine::RenderWidgetHost* widget =
      contents_ ? contents_->GetRenderWidgetHost() : nullptr;
  // The capturer is checked as well: a widget that had no view at the last attempt is the same one
  // but still needs attaching.
  if (widget == host_.get() && capturer_)
    return;
  DetachFromHost();
  AttachToHost(widget);
}

void FrameSubscriber::WebContentsDestroyed() {
  DetachFromHost();
  contents_->RemoveWatcher(this);
  // The owner may keep this object longer. With null here ViewOf() returns null, and the
  // destructor does not unregister again.
  contents_ = nullptr;
}

void FrameSubscriber::OnFrameCaptured(
    engine::CapturedFrameBuffer buffer,
    const engine::VideoFrameInfo& info,
    const engine::Rect& content_rect,
    std::unique_ptr<engine::FrameCapturerCallbacks> callbacks) {
  if (buffer.kind != engine::CapturedFrameBuffer::Kind::kSharedMemory)
    return;
  const engine::Size target = ComputeTargetSize();
  // If the view grew from 800 by 600 to 1024 by 768, a frame with 800 by 600 content is dropped
  // here and a refresh at the new size is requested. An empty target, as when detached, requests
  // nothing.
  if (target != content_rect.size()) {
    // A frame of the old size: ask for one of the new size instead.
    if (capturer_ && !target.IsEmpty()) {
      capturer_->SetResolutionConstraints(target, target,
                                          /*fixed_aspect_ratio=*/true);
      capturer_->RequestRefreshFrame();
    }
    return;
  }
  // Both sizes come from the coded size, which may be larger than the content, so the step from
  // row to row can exceed the content's width in bytes.
  const size_t needed =
      engine::VideoFrameAllocationSize(info.pixel_format, info.coded_size);
  const size_t row_bytes =
      engine::VideoFrameRowBytes(info.pixel_format, 0, info.coded_size.width());
  // The content must lie inside the frame the buffer holds.
  if (needed == 0 || row_bytes == 0 || content_rect.IsEmpty() ||
      content_rect.x() < 0 || content_rect.y() < 0 ||
      content_rect.right() > info.coded_size.width() ||
      content_rect.bottom() > info.coded_size.height()) {
    return;
  }
  // The copy in DeliverFrame() relies on the whole coded frame being mapped, so a shorter mapping
  // drops the frame.
  std::unique_ptr<engine::SharedFrameMapping> mapping =
      engine::SharedFrameMapping::Map(buffer.region, needed);
  if (!mapping || mapping->bytes().size() < needed)
    return;
  // The picture is read where the capturer put it, the content's width and
  // height from the buffer's start; the frame stays the capturer's until
  // the copy is made.
  DeliverFrame(content_rect, mapping->bytes().data(), row_bytes,
               content_rect.width(), content_rect.height());
}

void FrameSubscriber::DeliverFrame(const engine::Rect& rect,
                                   const uint8_t* pixels,
                                   size_t row_bytes,
                                   int width,
                                   int height) {
  if (width <= 0 || height <= 0 || !pixels)
    return;
  engine::Rect source(0, 0, width, height);
  if (only_dirty_) {
    source.Intersect(rect);
    if (source.IsEmpty())
      return;
  }
  // When the memory cannot be had, the frame is dropped and the callback does not run.
  std::optional<engine::Bitmap> bitmap =
      engine::Bitmap::Allocate(engine::ImageInfo(
          source.width(), source.height(), engine::PixelFormat::kBgra8888,
          engine::AlphaType::kPremultiplied));
  if (!bitmap)
    return;
  // The new image is packed to its own width: 100 pixels of four bytes make 400 bytes a row, while
  // the source advances by row_bytes.
  const size_t copy_bytes = size_t(source.width()) * engine::kBytesPerPixel;
  for (int y = 0; y < source.height(); ++y) {
    const uint8_t* from = pixels + row_bytes * size_t(source.y() + y) +
                          size_t(source.x()) * engine::kBytesPerPixel;
    std::memcpy(bitmap->GetMutableRow(y), from, copy_bytes);
  }
  engine::EngineImage image =
      engine::EngineImage::FromBitmap(std::move(*bitmap));
  // The callback may end the subscription, and this object with it.
  FrameCallback callback = callback_;
  // Run through the local copy, which outlives this object if the callback deletes it. No member
  // may be touched after this line, nor in OnFrameCaptured() after DeliverFrame() returns.
  callback.Run(image, rect);
}

}  // namespace vornelle
