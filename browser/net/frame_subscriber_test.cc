// The frame subscriber on a real page: it attaches to the page's widget and
// hands over frames of the view's size; frames it cannot use (not in shared
// memory, a buffer short of its description, content outside the frame, the
// old size after a resize) are dropped, and a resize brings a frame of the
// new size. (In this folder's test binary, which plays the page's
// renderers.)
#include "browser/frame_subscriber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/child_process_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

struct Delivered {
  engine::Size image_size;
  engine::Rect rect;
  uint32_t first_pixel = 0;
};

// A shared-memory frame `bytes` long, every pixel opaque 0x302010 (B, G, R,
// A in memory).
engine::CapturedFrameBuffer MakeBuffer(size_t bytes) {
  engine::CapturedFrameBuffer buffer;
  buffer.region = engine::ScopedFd(memfd_create("test-frame", MFD_CLOEXEC));
  EXPECT_EQ(ftruncate(buffer.region.get(), off_t(bytes)), 0);
  void* data =
      mmap(nullptr, bytes, PROT_WRITE, MAP_SHARED, buffer.region.get(), 0);
  EXPECT_NE(data, MAP_FAILED);
  uint8_t* pixels = static_cast<uint8_t*>(data);
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    pixels[i] = 0x10;
    pixels[i + 1] = 0x20;
    pixels[i + 2] = 0x30;
    pixels[i + 3] = 0xFF;
  }
  munmap(data, bytes);
  buffer.size = bytes;
  return buffer;
}

engine::VideoFrameInfo InfoOf(const engine::Size& coded) {
  engine::VideoFrameInfo info;
  info.pixel_format = engine::VideoPixelFormat::kArgb;
  info.coded_size = coded;
  info.visible_rect = engine::Rect(coded);
  return info;
}

class FrameSubscriberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    contents_ =
        engine::WebContents::Create(engine::WebContents::CreateParams());
    view_ = contents_->GetRenderWidgetHostView();
    ASSERT_TRUE(view_);
    view_->SetSize(engine::Size(30, 20));
    engine::test::WebContentsRecorder recorder(contents_.get());
    ASSERT_TRUE(contents_->LoadUrl(engine::CanonicalUrl(
        "data:text/html,<body style='background: rgb(0,0,255)'>x")));
    ASSERT_TRUE(recorder.WaitForLoadStop());
  }

  void Subscribe(bool only_dirty) {
    subscriber_ = std::make_unique<FrameSubscriber>(
        contents_.get(),
        engine::BindRepeating(
            [](FrameSubscriberTest* test, const engine::EngineImage& image,
               const engine::Rect& rect) {
              engine::Bitmap bitmap = image.AsBitmap();
              test->delivered_.push_back(
                  Delivered{engine::Size(bitmap.width(), bitmap.height()), rect,
                            bitmap.IsNull() ? 0 : bitmap.GetColor(0, 0)});
              if (test->loop_ && test->delivered_.size() >= test->wanted_)
                test->loop_->Quit();
            },
            this),
        only_dirty);
  }

  // Waits until `count` frames were delivered in all.
  bool WaitForDelivered(size_t count) {
    if (delivered_.size() >= count)
      return true;
    engine::RunLoop loop;
    loop_ = &loop;
    wanted_ = count;
    const bool done = engine::test::WaitFor(loop);
    loop_ = nullptr;
    return done && delivered_.size() >= count;
  }

  engine::test::BrowserTestEnvironment environment_;
  std::unique_ptr<engine::WebContents> contents_;
  engine::RenderWidgetHostView* view_ = nullptr;
  std::unique_ptr<FrameSubscriber> subscriber_;
  std::vector<Delivered> delivered_;
  engine::RunLoop* loop_ = nullptr;
  size_t wanted_ = 0;
};

TEST_F(FrameSubscriberTest, DeliversTheViewAndDropsFramesItCannotUse) {
  for (bool only_dirty : {false, true}) {
    SCOPED_TRACE(only_dirty ? "only dirty" : "whole frame");
    delivered_.clear();
    Subscribe(only_dirty);
    EXPECT_TRUE(subscriber_->is_capturing());
    ASSERT_TRUE(WaitForDelivered(1));
    EXPECT_EQ(delivered_[0].image_size, engine::Size(30, 20));
    EXPECT_EQ(delivered_[0].rect, engine::Rect(0, 0, 30, 20));
    EXPECT_EQ(delivered_[0].first_pixel, 0xFF0000FFu);
  }

  const engine::Size size(30, 20);
  const size_t bytes =
      engine::VideoFrameAllocationSize(engine::VideoPixelFormat::kArgb, size);
  struct Case {
    const char* name;
    engine::CapturedFrameBuffer::Kind kind;
    size_t buffer_bytes;
    engine::Size coded;
    engine::Rect content;
    bool delivered;
  };
  // clang-format off
  const Case kCases[] = {
      {"a usable frame", engine::CapturedFrameBuffer::Kind::kSharedMemory, bytes, size, engine::Rect(size), true},
      {"not in shared memory", engine::CapturedFrameBuffer::Kind::kTexture, bytes, size, engine::Rect(size), false},
      {"a buffer short of its description", engine::CapturedFrameBuffer::Kind::kSharedMemory, bytes - 4, size, engine::Rect(size), false},
      {"content outside the frame", engine::CapturedFrameBuffer::Kind::kSharedMemory, bytes, size, engine::Rect(1, 0, 30, 20), false},
      {"a frame smaller than its content", engine::CapturedFrameBuffer::Kind::kSharedMemory, 4 * 10 * 10, {10, 10}, engine::Rect(size), false},
      {"content of another size", engine::CapturedFrameBuffer::Kind::kSharedMemory, bytes, size, engine::Rect(0, 0, 29, 20), false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t before = delivered_.size();
    engine::CapturedFrameBuffer buffer = MakeBuffer(c.buffer_bytes);
    buffer.kind = c.kind;
    subscriber_->OnFrameCaptured(std::move(buffer), InfoOf(c.coded), c.content,
                                 nullptr);
    EXPECT_EQ(delivered_.size(), before + (c.delivered ? 1 : 0));
    if (c.delivered) {
      EXPECT_EQ(delivered_.back().image_size, size);
      EXPECT_EQ(delivered_.back().first_pixel, 0xFF302010u);
    }
  }
}

TEST_F(FrameSubscriberTest, AResizeDropsTheOldSizeAndBringsTheNew) {
  Subscribe(false);
  ASSERT_TRUE(WaitForDelivered(1));
  view_->SetSize(engine::Size(40, 25));
  // A frame of the old size now is dropped.
  const size_t before = delivered_.size();
  const engine::Size old_size(30, 20);
  subscriber_->OnFrameCaptured(MakeBuffer(engine::VideoFrameAllocationSize(
                                   engine::VideoPixelFormat::kArgb, old_size)),
                               InfoOf(old_size), engine::Rect(old_size),
                               nullptr);
  EXPECT_EQ(delivered_.size(), before);
  // Every frame delivered from here on is of the new size.
  ASSERT_TRUE(WaitForDelivered(before + 1));
  for (size_t i = before; i < delivered_.size(); ++i)
    EXPECT_EQ(delivered_[i].image_size, engine::Size(40, 25));

  // The view's scale counts: frames are of physical pixels.
  ASSERT_TRUE(view_->SetDeviceScaleFactor(2));
  const size_t scaled = delivered_.size();
  ASSERT_TRUE(WaitForDelivered(scaled + 1));
  EXPECT_EQ(delivered_.back().image_size, engine::Size(80, 50));

  // The page going first leaves the subscriber without a capturer.
  contents_.reset();
  EXPECT_FALSE(subscriber_->is_capturing());
  subscriber_.reset();
}

}  // namespace
}  // namespace vornelle
