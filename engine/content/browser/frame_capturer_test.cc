// A widget view's video capture against a stand-in view, on a mock clock:
// frames at most once a period however often the picture changes, refresh
// frames, the frame sizes the constraints give, frames in flight and the
// pixels in the shared memory. The view's own capture of a real page is
// tested by the frame subscriber's application.
#include "engine/content/browser/frame_capturer.h"

#include <memory>
#include <vector>

#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

class FakeSource : public FrameCaptureSource {
 public:
  Size GetCaptureSize() const override { return size; }
  bool CanCaptureNow() const override { return can_capture; }
  ArgbColor GetCaptureColor() const override { return color; }
  void RemoveFrameCapturer(FrameCapturer* capturer) override { ++removed; }

  Size size{40, 30};
  bool can_capture = true;
  ArgbColor color = 0xFF112233;
  int removed = 0;
};

struct Frame {
  CapturedFrameBuffer buffer;
  VideoFrameInfo info;
  Rect content_rect;
  std::unique_ptr<FrameCapturerCallbacks> callbacks;
};

class Recorder : public FrameCapturerConsumer {
 public:
  void OnFrameCaptured(
      CapturedFrameBuffer buffer,
      const VideoFrameInfo& info,
      const Rect& content_rect,
      std::unique_ptr<FrameCapturerCallbacks> callbacks) override {
    frames.push_back(
        Frame{std::move(buffer), info, content_rect, std::move(callbacks)});
    if (!keep_frames)
      frames.back().callbacks.reset();
  }

  std::vector<Frame> frames;
  bool keep_frames = false;
};

class FrameCapturerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capturer_ = std::make_unique<FrameCapturer>(&source_);
  }

  test::TaskEnvironment environment_{
      test::TaskEnvironment::TimeSource::kMockTime};
  FakeSource source_;
  Recorder recorder_;
  std::unique_ptr<FrameCapturer> capturer_;
};

constexpr TimeDelta kPeriod = FrameCapturer::kDefaultMinCapturePeriod;

TEST_F(FrameCapturerTest, DamageMakesAtMostOneFrameAPeriod) {
  capturer_->Start(&recorder_);
  environment_.RunUntilIdle();
  ASSERT_EQ(recorder_.frames.size(), 1u) << "the first frame comes at once";

  // Three changes within the period make one frame, when the period is up.
  for (int i = 0; i < 3; ++i)
    capturer_->OnSourceDamaged();
  environment_.FastForwardBy(kPeriod - TimeDelta::FromMicroseconds(1));
  EXPECT_EQ(recorder_.frames.size(), 1u);
  environment_.FastForwardBy(TimeDelta::FromMicroseconds(1));
  ASSERT_EQ(recorder_.frames.size(), 2u);
  EXPECT_EQ(recorder_.frames[1].info.timestamp, kPeriod);

  // Nothing changed: nothing more.
  environment_.FastForwardBy(kPeriod * 4);
  EXPECT_EQ(recorder_.frames.size(), 2u);

  // Long after the last frame a change is sent at once.
  capturer_->OnSourceDamaged();
  environment_.RunUntilIdle();
  EXPECT_EQ(recorder_.frames.size(), 3u);

  // A shorter period lets frames come closer.
  capturer_->SetMinCapturePeriod(TimeDelta::FromMilliseconds(5));
  capturer_->OnSourceDamaged();
  environment_.FastForwardBy(TimeDelta::FromMilliseconds(5));
  EXPECT_EQ(recorder_.frames.size(), 4u);
}

TEST_F(FrameCapturerTest, RefreshSendsAFrameWithoutDamageAndStopEndsFrames) {
  capturer_->Start(&recorder_);
  environment_.FastForwardBy(kPeriod * 2);
  ASSERT_EQ(recorder_.frames.size(), 1u);
  capturer_->RequestRefreshFrame();
  environment_.RunUntilIdle();
  EXPECT_EQ(recorder_.frames.size(), 2u);

  capturer_->Stop();
  capturer_->OnSourceDamaged();
  capturer_->RequestRefreshFrame();
  environment_.FastForwardBy(kPeriod * 2);
  EXPECT_EQ(recorder_.frames.size(), 2u);

  // Nothing to capture (a page not yet committed, a hidden one): no frame.
  capturer_->Start(&recorder_);
  source_.can_capture = false;
  environment_.FastForwardBy(kPeriod * 2);
  EXPECT_EQ(recorder_.frames.size(), 2u);
}

TEST_F(FrameCapturerTest, FrameSizesFollowTheConstraints) {
  struct Case {
    const char* name;
    Size source;
    bool constrain;
    Size min, max;
    bool fixed_aspect_ratio;
    Size coded;
    Rect content;
  };
  // clang-format off
  const Case kCases[] = {
      {"unconstrained: the picture's size", {40, 30}, false, {}, {}, true, {40, 30}, {0, 0, 40, 30}},
      {"fixed to the picture's size", {40, 30}, true, {40, 30}, {40, 30}, true, {40, 30}, {0, 0, 40, 30}},
      {"a wider frame keeps the shape", {40, 30}, true, {80, 30}, {80, 30}, true, {80, 30}, {0, 0, 40, 30}},
      {"a smaller frame scales the picture down", {40, 30}, true, {20, 20}, {20, 20}, true, {20, 20}, {0, 0, 20, 15}},
      {"without a fixed shape the picture fills the frame", {40, 30}, true, {20, 20}, {20, 20}, false, {20, 20}, {0, 0, 20, 20}},
      {"a range takes the picture's size", {40, 30}, true, {10, 10}, {100, 100}, true, {40, 30}, {0, 0, 40, 30}},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    source_.size = c.source;
    FrameCapturer capturer(&source_);
    if (c.constrain)
      capturer.SetResolutionConstraints(c.min, c.max, c.fixed_aspect_ratio);
    Recorder recorder;
    capturer.Start(&recorder);
    environment_.RunUntilIdle();
    ASSERT_EQ(recorder.frames.size(), 1u);
    const Frame& frame = recorder.frames[0];
    EXPECT_EQ(frame.info.pixel_format, VideoPixelFormat::kArgb);
    EXPECT_EQ(frame.info.coded_size, c.coded);
    EXPECT_EQ(frame.content_rect, c.content);
    EXPECT_EQ(frame.info.visible_rect, c.content);
    EXPECT_EQ(frame.buffer.kind, CapturedFrameBuffer::Kind::kSharedMemory);
    EXPECT_EQ(frame.buffer.size,
              VideoFrameAllocationSize(VideoPixelFormat::kArgb, c.coded));
  }
}

TEST_F(FrameCapturerTest, TheSharedMemoryHoldsThePictureInTheContentRect) {
  capturer_->SetResolutionConstraints({80, 30}, {80, 30}, true);
  capturer_->Start(&recorder_);
  environment_.RunUntilIdle();
  ASSERT_EQ(recorder_.frames.size(), 1u);
  Frame& frame = recorder_.frames[0];
  std::unique_ptr<SharedFrameMapping> mapping =
      SharedFrameMapping::Map(frame.buffer.region, frame.buffer.size);
  ASSERT_TRUE(mapping);
  const size_t row_bytes = VideoFrameRowBytes(VideoPixelFormat::kArgb, 0, 80);
  ASSERT_EQ(row_bytes, 320u);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = mapping->bytes().data() + row_bytes * y + x * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 |
           p[0];
  };
  EXPECT_EQ(pixel(0, 0), source_.color);
  EXPECT_EQ(pixel(39, 29), source_.color);
  EXPECT_EQ(pixel(40, 0), 0u) << "outside the picture";

  // The mapping is read-only and no larger than the region allows.
  EXPECT_FALSE(
      SharedFrameMapping::Map(frame.buffer.region, frame.buffer.size + 1));
  EXPECT_FALSE(SharedFrameMapping::Map(ScopedFd(), 16));
}

TEST_F(FrameCapturerTest, FramesInFlightHoldBackTheNextUntilOneReturns) {
  recorder_.keep_frames = true;
  capturer_->Start(&recorder_);
  for (size_t i = 0; i < FrameCapturer::kMaxFramesInFlight + 2; ++i) {
    capturer_->OnSourceDamaged();
    environment_.FastForwardBy(kPeriod);
  }
  ASSERT_EQ(recorder_.frames.size(), FrameCapturer::kMaxFramesInFlight);
  EXPECT_EQ(capturer_->frames_in_flight(), FrameCapturer::kMaxFramesInFlight);
  // Giving one back lets the owed change through.
  recorder_.frames[0].callbacks.reset();
  environment_.RunUntilIdle();
  EXPECT_EQ(recorder_.frames.size(), FrameCapturer::kMaxFramesInFlight + 1);
  // A frame given back after its capturer went is harmless.
  capturer_.reset();
  EXPECT_EQ(source_.removed, 1);
  recorder_.frames.clear();
}

TEST_F(FrameCapturerTest, OnlyArgbIsMadeAndSizesPastTheLimitsAreNone) {
  EXPECT_TRUE(capturer_->SetFormat(VideoPixelFormat::kArgb));
  EXPECT_FALSE(capturer_->SetFormat(VideoPixelFormat::kUnknown));
  EXPECT_EQ(VideoFrameAllocationSize(VideoPixelFormat::kArgb, {3, 2}), 24u);
  EXPECT_EQ(VideoFrameAllocationSize(VideoPixelFormat::kUnknown, {3, 2}), 0u);
  EXPECT_EQ(VideoFrameAllocationSize(VideoPixelFormat::kArgb, {0, 2}), 0u);
  EXPECT_EQ(VideoFrameAllocationSize(VideoPixelFormat::kArgb, {65536, 1}), 0u);
  EXPECT_EQ(VideoFrameAllocationSize(VideoPixelFormat::kArgb, {65535, 65535}),
            0u);
  EXPECT_EQ(VideoFrameRowBytes(VideoPixelFormat::kArgb, 1, 10), 0u);

  // A view gone before its capturer: nothing more is sent, nothing breaks.
  capturer_->Start(&recorder_);
  capturer_->OnSourceDestroyed();
  environment_.RunUntilIdle();
  EXPECT_TRUE(recorder_.frames.empty());
}

}  // namespace
}  // namespace engine
