// The frames' suggestion popup hosts of the main process with a real
// renderer (this binary plays the renderers): one driver per live frame,
// kept across connections and gone with its frame; a list sent for a page
// in no window shows nothing; a forged list ends only its renderer.
#include "browser/autofill_driver.h"

#include <limits>
#include <memory>
#include <string>

#include "common/api/suggestion_popup_interface.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/ipc/remote.h"
#include "engine/process/termination_status.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Drives the popup host of a page's main frame from the test itself: MakeContents loads a page
// with a list input, Connect opens a pipe to that frame's driver, and the tests send ShowPopup
// over it as a renderer would. The results are read from the factory, from the render process host
// and from the lines a recorder keeps for each page. The fixture owns the recorders and the tests
// own the pages, so a recorder pointer stays usable after its page is gone.
class AutofillDriverTest : public ::testing::Test {
 protected:
  std::unique_ptr<engine::WebContents> MakeContents(
      engine::test::WebContentsRecorder** recorder) {
    engine::WebContents::CreateParams params;
    params.storage_partition = &partition_;
    auto contents = engine::WebContents::Create(params);
    // Attached before the load starts, so the wait below sees the load from its beginning.
    recorders_.push_back(
        std::make_unique<engine::test::WebContentsRecorder>(contents.get()));
    *recorder = recorders_.back().get();
    // EXPECT rather than ASSERT: a fatal assertion needs a function that returns void.
    EXPECT_TRUE(contents->LoadUrl(
        engine::CanonicalUrl("data:text/html,<input list=l>")));
    EXPECT_TRUE((*recorder)->WaitForLoadStop());
    return contents;
  }

  // A new connection to the main frame's driver.
  engine::ipc::Remote<SuggestionPopupHostInterface> Connect(
      engine::WebContents* contents) {
    auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    AutofillDriverFactory::BindDriver(contents->GetPrimaryMainFrame(),
                                      std::move(theirs));
    return engine::ipc::Remote<SuggestionPopupHostInterface>(
        engine::ipc::PendingRemote<SuggestionPopupHostInterface>(
            std::move(ours)));
  }

  // Members are destroyed in reverse order, so the environment outlives the partition and the
  // recorders.
  engine::test::BrowserTestEnvironment environment_;
  engine::StoragePartition partition_{engine::NativePath(), true};
  std::vector<std::unique_ptr<engine::test::WebContentsRecorder>> recorders_;
};

TEST_F(AutofillDriverTest, OneDriverPerLiveFrameAndNoPopupWithoutAWindow) {
  engine::test::WebContentsRecorder* recorder = nullptr;
  std::unique_ptr<engine::WebContents> contents = MakeContents(&recorder);
  auto first = Connect(contents.get());
  auto second = Connect(contents.get());
  AutofillDriverFactory* factory =
      AutofillDriverFactory::FromWebContents(contents.get());
  ASSERT_TRUE(factory);
  // Two connections to the same frame still count one driver.
  EXPECT_EQ(factory->driver_count_for_testing(), 1u);
  // No anchor finder: the page is in no window, and nothing shows.
  ShowSuggestionsParams params;
  params.width = 10;
  params.height = 10;
  params.values = {u"apple"};
  params.labels = {u""};
  second.Send<suggestion_popup::ShowPopup>(std::move(params));
  // The message has to be handled before the checks; read at once, a null popup would prove
  // nothing.
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(factory->ShowingPopup(), nullptr);
  // Tells a list that was accepted but not shown from a refused one, which would have ended the
  // renderer.
  EXPECT_TRUE(contents->GetRenderProcessHost()->IsAlive());
}

TEST_F(AutofillDriverTest, AForgedListEndsOnlyItsRenderer) {
  engine::test::WebContentsRecorder* honest_recorder = nullptr;
  std::unique_ptr<engine::WebContents> honest = MakeContents(&honest_recorder);
  const struct {
    const char* name;
    float width;
    // kMaxSuggestions + 1 is the smallest count over the limit.
    size_t values;
  } cases[] = {
      {"a negative size", -1, 1},
      {"too many values", 10, kMaxSuggestions + 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    engine::test::WebContentsRecorder* recorder = nullptr;
    std::unique_ptr<engine::WebContents> contents = MakeContents(&recorder);
    // Both pages may run in one process, and then the honest page goes down with the forger. This
    // is read before the list is sent, while both processes are still up.
    const bool shared =
        honest->GetRenderProcessHost() == contents->GetRenderProcessHost();
    auto host = Connect(contents.get());
    ShowSuggestionsParams params;
    params.width = test.width;
    params.values.assign(test.values, u"v");
    host.Send<suggestion_popup::ShowPopup>(std::move(params));
    ASSERT_TRUE(recorder->WaitForLine("gone "));
    // Any end of the renderer gives a "gone " line; the status number after it shows that the host
    // killed it and that it did not just crash.
    EXPECT_TRUE(recorder->Has(
        "gone " +
        std::to_string(int(engine::TerminationStatus::kKilledByHost))));
    if (!shared) {
      ASSERT_TRUE(honest->GetRenderProcessHost());
      EXPECT_TRUE(honest->GetRenderProcessHost()->IsAlive());
    }
  }
}

}  // namespace
}  // namespace vornelle
