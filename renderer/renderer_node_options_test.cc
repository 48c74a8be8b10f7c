// The options a Node page's environment runs with, in real renderers with
// Node: add-ons that are not context aware are refused with Node's error
// (context-aware ones load), and an unhandled rejection is the page's: the
// console shows it, Node's process hears nothing of it and nothing ends.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "common/archive/archive_test_util.h"
#include "common/renderer_preference_switches.h"
#include "engine/base/command_line.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_client.h"
#include "engine/content/test/browser_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Gives renderers Node and the preload.
class NodePageBrowserClient : public EmbedderBrowserClient {
 public:
  void AppendExtraCommandLineSwitches(engine::ProcessCommandLine* command_line,
                                      int child_process_id) override {
    EmbedderBrowserClient::AppendExtraCommandLineSwitches(command_line,
                                                          child_process_id);
    // The switch carries no value, so its presence alone is the signal.
    command_line->AppendSwitchNative(kNodeIntegrationSwitch, "");
    command_line->AppendSwitchNative(kPreloadScriptsSwitch, preload_);
  }
  // Path of the preload file, not its source. It is read whenever switches are appended, so it has
  // to be set before a renderer is launched for the page.
  std::string preload_;
};

class RendererNodeOptionsTest : public ::testing::Test {
 protected:
  // Registers raw pointers to two members, so both must outlive their registration.
  RendererNodeOptionsTest() {
    engine::ContentClientInitializer::SetBrowser(&content_, &client_);
    engine::SetContentClient(&content_);
  }
  // The destructor body runs before the members are destroyed, so the global pointer is cleared
  // while `content_` still exists.
  ~RendererNodeOptionsTest() override { engine::SetContentClient(nullptr); }

  // Loads a Node page with `preload` and `page`; the console texts once one
  // is `last`.
  std::vector<std::string> LoadAndCollect(const std::string& preload,
                                          const std::string& page,
                                          const std::string& last) {
    // The path and both files are in place before the contents are created and loaded, so the
    // renderer finds them when it starts.
    client_.preload_ = directory_.Child("preload.js");
    test::WriteBytes(client_.preload_, preload);
    test::WriteBytes(directory_.Child("page.html"), page);
    contents_ =
        engine::WebContents::Create(engine::WebContents::CreateParams());
    // Attached before LoadUrl so that console messages from the very start of the load, such as
    // the preload's, are recorded.
    recorder_ =
        std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(
        engine::CanonicalUrl("file://" + directory_.Child("page.html"))));
    // Matches a whole message, not a part of one. A failed wait is reported with the texts so far,
    // and the function still returns them to the caller.
    EXPECT_TRUE(recorder_->WaitUntil([&] {
      std::vector<std::string> texts = recorder_->ConsoleTexts();
      return std::find(texts.begin(), texts.end(), last) != texts.end();
    })) << ::testing::PrintToString(recorder_->ConsoleTexts());
    return recorder_->ConsoleTexts();
  }

  engine::test::BrowserTestEnvironment environment_;
  NodePageBrowserClient client_;
  engine::ContentClient content_;
  test::TempDir directory_;
  // `recorder_` is built on the raw pointer held here; declared after it, it is destroyed first.
  std::unique_ptr<engine::WebContents> contents_;
  std::unique_ptr<engine::test::WebContentsRecorder> recorder_;
};

TEST_F(RendererNodeOptionsTest, AddOnsThatAreNotContextAwareAreRefused) {
  const std::string preload = std::string("const dir = '") +
                              VORNELLE_TEST_ADDON_DIR + "';\n" + R"(
for (const name of ['context_aware_addon', 'plain_addon']) {
  try {
    console.log(name + ' answers ' + require(dir + '/' + name).answer());
  } catch (error) {
    console.log(name + ' refused ' + error.code + ': ' + error.message);
  }
}
console.log('done');
)";
  // The catch keeps a refused add-on from stopping the loop, so "done" is logged last in either
  // case.
  std::vector<std::string> texts = LoadAndCollect(preload, "<p>page", "done");
  // One line per add-on plus "done" makes three. This is an ASSERT because the indexing below
  // needs the entries to exist.
  ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "context_aware_addon answers 42");
  EXPECT_EQ(texts[1],
            "plain_addon refused ERR_NON_CONTEXT_AWARE_DISABLED: Loading non "
            "context-aware native addons has been disabled");
}

TEST_F(RendererNodeOptionsTest, AnUnhandledRejectionIsThePagesAndEndsNothing) {
  constexpr char kPreload[] = R"(
process.on('unhandledRejection', () => console.log('process event'));
)";
  // The timeout callback runs in a later task than the rejection, so its message shows that the
  // page outlived it. It prints "undefined" only while nothing has set an exit code.
  constexpr char kPage[] = R"(<script>
Promise.reject(new Error('nobody'));
setTimeout(() => console.log('still running ' + process.exitCode), 0);
</script>)";
  std::vector<std::string> texts =
      LoadAndCollect(kPreload, kPage, "still running undefined");
  EXPECT_THAT(texts, Contains("Uncaught (in promise) Error: nobody"));
  // Means something only because the wait lasted until the timer's message, which gave the
  // listener its chance to log.
  EXPECT_THAT(texts, Not(Contains("process event")));
}

}  // namespace
}  // namespace vornelle
