// FrameCapturer: video capture of a widget view. Once started it sends its
// consumer frames of what the view shows: a first one at once, then one
// after each change of the page's look (the view's damage: a tree change,
// commit or resize the page reported, a new size, scale or colour of the
// view), never more often than its minimum capture period, and one on each
// refresh request. Frames are ARGB (32 bits a pixel, B, G, R, A in memory,
// premultiplied), in shared memory (a memfd the consumer maps read-only),
// of the size the resolution constraints give; the content rectangle is the
// part of the frame that holds the view, at its origin (with a fixed aspect
// ratio the view is fitted into the frame and the rest is left transparent).
//
// Frames in flight: a frame stays the consumer's until it drops the frame's
// callbacks. At most kMaxFramesInFlight are out at once; a change while all
// are out is sent when one comes back.
//
// Ownership: whoever creates the capturer (RenderWidgetHostView::
// CreateVideoCapturer) owns it; the view it captures may go first, and the
// capturer then sends nothing more. The consumer is not owned and must
// outlive the capture (Stop() or the capturer's destruction). Threading: the
// UI thread.
#ifndef ENGINE_CONTENT_BROWSER_FRAME_CAPTURER_H_
#define ENGINE_CONTENT_BROWSER_FRAME_CAPTURER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/base/css_color_parser.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/process/scoped_fd.h"

namespace engine {

// The pixel layouts of captured frames (the numbers are the media layer's).
enum class VideoPixelFormat : int32_t {
  kUnknown = 0,
  kArgb = 10,  // one plane, 32 bits a pixel, B, G, R, A in memory
};

// The bytes a frame of `format` and `coded_size` takes; 0 for a format
// without a layout here, an empty size or one past the bitmap limits.
size_t VideoFrameAllocationSize(VideoPixelFormat format,
                                const Size& coded_size);
// The bytes of one row of `plane` for a frame `width` pixels wide; 0 when
// the format has no such plane.
size_t VideoFrameRowBytes(VideoPixelFormat format, size_t plane, int width);

// What a captured frame is.
struct VideoFrameInfo {
  // Since the capture started.
  TimeDelta timestamp;
  VideoPixelFormat pixel_format = VideoPixelFormat::kUnknown;
  // The frame's full size, in pixels.
  Size coded_size;
  // The part of the frame that holds the picture.
  Rect visible_rect;
};

// Where a frame's pixels are.
struct CapturedFrameBuffer {
  enum class Kind {
    kSharedMemory,  // `region` holds `size` bytes
    kTexture,       // a texture of the GPU process (no pixels here)
  };
  Kind kind = Kind::kSharedMemory;
  ScopedFd region;
  size_t size = 0;
};

// A read-only mapping of a frame's shared memory.
class SharedFrameMapping {
 public:
  // Maps `size` bytes of `region`; null when the region is not that large or
  // the system refuses the mapping.
  static std::unique_ptr<SharedFrameMapping> Map(const ScopedFd& region,
                                                 size_t size);
  SharedFrameMapping(const SharedFrameMapping&) = delete;
  SharedFrameMapping& operator=(const SharedFrameMapping&) = delete;
  ~SharedFrameMapping();

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  SharedFrameMapping(const uint8_t* data, size_t size)
      : data_(data), size_(size) {}

  const uint8_t* const data_;
  const size_t size_;
};

class FrameCapturer;

// Held by the consumer while it uses a frame; destroying it gives the frame
// back to its capturer.
class FrameCapturerCallbacks {
 public:
  explicit FrameCapturerCallbacks(WeakPtr<FrameCapturer> capturer);
  FrameCapturerCallbacks(const FrameCapturerCallbacks&) = delete;
  FrameCapturerCallbacks& operator=(const FrameCapturerCallbacks&) = delete;
  ~FrameCapturerCallbacks();

 private:
  WeakPtr<FrameCapturer> capturer_;
};

class FrameCapturerConsumer {
 public:
  // A frame: its pixels, what it is, the part that holds the picture, and
  // the callbacks whose destruction returns it.
  virtual void OnFrameCaptured(
      CapturedFrameBuffer buffer,
      const VideoFrameInfo& info,
      const Rect& content_rect,
      std::unique_ptr<FrameCapturerCallbacks> callbacks) = 0;

 protected:
  virtual ~FrameCapturerConsumer() = default;
};

// What a capturer captures (a RenderWidgetHostView).
class FrameCaptureSource {
 public:
  // The picture's size in pixels; empty when there is none.
  virtual Size GetCaptureSize() const = 0;
  // Whether there is a picture to take now.
  virtual bool CanCaptureNow() const = 0;
  // The colour of every pixel of the picture, premultiplied ARGB.
  virtual ArgbColor GetCaptureColor() const = 0;
  virtual void RemoveFrameCapturer(FrameCapturer* capturer) = 0;

 protected:
  virtual ~FrameCaptureSource() = default;
};

class FrameCapturer {
 public:
  static constexpr size_t kMaxFramesInFlight = 3;
  static constexpr TimeDelta kDefaultMinCapturePeriod =
      TimeDelta::FromMicroseconds(33333);

  // Made by the source, which tells it of damage and of its own end.
  explicit FrameCapturer(FrameCaptureSource* source);
  FrameCapturer(const FrameCapturer&) = delete;
  FrameCapturer& operator=(const FrameCapturer&) = delete;
  ~FrameCapturer();

  // The frame size: between `min_size` and `max_size` (equal ones fix it);
  // with `fixed_aspect_ratio` the picture keeps its shape inside the frame,
  // otherwise it fills the frame. Until set, frames are the picture's size.
  void SetResolutionConstraints(const Size& min_size,
                                const Size& max_size,
                                bool fixed_aspect_ratio);
  // Only kArgb is made: false, and no change, for another format.
  bool SetFormat(VideoPixelFormat format);
  // The shortest time between two frames (a negative period counts as 0).
  void SetMinCapturePeriod(TimeDelta period);

  // Starts sending to `consumer` (the first frame follows at once); a
  // second Start replaces the consumer.
  void Start(FrameCapturerConsumer* consumer);
  // Sends nothing more; frames already out stay valid.
  void Stop();
  // Asks for a frame even when nothing changed (within the period).
  void RequestRefreshFrame();

  // For the source: what it shows changed; it goes.
  void OnSourceDamaged();
  void OnSourceDestroyed();

  // The settings, for tests.
  const Size& min_size() const { return min_size_; }
  const Size& max_size() const { return max_size_; }
  bool fixed_aspect_ratio() const { return fixed_aspect_ratio_; }
  TimeDelta min_capture_period() const { return min_capture_period_; }
  size_t frames_in_flight() const { return frames_in_flight_; }

 private:
  friend class FrameCapturerCallbacks;

  void ScheduleFrame();
  void OnFrameTimer();
  void OnFrameReturned();
  // The frame size and the picture's place in it for a picture of `source`.
  void ComputeFrameGeometry(const Size& source,
                            Size* coded_size,
                            Rect* content_rect) const;
  bool SendFrame();

  FrameCaptureSource* source_;
  FrameCapturerConsumer* consumer_ = nullptr;
  Size min_size_;
  Size max_size_;
  bool constrained_ = false;
  bool fixed_aspect_ratio_ = true;
  TimeDelta min_capture_period_ = kDefaultMinCapturePeriod;
  TimeTicks start_time_;
  TimeTicks last_frame_time_;
  bool sent_a_frame_ = false;
  // A frame is owed: the picture changed, or a refresh was asked for.
  bool frame_owed_ = false;
  bool timer_posted_ = false;
  size_t frames_in_flight_ = 0;
  WeakPtrFactory<FrameCapturer> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_FRAME_CAPTURER_H_
