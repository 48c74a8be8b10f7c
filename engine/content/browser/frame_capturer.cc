// Video capture of a widget view: frames on damage and refresh, in shared
// memory, at most one per period.
#include "engine/content/browser/frame_capturer.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/image/image_info.h"

namespace engine {

size_t VideoFrameAllocationSize(VideoPixelFormat format,
                                const Size& coded_size) {
  if (format != VideoPixelFormat::kArgb || coded_size.IsEmpty() ||
      coded_size.width() > kMaxBitmapDimension ||
      coded_size.height() > kMaxBitmapDimension) {
    return 0;
  }
  // The product is taken in 64 bits so that it cannot wrap before the limit check: 3 by 2 pixels
  // give 24 bytes, while 65535 by 65535 would need 17179344900, more than 32 bits hold.
  const uint64_t bytes = uint64_t(coded_size.width()) *
                         uint64_t(coded_size.height()) * kBytesPerPixel;
  return bytes > kMaxBitmapByteSize ? 0 : size_t(bytes);
}

size_t VideoFrameRowBytes(VideoPixelFormat format, size_t plane, int width) {
  if (format != VideoPixelFormat::kArgb || plane != 0 || width <= 0)
    return 0;
  return size_t(width) * kBytesPerPixel;
}

// static
std::unique_ptr<SharedFrameMapping> SharedFrameMapping::Map(
    const ScopedFd& region,
    size_t size) {
  struct stat status = {};
  // mmap accepts a length past the end of a file, and reading there raises SIGBUS, so the real
  // size is compared first. The sign test comes before the cast, which would turn a negative size
  // into a huge one.
  if (!region.is_valid() || size == 0 || fstat(region.get(), &status) != 0 ||
      status.st_size < 0 || size_t(status.st_size) < size) {
    return nullptr;
  }
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, region.get(), 0);
  if (data == MAP_FAILED)
    return nullptr;
  return std::unique_ptr<SharedFrameMapping>(
      new SharedFrameMapping(static_cast<const uint8_t*>(data), size));
}

SharedFrameMapping::~SharedFrameMapping() {
  munmap(const_cast<uint8_t*>(data_), size_);
}

FrameCapturerCallbacks::FrameCapturerCallbacks(WeakPtr<FrameCapturer> capturer)
    : capturer_(std::move(capturer)) {}

FrameCapturerCallbacks::~FrameCapturerCallbacks() {
  // The weak pointer is null once the capturer is gone, so a frame may be dropped later than that.
  if (capturer_)
    capturer_->OnFrameReturned();
}

namespace {

Size MinSize(const Size& a, const Size& b) {
  return Size(std::min(a.width(), b.width()), std::min(a.height(), b.height()));
}

Size MaxSize(const Size& a, const Size& b) {
  return Size(std::max(a.width(), b.width()), std::max(a.height(), b.height()));
}

// A memfd of `size` bytes, every pixel of `content` in `coded_size` rows
// `color` (premultiplied ARGB) and the rest zero.
ScopedFd MakeFrameMemory(size_t size,
                         const Size& coded_size,
                         const Rect& content,
                         ArgbColor color) {
  ScopedFd fd(memfd_create("vornelle-captured-frame", MFD_CLOEXEC));
  // ftruncate grows the new file with zero bytes, which is what leaves the area outside `content`
  // transparent.
  if (!fd.is_valid() || ftruncate(fd.get(), off_t(size)) != 0)
    return ScopedFd();
  void* data =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (data == MAP_FAILED)
    return ScopedFd();
  // Low byte first gives B, G, R, A: 0xFF112233 is stored as 33 22 11 FF.
  const uint8_t pixel[4] = {uint8_t(color), uint8_t(color >> 8),
                            uint8_t(color >> 16), uint8_t(color >> 24)};
  const size_t row_bytes =
      VideoFrameRowBytes(VideoPixelFormat::kArgb, 0, coded_size.width());
  uint8_t* bytes = static_cast<uint8_t*>(data);
  // Nothing is clipped here: `content` must lie within `coded_size`, as ComputeFrameGeometry
  // ensures.
  for (int y = content.y(); y < content.bottom(); ++y) {
    uint8_t* row = bytes + row_bytes * size_t(y);
    for (int x = content.x(); x < content.right(); ++x)
      std::copy(pixel, pixel + 4, row + size_t(x) * kBytesPerPixel);
  }
  munmap(data, size);
  return fd;
}

}  // namespace

FrameCapturer::FrameCapturer(FrameCaptureSource* source) : source_(source) {}

FrameCapturer::~FrameCapturer() {
  // Null after OnSourceDestroyed, so a source that went first is not called.
  if (source_)
    source_->RemoveFrameCapturer(this);
}

void FrameCapturer::SetResolutionConstraints(const Size& min_size,
                                             const Size& max_size,
                                             bool fixed_aspect_ratio) {
  min_size_ = min_size;
  max_size_ = max_size;
  // A minimum above the maximum is the maximum.
  min_size_ = MinSize(min_size_, max_size_);
  // An empty maximum turns the constraints off, whatever the minimum. New constraints count from
  // the next frame; none is asked for here.
  constrained_ = !max_size_.IsEmpty();
  fixed_aspect_ratio_ = fixed_aspect_ratio;
}

bool FrameCapturer::SetFormat(VideoPixelFormat format) {
  return format == VideoPixelFormat::kArgb;
}

void FrameCapturer::SetMinCapturePeriod(TimeDelta period) {
  // A timer already posted keeps its old delay.
  min_capture_period_ = std::max(period, TimeDelta());
}

void FrameCapturer::Start(FrameCapturerConsumer* consumer) {
  const bool first = !consumer_;
  consumer_ = consumer;
  if (!consumer_)
    return;
  // Replacing a consumer keeps the timestamps running; a Start after Stop counts from zero again.
  if (first)
    start_time_ = TimeTicks::Now();
  frame_owed_ = true;
  ScheduleFrame();
}

void FrameCapturer::Stop() {
  consumer_ = nullptr;
  // A posted timer still fires. It finds nothing owed and returns, or serves a Start made in the
  // meantime.
  frame_owed_ = false;
}

void FrameCapturer::RequestRefreshFrame() {
  if (!consumer_)
    return;
  frame_owed_ = true;
  ScheduleFrame();
}

void FrameCapturer::OnSourceDamaged() {
  RequestRefreshFrame();
}

void FrameCapturer::OnSourceDestroyed() {
  source_ = nullptr;
  frame_owed_ = false;
}

void FrameCapturer::ScheduleFrame() {
  // One timer serves all requests made while it is pending, so three changes in a period give one
  // frame. When the way is blocked by frames in flight, `frame_owed_` stays set and
  // OnFrameReturned tries again.
  if (timer_posted_ || !frame_owed_ || !consumer_ || !source_ ||
      frames_in_flight_ >= kMaxFramesInFlight) {
    return;
  }
  TimeDelta delay;
  if (sent_a_frame_) {
    // With a period of 33333 microseconds, a change 10000 after the last frame waits 23333; one
    // after the period has passed waits zero.
    const TimeTicks due = last_frame_time_ + min_capture_period_;
    const TimeTicks now = TimeTicks::Now();
    if (due > now)
      delay = due - now;
  }
  timer_posted_ = true;
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(&FrameCapturer::OnFrameTimer, weak_factory_.GetWeakPtr()),
      delay);
}

void FrameCapturer::OnFrameTimer() {
  timer_posted_ = false;
  // Checked again because the consumer, the source or the debt may have gone since the timer was
  // posted.
  if (!frame_owed_ || !consumer_ || !source_ ||
      frames_in_flight_ >= kMaxFramesInFlight) {
    return;
  }
  // Cleared before sending, so that damage reported from inside the consumer's callback is kept as
  // a new debt. If SendFrame sends nothing, the next damage or refresh has to ask again.
  frame_owed_ = false;
  SendFrame();
}

void FrameCapturer::OnFrameReturned() {
  // The count is unsigned and must not go below zero.
  if (frames_in_flight_ > 0)
    --frames_in_flight_;
  ScheduleFrame();
}

void FrameCapturer::ComputeFrameGeometry(const Size& source,
                                         Size* coded_size,
                                         Rect* content_rect) const {
  if (!constrained_) {
    *coded_size = source;
    *content_rect = Rect(source);
    return;
  }
  // The maximum is applied last and so wins. A 40 by 30 source stays as it is between 10 by 10 and
  // 100 by 100, and becomes 20 by 20 when both limits are that.
  const Size frame = MinSize(MaxSize(source, min_size_), max_size_);
  *coded_size = frame;
  if (!fixed_aspect_ratio_) {
    *content_rect = Rect(frame);
    return;
  }
  // The largest picture of the source's shape inside the frame.
  const double scale = std::min(double(frame.width()) / source.width(),
                                double(frame.height()) / source.height());
  // Rounds to the nearest pixel but keeps at least one, so a very thin picture does not vanish.
  // For 40 by 30 in a 20 by 20 frame the scale is 0.5, giving 20 by 15.
  const int width =
      std::clamp(int(source.width() * scale + 0.5), 1, frame.width());
  const int height =
      std::clamp(int(source.height() * scale + 0.5), 1, frame.height());
  *content_rect = Rect(0, 0, width, height);
}

bool FrameCapturer::SendFrame() {
  if (!source_->CanCaptureNow())
    return false;
  const Size source = source_->GetCaptureSize();
  // ComputeFrameGeometry divides by both sides of the source, so neither may be zero.
  if (source.IsEmpty())
    return false;
  Size coded_size;
  Rect content_rect;
  ComputeFrameGeometry(source, &coded_size, &content_rect);
  const size_t size =
      VideoFrameAllocationSize(VideoPixelFormat::kArgb, coded_size);
  if (size == 0)
    return false;
  CapturedFrameBuffer buffer;
  buffer.kind = CapturedFrameBuffer::Kind::kSharedMemory;
  buffer.region = MakeFrameMemory(size, coded_size, content_rect,
                                  source_->GetCaptureColor());
  if (!buffer.region.is_valid())
    return false;
  buffer.size = size;
  // Every step that can fail is behind us, so a failed attempt uses up neither the period nor a
  // place in flight.
  const TimeTicks now = TimeTicks::Now();
  last_frame_time_ = now;
  sent_a_frame_ = true;
  VideoFrameInfo info;
  info.timestamp = now - start_time_;
  info.pixel_format = VideoPixelFormat::kArgb;
  info.coded_size = coded_size;
  info.visible_rect = content_rect;
  // Counted before the call because the consumer may drop the callbacks inside it. Counting
  // afterwards would miss that return and leave the place taken for good.
  ++frames_in_flight_;
  consumer_->OnFrameCaptured(
      std::move(buffer), info, content_rect,
      std::make_unique<FrameCapturerCallbacks>(weak_factory_.GetWeakPtr()));
  return true;
}

}  // namespace engine
