// Inner contents in real renderer processes: a page attached to a sub-frame
// of another page lives in its own renderer, the sub-frame's document sees
// its view size, and it goes with the sub-frame or the outer page; attaching
// to anything but a sub-frame, or into a page shown inside itself, leaves
// the page to its caller.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/test/browser_test_environment.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// What watchers hear of a contents: "load main", "console <text>", "gone".
class PageLog : public WebContentsWatcher {
 public:
  explicit PageLog(WebContents* contents) : contents_(contents) {
    // Only what happens from here on is logged, so a log has to be made before the step whose line
    // it waits for.
    contents_->AddWatcher(this);
  }
  ~PageLog() override {
    // Null once the contents is destroyed, so a log may outlive its page, as inner_log does in the
    // tests below.
    if (contents_)
      contents_->RemoveWatcher(this);
  }
  bool Has(const std::string& line) const {
    for (const std::string& l : lines_) {
      if (l == line)
        return true;
    }
    return false;
  }
  // Looks before it waits, so a line that came earlier counts at once. Lines are never used up: a
  // second wait for the same text returns without anything new, so the resize below has to use
  // another size. Each new line ends the loop and the whole list is searched again.
  [[nodiscard]] bool WaitFor(const std::string& line) {
    while (!Has(line)) {
      RunLoop loop;
      wake_ = loop.QuitClosure();
      bool woke = test::WaitFor(loop);
      // Cleared before the loop goes out of scope, so that Add does not run the quit closure of a
      // loop that is gone.
      wake_.Reset();
      if (!woke)
        return false;
    }
    return true;
  }

 private:
  void Add(std::string line) {
    lines_.push_back(std::move(line));
    if (wake_)
      wake_.Run();
  }
  void DidFinishLoad(RenderFrameHost* frame, const CanonicalUrl&) override {
    // The iframes of kTwoFrames are frames too; only a finished load of the main frame counts.
    if (frame == contents_->GetPrimaryMainFrame())
      Add("load main");
  }
  void OnConsoleMessage(RenderFrameHost*,
                        ConsoleMessageLevel,
                        const std::string& text,
                        int,
                        const std::string&) override {
    Add("console " + text);
  }
  void WebContentsDestroyed() override {
    contents_->RemoveWatcher(this);
    contents_ = nullptr;
    Add("gone");
  }

  WebContents* contents_;
  std::vector<std::string> lines_;
  RepeatingClosure wake_;
};

class WebContentsInnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ContentClientInitializer::SetBrowser(&content_, &client_);
    SetContentClient(&content_);
  }
  void TearDown() override { SetContentClient(nullptr); }

  std::unique_ptr<WebContents> LoadedContents(const std::string& url) {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    std::unique_ptr<WebContents> contents = WebContents::Create(params);
    // The log goes at the end of this function while the page lives on in the returned pointer.
    // The checks are EXPECT because ASSERT needs a function that returns void.
    PageLog log(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    EXPECT_TRUE(log.WaitFor("load main"));
    return contents;
  }

  // Looks the frame up anew on each call. The index is not checked, so it must be below the number
  // of iframes: 0 or 1 for kTwoFrames.
  static RenderFrameHostImpl* SubFrame(WebContents* contents, size_t index) {
    return contents->GetPrimaryFrameTree()->children()[index]
        ->current_frame_host();
  }

  // Logs the frame's window size as "console <width>x<height>".
  static void LogSize(RenderFrameHost* frame) {
    // Does not wait for the script; the size is heard of only through the console line, so the
    // result callback does nothing.
    frame->ExecuteScript(
        FrameScriptParams{0, "console.log(innerWidth + 'x' + innerHeight); 1"},
        BindOnce([](FrameScriptResult) {}));
  }

  test::BrowserTestEnvironment environment_;
  ContentBrowserClient client_;
  ContentClient content_;
};

constexpr char kTwoFrames[] =
    "data:text/html,<iframe></iframe><iframe></iframe>";

TEST_F(WebContentsInnerTest, InnerPageLivesInASubFrameAndGoesWithIt) {
  std::unique_ptr<WebContents> outer = LoadedContents(kTwoFrames);
  std::unique_ptr<WebContents> inner = LoadedContents("data:text/html,inner");
  WebContents* raw = inner.get();
  EXPECT_NE(raw->GetRenderProcessHost(), outer->GetRenderProcessHost());
  raw->GetRenderWidgetHostView()->SetSize(Size(300, 150));
  PageLog outer_log(outer.get());
  PageLog inner_log(raw);

  RenderFrameHostImpl* first = SubFrame(outer.get(), 0);
  ASSERT_TRUE(outer->AttachInnerWebContents(&inner, first));
  // A successful attach moves the page out of the caller's pointer into the outer contents; from
  // here raw is usable only until "gone".
  EXPECT_EQ(inner, nullptr);
  EXPECT_EQ(raw->GetOuterWebContents(), outer.get());
  EXPECT_EQ(raw->GetOuterFrame(), first);
  EXPECT_EQ(outer->GetInnerWebContents(), std::vector<WebContents*>{raw});
  LogSize(first);
  ASSERT_TRUE(outer_log.WaitFor("console 300x150"));
  // 200x100 cannot come from the geometry sent during the attach, so it shows that a later resize
  // reaches the sub-frame as well.
  raw->GetRenderWidgetHostView()->SetSize(Size(200, 100));
  LogSize(first);
  ASSERT_TRUE(outer_log.WaitFor("console 200x100"));

  // Removing the element takes the page with its frame.
  outer->ExecuteScript(
      FrameScriptParams{0, "document.querySelector('iframe').remove(); 1"},
      BindOnce([](FrameScriptResult) {}));
  ASSERT_TRUE(inner_log.WaitFor("gone"));
  EXPECT_TRUE(outer->GetInnerWebContents().empty());
  EXPECT_FALSE(outer->IsCrashed());
}

TEST_F(WebContentsInnerTest, InnerPageGoesWithItsOuterPage) {
  std::unique_ptr<WebContents> outer = LoadedContents(kTwoFrames);
  std::unique_ptr<WebContents> inner = LoadedContents("data:text/html,inner");
  PageLog inner_log(inner.get());
  ASSERT_TRUE(outer->AttachInnerWebContents(&inner, SubFrame(outer.get(), 1)));
  outer.reset();
  // Has and not WaitFor: destroying the outer page destroys the inner one before reset() returns,
  // so the line must be there already.
  EXPECT_TRUE(inner_log.Has("gone"));
}

TEST_F(WebContentsInnerTest, RefusedAttachmentsLeaveThePageToTheCaller) {
  std::unique_ptr<WebContents> outer = LoadedContents(kTwoFrames);
  std::unique_ptr<WebContents> middle = LoadedContents(kTwoFrames);
  WebContents* middle_raw = middle.get();
  ASSERT_TRUE(outer->AttachInnerWebContents(&middle, SubFrame(outer.get(), 0)));
  std::unique_ptr<WebContents> page = LoadedContents("data:text/html,page");
  std::unique_ptr<WebContents> empty;
  // [what, the outer page asked, the frame]
  struct Case {
    const char* what;
    WebContents* host;
    // Points to the caller's own pointer, so the loop can see whether a refused attach took the
    // page out of it.
    std::unique_ptr<WebContents>* inner;
    RenderFrameHost* frame;
  };
  // The first three have no fitting sub-frame: it is the main frame, it lies in outer's tree while
  // middle's is searched, or it is null. The empty pointer fails at the first check. The last is
  // caught by walking up from middle, whose outer contents is the very page to attach; accepting
  // it would make outer own itself through middle.
  const Case cases[] = {
      {"a main frame", outer.get(), &page, outer->GetPrimaryMainFrame()},
      {"another page's frame", middle_raw, &page, SubFrame(outer.get(), 1)},
      {"no frame", outer.get(), &page, nullptr},
      {"no page", outer.get(), &empty, SubFrame(outer.get(), 1)},
      {"into a page shown inside it", middle_raw, &outer,
       SubFrame(middle_raw, 0)},
  };
  for (const Case& c : cases) {
    WebContents* before = c.inner->get();
    EXPECT_FALSE(c.host->AttachInnerWebContents(c.inner, c.frame)) << c.what;
    EXPECT_EQ(c.inner->get(), before) << c.what;
  }
  EXPECT_EQ(page->GetOuterWebContents(), nullptr);
  EXPECT_EQ(outer->GetOuterWebContents(), nullptr);
  // A page is shown in one frame at a time: moving it means detaching it.
  std::unique_ptr<WebContents> taken = middle_raw->DetachFromOuterContents();
  // Detaching hands ownership back and clears the link to the outer page; with that link still
  // set, AttachInnerWebContents would refuse the page.
  EXPECT_EQ(taken.get(), middle_raw);
  EXPECT_TRUE(outer->GetInnerWebContents().empty());
  EXPECT_TRUE(outer->AttachInnerWebContents(&taken, SubFrame(outer.get(), 1)));
  EXPECT_EQ(middle_raw->GetOuterFrame(), SubFrame(outer.get(), 1));
}

}  // namespace
}  // namespace engine
