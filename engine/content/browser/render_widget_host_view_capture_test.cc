// A widget view's video capture with real renderers: the page's changes
// (its tree, its colour, the view's size) make frames of what it shows, and
// a renderer that forges a change report ends alone.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/run_loop.h"
#include "engine/content/browser/frame_capturer.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/child_process_test_environment.h"
#include "engine/process/termination_status.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;

std::string DataPage(const std::string& html) {
  std::string url = "data:text/html,";
  for (char c : html) {
    if (c == '#' || c == '%' || c == ' ')
      url += c == '#' ? "%23" : c == '%' ? "%25" : "%20";
    else
      url += c;
  }
  return url;
}

// Keeps each frame's size and first pixel; a run loop waits for a count.
class FrameRecorder : public FrameCapturerConsumer {
 public:
  struct Seen {
    Size coded_size;
    Rect content_rect;
    uint32_t first_pixel = 0;  // premultiplied ARGB
  };

  void OnFrameCaptured(
      CapturedFrameBuffer buffer,
      const VideoFrameInfo& info,
      const Rect& content_rect,
      std::unique_ptr<FrameCapturerCallbacks> callbacks) override {
    Seen seen{info.coded_size, content_rect, 0};
    if (auto mapping = SharedFrameMapping::Map(buffer.region, buffer.size)) {
      const uint8_t* p = mapping->bytes().data();
      seen.first_pixel = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 |
                         uint32_t(p[1]) << 8 | p[0];
    }
    frames.push_back(seen);
    if (loop_ && frames.size() >= wanted_)
      loop_->Quit();
  }

  // Waits until `count` frames came in all.
  bool WaitForFrames(size_t count) {
    if (frames.size() >= count)
      return true;
    RunLoop loop;
    loop_ = &loop;
    wanted_ = count;
    const bool done = test::WaitFor(loop);
    loop_ = nullptr;
    return done && frames.size() >= count;
  }

  std::vector<Seen> frames;

 private:
  RunLoop* loop_ = nullptr;
  size_t wanted_ = 0;
};

class ViewCaptureTest : public ::testing::Test {
 protected:
  void Load(WebContents* contents,
            WebContentsRecorder* recorder,
            const std::string& html) {
    recorder->Clear();
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(DataPage(html))));
    ASSERT_TRUE(recorder->WaitForLoadStop());
  }

  test::BrowserTestEnvironment environment_;
};

TEST_F(ViewCaptureTest, ThePagesChangesMakeFramesOfWhatItShows) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  view->SetSize(Size(20, 10));
  // Once told, the page changes its tree, then its colour.
  Load(contents.get(), &recorder,
       "<body style='background: red'>x<script>"
       "addEventListener('resize', () => {"
       "  if (innerWidth === 21) {"
       "    document.body.append('more'); console.log('tree');"
       "  } else if (innerWidth === 22) {"
       "    document.body.style.background = 'blue'; console.log('colour');"
       "  }"
       "});</script>");
  std::unique_ptr<FrameCapturer> capturer = view->CreateVideoCapturer();
  capturer->SetMinCapturePeriod(TimeDelta());
  FrameRecorder frames;
  capturer->Start(&frames);
  ASSERT_TRUE(frames.WaitForFrames(1));
  EXPECT_EQ(frames.frames[0].coded_size, Size(20, 10));
  EXPECT_EQ(frames.frames[0].first_pixel, 0xFFFF0000u);

  view->SetSize(Size(21, 10));
  ASSERT_TRUE(recorder.WaitForLine("console 1 tree"));
  // The resize and the page's own reports (resize, tree) each make a frame
  // when they come apart; at least the resize's and one after the tree.
  ASSERT_TRUE(frames.WaitForFrames(2));
  EXPECT_EQ(frames.frames.back().coded_size, Size(21, 10));

  const size_t before = frames.frames.size();
  view->SetSize(Size(22, 10));
  ASSERT_TRUE(recorder.WaitForLine("console 1 colour"));
  while (frames.frames.back().first_pixel != 0xFF0000FFu)
    ASSERT_TRUE(frames.WaitForFrames(frames.frames.size() + 1));
  EXPECT_GT(frames.frames.size(), before);
  EXPECT_EQ(frames.frames.back().coded_size, Size(22, 10));

  // A scale makes frames of physical pixels.
  ASSERT_TRUE(view->SetDeviceScaleFactor(2));
  while (frames.frames.back().coded_size != Size(44, 20))
    ASSERT_TRUE(frames.WaitForFrames(frames.frames.size() + 1));

  // The view going first leaves the capturer harmless.
  capturer->Stop();
  contents.reset();
  capturer->RequestRefreshFrame();
}

TEST_F(ViewCaptureTest, ForgedChangeReportsEndOnlyThatRenderer) {
  const std::string killed =
      std::to_string(int(TerminationStatus::kKilledByHost));
  for (const char* forgery :
       {"damage-of-no-navigation", "damage-of-another-navigation"}) {
    SCOPED_TRACE(forgery);
    std::unique_ptr<WebContents> forger =
        WebContents::Create(WebContents::CreateParams());
    WebContentsRecorder recorder(forger.get());
    ASSERT_TRUE(forger->LoadUrl(
        CanonicalUrl(DataPage("<p>forger") + "#forge-" + forgery)));
    ASSERT_TRUE(recorder.WaitForLine("gone "));
    EXPECT_TRUE(recorder.Has("gone " + killed));
  }
}

// A capture that does not stay hidden shows a hidden page to itself while it
// runs; one that stays hidden leaves it hidden. Either lets the view be
// copied.
TEST_F(ViewCaptureTest, CapturesOfAHiddenPage) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  RenderWidgetHostView* view = contents->GetRenderWidgetHostView();
  Load(contents.get(), &recorder,
       "<script>document.addEventListener('visibilitychange', () =>"
       "  console.log(document.visibilityState));</script>");
  view->Hide();
  ASSERT_TRUE(recorder.WaitForLine("console 1 hidden"));
  EXPECT_FALSE(view->CanCopySurfaceNow());

  {
    CaptureHandle quiet =
        contents->IncrementCapturerCount(Size(4, 4), true, false, true);
    EXPECT_EQ(contents->GetCapturerCount(), 1);
    EXPECT_EQ(contents->GetVisibleCapturerCount(), 0);
    EXPECT_TRUE(view->CanCopySurfaceNow());
    CaptureHandle shown =
        contents->IncrementCapturerCount(Size(4, 4), false, false, true);
    ASSERT_TRUE(recorder.WaitForLine("console 1 visible"));
    EXPECT_EQ(contents->GetVisibleCapturerCount(), 1);
    // Moving the handle keeps one capture.
    CaptureHandle moved = std::move(shown);
    EXPECT_EQ(contents->GetCapturerCount(), 2);
    recorder.Clear();
    moved.RunAndReset();
    ASSERT_TRUE(recorder.WaitForLine("console 1 hidden"));
    EXPECT_EQ(contents->GetCapturerCount(), 1);
  }
  EXPECT_EQ(contents->GetCapturerCount(), 0);
  EXPECT_FALSE(view->CanCopySurfaceNow());

  // A handle that outlives its contents does nothing.
  CaptureHandle late =
      contents->IncrementCapturerCount(Size(4, 4), true, false, true);
  contents.reset();
  late.RunAndReset();
}

}  // namespace
}  // namespace engine
