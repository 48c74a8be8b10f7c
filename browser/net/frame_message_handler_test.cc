// The frame message handler with real renderers: the five calls of a test
// page reach the process's target with their frame, answers go back to the
// page, a process without a target answers at once, and a handler goes with
// its frame's pipe and with its web contents. (The page tests' renderer
// children live in this test binary; their pages send through
// testRendererIpc.)
#include "browser/frame_message_handler.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "browser/web_contents_preferences.h"
#include "common/archive/archive_test_util.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_client.h"
#include "engine/content/test/browser_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Loads small file pages in real renderers and checks which of their calls arrive at a recording
// target, in what order and from which frame. The fixture installs the browser client and the
// target in process-wide slots and clears them afterwards. Pages report the answers they get
// through console lines, which the tests wait for, and the target's list of calls is then compared
// with what the page sent. The handler's live count shows when handlers are destroyed.
struct Call {
  std::string kind;
  bool internal = false;
  std::string channel;
  // Only compared, never dereferenced, because the frame may be gone by the time a test looks;
  // null when the call came without a live host.
  engine::RenderFrameHost* frame = nullptr;
  // Number of valid endpoints that came with a "ports" call; 0 for the other kinds.
  size_t ports = 0;
};

// Records every call; answers invocations and synchronous messages with
// the bytes they came with (the page reads its own value back).
class RecordingTarget : public FrameMessageTarget {
 public:
  std::vector<Call> calls;

  // Used as a wait condition: it is asked again until a call on the channel has been recorded.
  bool Has(const std::string& channel) const {
    for (const Call& call : calls)
      if (call.channel == channel)
        return true;
    return false;
  }

  void ReceiveMessage(engine::WebContents*,
                      bool internal,
                      const std::string& channel,
                      engine::StructuredCloneMessage,
                      engine::RenderFrameHost* frame) override {
    calls.push_back({"message", internal, channel, frame});
  }
  void ReceiveInvoke(engine::WebContents*,
                     bool internal,
                     const std::string& channel,
                     engine::StructuredCloneMessage message,
                     ReplyCallback reply,
                     engine::RenderFrameHost* frame) override {
    // Recorded before the reply runs, so the call is already in the list when the page sees its
    // answer.
    calls.push_back({"invoke", internal, channel, frame});
    std::move(reply).Run(std::move(message));
  }
  void ReceivePortsMessage(engine::WebContents*,
                           const std::string& channel,
                           PortMessageRecord message,
                           engine::RenderFrameHost* frame) override {
    // Counts only endpoints that are valid on arrival, so a port lost on the way would lower the
    // number the test compares.
    size_t valid = 0;
    for (const engine::ipc::ScopedEndpoint& end : message.ports)
      valid += end.is_valid();
    calls.push_back({"ports", false, channel, frame, valid});
  }
  void ReceiveSyncMessage(engine::WebContents*,
                          bool internal,
                          const std::string& channel,
                          engine::StructuredCloneMessage message,
                          ReplyCallback reply,
                          engine::RenderFrameHost* frame) override {
    // The page's script uses the return value directly, so it cannot go on until this reply has
    // run.
    calls.push_back({"sync", internal, channel, frame});
    std::move(reply).Run(std::move(message));
  }
  void ReceiveHostMessage(engine::WebContents*,
                          const std::string& channel,
                          engine::StructuredCloneMessage,
                          engine::RenderFrameHost* frame) override {
    // This call and the ports call have no internal flag, so false is recorded for them.
    calls.push_back({"host", false, channel, frame});
  }
};

class FrameMessageHandlerTest : public testing::Test {
 protected:
  FrameMessageHandlerTest() {
    // The client is put into content_ before content_ becomes the process's content client, so
    // nobody can find it without its browser side.
    engine::ContentClientInitializer::SetBrowser(&content_, &client_);
    engine::SetContentClient(&content_);
    FrameMessageHandler::SetTarget(&target_);
  }
  ~FrameMessageHandlerTest() override {
    // Both slots hold pointers to members of this fixture. They are cleared in the destructor's
    // body, which runs before the members are destroyed, so neither is left dangling.
    FrameMessageHandler::SetTarget(nullptr);
    engine::SetContentClient(nullptr);
  }

  // A file page running `script` after `body`.
  std::string Page(const std::string& name,
                   const std::string& script,
                   const std::string& body = "") {
    // The body comes before the script, so elements such as an iframe are already parsed when the
    // script runs. A second call with the same name replaces the file.
    test::WriteBytes(directory_.Child(name),
                     body + "<script>" + script + "</script>");
    return "file://" + directory_.Child(name);
  }

  // Declared first and therefore destroyed last, after the client, the target and the folder that
  // the pages were read from.
  engine::test::BrowserTestEnvironment environment_;
  EmbedderBrowserClient client_;
  engine::ContentClient content_;
  RecordingTarget target_;
  test::TempDir directory_;
};

TEST_F(FrameMessageHandlerTest, FiveCallsReachTheTargetAndAnswersTheirPage) {
  std::unique_ptr<engine::WebContents> contents =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  engine::test::WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(engine::CanonicalUrl(Page("five.html", R"(
    testRendererIpc('message', 'm', 1, true);
    testRendererIpc('host', 'h', 2);
    console.log('sync ' + JSON.stringify(testRendererIpc('sync', 's', {v: 3})));
    testRendererIpc('ports', 'p', 4);
    testRendererIpc('invoke', 'i', [5]).then(
        (value) => console.log('invoke ' + JSON.stringify(value)));
  )"))));
  // The invoke answer is the last thing the page logs, so once "invoke [5]" appears all five calls
  // have been made and answered. The text is the page's own [5] after its trip to the target and
  // back.
  ASSERT_TRUE(recorder.WaitUntil([&] {
    for (const std::string& text : recorder.ConsoleTexts())
      if (text == "invoke [5]")
        return true;
    return false;
  }));
  std::vector<std::string> texts = recorder.ConsoleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "sync {\"v\":3}"),
            texts.end());

  // One pipe: the calls come in the order the page made them.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"message", "m"}, {"host", "h"}, {"sync", "s"},
      {"ports", "p"},   {"invoke", "i"}};
  // ASSERT rather than EXPECT, because the loop and the check of calls[3] below index into the
  // list.
  ASSERT_EQ(target_.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Call& call = target_.calls[i];
    EXPECT_EQ(call.kind, expected[i].first);
    EXPECT_EQ(call.channel, expected[i].second);
    EXPECT_EQ(call.frame, contents->GetPrimaryMainFrame()) << call.kind;
    // Only the 'message' call passed true as its last argument; the others left it out and must
    // arrive as not internal.
    EXPECT_EQ(call.internal, call.kind == "message") << call.kind;
  }
  // Index 3 is the "ports" call, the fourth the page made. Its payload is 4, so the 3 here is the
  // number of endpoints and not the value sent.
  EXPECT_EQ(target_.calls[3].ports, 3u);
  EXPECT_EQ(FrameMessageHandler::live_count_for_testing(), 1);

  // Destroying the contents while the pipe is open takes the handler.
  contents.reset();
  // Checked without waiting: the handler must be gone by the time reset() returns.
  EXPECT_EQ(FrameMessageHandler::live_count_for_testing(), 0);
}

TEST_F(FrameMessageHandlerTest, WithoutTargetCallsWithAReplyAreAnsweredAtOnce) {
  // Undoes the fixture's registration for this test; target_ still exists but is no longer
  // reachable from the handler.
  FrameMessageHandler::SetTarget(nullptr);
  std::unique_ptr<engine::WebContents> contents =
      engine::WebContents::Create(engine::WebContents::CreateParams());
  engine::test::WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(engine::CanonicalUrl(Page("none.html", R"(
    testRendererIpc('message', 'dropped', 1);
    console.log('sync ' + testRendererIpc('sync', 's', 1));
    testRendererIpc('invoke', 'i', 1).then(
        (value) => console.log('invoke ' + value),
        (error) => console.log('invoke failed ' + error.message));
  )"))));
  // Matches any line that starts with "invoke", so a rejected promise ends the wait as well; the
  // check for "invoke undefined" below then tells the two outcomes apart.
  ASSERT_TRUE(recorder.WaitUntil([&] {
    for (const std::string& text : recorder.ConsoleTexts())
      if (text.rfind("invoke", 0) == 0)
        return true;
    return false;
  }));
  std::vector<std::string> texts = recorder.ConsoleTexts();
  // Had the synchronous call gone unanswered, the script would have stopped there and neither this
  // line nor the invoke line would appear.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "sync undefined"),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "invoke undefined"),
            texts.end());
  EXPECT_TRUE(target_.calls.empty());
}

TEST_F(FrameMessageHandlerTest, SubFramesTalkOnlyWhenTheirPageIntegratesThem) {
  for (bool integrated : {false, true}) {
    SCOPED_TRACE(integrated);
    // The target belongs to the fixture and outlives a round, so the first round's calls must not
    // count in the second.
    target_.calls.clear();
    std::unique_ptr<engine::WebContents> contents =
        engine::WebContents::Create(engine::WebContents::CreateParams());
    // The option is attached before the load, so it is in place when the sub-frame is created. The
    // first round runs with no preferences attached at all.
    if (integrated) {
      engine::GenericValue::Dict options;
      options.Set(page_options::kNodeInSubframes, true);
      WebContentsPreferences::Attach(
          contents.get(), std::make_unique<WebContentsPreferences>(options));
    }
    engine::test::WebContentsRecorder recorder(contents.get());
    // Written first because the parent's markup needs the child's URL.
    const std::string child =
        Page("child.html", "testRendererIpc('message', 'sub', 1);");
    // Once the sub-frame has loaded it is removed: its pipe closes.
    ASSERT_TRUE(contents->LoadUrl(engine::CanonicalUrl(Page("parent.html", R"(
      testRendererIpc('message', 'main', 1);
      addEventListener('load', () => {
        document.querySelector('iframe').remove();
        testRendererIpc('message', 'removed', 1);
      });
    )", "<iframe src=\"" + child + "\"></iframe>"))));
    // The page's load event waits for the iframe, so the child's script has run before "removed"
    // is sent. That makes a missing "sub" in the first round a refusal and not a call still on its
    // way.
    ASSERT_TRUE(recorder.WaitUntil([&] { return target_.Has("removed"); }));
    std::vector<std::string> channels;
    for (const Call& call : target_.calls)
      channels.push_back(call.channel);
    if (!integrated) {
      EXPECT_EQ(channels, (std::vector<std::string>{"main", "removed"}));
      // Contents of this round are destroyed at the end of the iteration; the frame and handler
      // checks below only make sense when the sub-frame's call was let through.
      continue;
    }
    ASSERT_EQ(channels, (std::vector<std::string>{"main", "sub", "removed"}));
    EXPECT_EQ(target_.calls[0].frame, contents->GetPrimaryMainFrame());
    // The sub-frame is named by its own host (gone by now: null).
    EXPECT_NE(target_.calls[1].frame, contents->GetPrimaryMainFrame());
    // The removed frame's handler went with its pipe.
    ASSERT_TRUE(recorder.WaitUntil(
        [] { return FrameMessageHandler::live_count_for_testing() == 1; }));
    contents.reset();
    // The main frame's handler was the one still counted above, and it goes with the contents.
    EXPECT_EQ(FrameMessageHandler::live_count_for_testing(), 0);
  }
}

}  // namespace
}  // namespace vornelle
