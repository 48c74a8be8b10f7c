// Windows a guest page opens, with real renderers: a contents with a guest
// delegate has the delegate make the window's contents (beside the opener
// for a window with script access, apart for a noopener one), with what the
// delegate adds (its parent view, a hidden start); the window then reaches
// the embedder hooks as any other. A contents without a delegate makes its
// windows itself, and a delegate that answers no usable contents refuses
// the window.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/browser/guest_delegate.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::ElementsAre;

test::LoopbackRoute Html(std::string body) {
  return test::LoopbackRoute{
      .headers = {{"Content-Type", "text/html; charset=utf-8"}},
      .body = std::move(body)};
}

// Keeps the windows, each with a recorder; logs what the creation hooks saw.
class KeepingHooks : public WebContentsEmbedderHooks {
 public:
  std::vector<std::unique_ptr<WebContents>> windows;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders;
  std::vector<std::string> creation;

  ~KeepingHooks() override {
    recorders.clear();
    windows.clear();
  }

  void WebContentsCreated(WebContents* source,
                          WebContents* new_contents,
                          const NewWindowRequest& request) override {
    creation.push_back(new_contents ? "created" : "created without contents");
  }
  void AddNewContents(WebContents* source,
                      std::unique_ptr<WebContents> new_contents,
                      const NewWindowRequest& request) override {
    creation.push_back("add");
    new_contents->SetEmbedderHooks(this);
    recorders.push_back(
        std::make_unique<WebContentsRecorder>(new_contents.get()));
    windows.push_back(std::move(new_contents));
  }
};

// Makes the windows as a guest's embedder would: in `parent`'s view, with
// the view of a window beside its opener made at once.
class FakeGuestDelegate : public GuestDelegate {
 public:
  enum class Answer { kCreate, kNone, kPageApart, kBesideOpener };
  Answer answer = Answer::kCreate;
  bool hidden_start = false;
  WebContents* parent = nullptr;
  // The page whose main frame kBesideOpener makes every window beside.
  WebContents* guest = nullptr;
  // What the engine asked with.
  struct Call {
    bool with_opener = false;
    bool opener_suppressed = false;
  };
  std::vector<Call> calls;

  std::unique_ptr<WebContents> CreateNewGuestWindow(
      const WebContents::CreateParams& params) override {
    calls.push_back({params.opener != nullptr, params.opener_suppressed});
    if (answer == Answer::kNone)
      return nullptr;
    WebContents::CreateParams own = params;
    own.parent_view = parent->GetRenderWidgetHostView()->GetWeakPtr();
    own.initially_hidden = hidden_start;
    // Whatever was asked: a page of its own, or one beside the opener.
    if (answer == Answer::kPageApart)
      own.opener = nullptr;
    if (answer == Answer::kBesideOpener) {
      own.opener =
          static_cast<RenderFrameHostImpl*>(guest->GetPrimaryMainFrame());
    }
    std::unique_ptr<WebContents> contents = WebContents::Create(own);
    contents->CreateRenderWidgetHostView();
    return contents;
  }
};

class GuestWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddRoute(
        "/opener",
        Html("<title>Opener</title><script>"
             "addEventListener('message', (e) => console.log('opener got ' +"
             "                                               e.data));"
             "var win = open('/popup', 'child');"
             "console.log('with opener ' + (win ? 'window' : win));"
             "console.log('noopener ' + open('/popup', 'far', 'noopener'));"
             "</script>"));
    server_.AddRoute(
        "/popup",
        Html("<script>"
             "console.log('popup ' + document.visibilityState + ' opener=' +"
             "            !!opener);"
             "if (opener) opener.postMessage('hello', '*');"
             "</script>"));
    ASSERT_TRUE(server_.Start());
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    embedder_ = WebContents::Create(params);
    delegate_.parent = embedder_.get();
    guest_ = WebContents::Create(params);
    delegate_.guest = guest_.get();
    guest_->SetEmbedderHooks(&hooks_);
    recorder_ = std::make_unique<WebContentsRecorder>(guest_.get());
  }

  // Loads the opener page in the guest; waits for both of its windows.
  [[nodiscard]] bool OpenBoth() {
    return guest_->LoadUrl(CanonicalUrl(server_.UrlFor("/opener"))) &&
           recorder_->WaitForLine("console 1 noopener") &&
           recorder_->WaitForLoadStop();
  }

  test::BrowserTestEnvironment environment_;
  test::LoopbackServer server_;
  KeepingHooks hooks_;
  FakeGuestDelegate delegate_;
  std::unique_ptr<WebContents> embedder_;
  std::unique_ptr<WebContents> guest_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// Both windows are the delegate's, in its parent view; the one with script
// access shares the guest's renderer and posts to it, the noopener one runs
// apart. A hidden start reaches the window's page.
TEST_F(GuestWindowsTest, TheDelegateMakesTheWindowsOfAGuest) {
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    delegate_.hidden_start = hidden;
    delegate_.calls.clear();
    hooks_.windows.clear();
    hooks_.recorders.clear();
    recorder_->Clear();
    guest_->SetGuestDelegate(&delegate_);
    ASSERT_TRUE(OpenBoth());
    ASSERT_TRUE(recorder_->WaitForLine("console 1 opener got"));
    EXPECT_THAT(
        recorder_->ConsoleTexts(),
        ElementsAre("with opener window", "noopener null", "opener got hello"));
    ASSERT_EQ(delegate_.calls.size(), 2u);
    EXPECT_TRUE(delegate_.calls[0].with_opener);
    EXPECT_FALSE(delegate_.calls[0].opener_suppressed);
    EXPECT_FALSE(delegate_.calls[1].with_opener);
    EXPECT_TRUE(delegate_.calls[1].opener_suppressed);
    ASSERT_EQ(hooks_.windows.size(), 2u);
    const std::string state = hidden ? "hidden" : "visible";
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      WebContents* window = hooks_.windows[i].get();
      EXPECT_EQ(window->GetParentView(), embedder_->GetRenderWidgetHostView());
      ASSERT_NE(window->GetRenderWidgetHostView(), nullptr);
      EXPECT_EQ(window->GetRenderWidgetHostView()->IsShowing(), !hidden);
      ASSERT_TRUE(hooks_.recorders[i]->WaitForLine("load "));
      EXPECT_THAT(hooks_.recorders[i]->ConsoleTexts(),
                  ElementsAre("popup " + state +
                              (i == 0 ? " opener=true" : " opener=false")));
    }
    EXPECT_EQ(hooks_.windows[0]->GetRenderProcessHost(),
              guest_->GetRenderProcessHost());
    EXPECT_NE(hooks_.windows[1]->GetRenderProcessHost(),
              guest_->GetRenderProcessHost());
    EXPECT_EQ(hooks_.windows[0]->GetOpener(), guest_->GetPrimaryMainFrame());
  }
  // The parent view may go first.
  embedder_.reset();
  EXPECT_EQ(hooks_.windows[0]->GetParentView(), nullptr);
}

// Without a delegate the engine makes the windows itself: no parent view,
// and a window beside its opener has no view of its own.
TEST_F(GuestWindowsTest, AContentsWithoutADelegateMakesItsOwnWindows) {
  embedder_->SetGuestDelegate(&delegate_);  // not the opener's
  ASSERT_TRUE(OpenBoth());
  ASSERT_TRUE(recorder_->WaitForLine("console 1 opener got"));
  EXPECT_TRUE(delegate_.calls.empty());
  ASSERT_EQ(hooks_.windows.size(), 2u);
  EXPECT_EQ(hooks_.windows[0]->GetParentView(), nullptr);
  EXPECT_EQ(hooks_.windows[1]->GetParentView(), nullptr);
  EXPECT_EQ(hooks_.windows[0]->GetRenderWidgetHostView(), nullptr);
  EXPECT_EQ(hooks_.windows[0]->GetRenderProcessHost(),
            guest_->GetRenderProcessHost());
  embedder_->SetGuestDelegate(nullptr);
}

// A delegate that makes nothing, a page of its own where the opener's
// renderer was to make it, or a page beside the opener for a noopener
// window, refuses that window: the embedder hears it made without contents
// (and the opener's open() returns null).
TEST_F(GuestWindowsTest, ADelegateWithoutAUsableContentsRefusesTheWindow) {
  const struct {
    FakeGuestDelegate::Answer answer;
    const char* with_opener;
    const char* with_opener_creation;
    const char* noopener_creation;
  } kCases[] = {
      {FakeGuestDelegate::Answer::kNone, "with opener null",
       "created without contents", "created without contents"},
      {FakeGuestDelegate::Answer::kPageApart, "with opener null",
       "created without contents", "created"},
      {FakeGuestDelegate::Answer::kBesideOpener, "with opener window",
       "created", "created without contents"},
  };
  guest_->SetGuestDelegate(&delegate_);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.with_opener);
    delegate_.answer = c.answer;
    hooks_.creation.clear();
    hooks_.windows.clear();
    hooks_.recorders.clear();
    recorder_->Clear();
    ASSERT_TRUE(OpenBoth());
    EXPECT_THAT(recorder_->ConsoleTexts(),
                ElementsAre(c.with_opener, "noopener null"));
    std::vector<std::string> created;
    for (const std::string& step : hooks_.creation) {
      if (step != "add")
        created.push_back(step);
    }
    EXPECT_THAT(created,
                ElementsAre(c.with_opener_creation, c.noopener_creation));
  }
}

}  // namespace
}  // namespace engine
