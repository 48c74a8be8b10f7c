// Tests of the page-save handler's promise when the engine cannot start a
// save: it is rejected, never left pending, and the handler stops
// observing the download manager. (Saves that start are followed to their
// end in test/apps/save_page.)
#include "browser/save_page_handler.h"

#include <memory>
#include <optional>
#include <string>

#include "common/test/node_test_environment.h"
#include "engine/base/named_threads.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/web_contents.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class SavePageHandlerTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    if (!engine::GetTaskRunnerForRole(engine::ThreadRole::kUI)) {
      ui_role_.emplace(engine::ThreadRole::kUI,
                       task_environment_.GetMainThreadTaskRunner());
    }
  }
  void TearDown() override {
    ui_role_.reset();
    test::NodeTest::TearDown();
  }

  // Starts a save of `contents` through `downloads` and returns the
  // promise's outcome once the posted tasks ran: "resolved",
  // "rejected:<message>" or "pending".
  std::string SaveAndSettle(engine::WebContents* contents,
                            engine::DownloadManager* downloads) {
    v8::HandleScope scope(isolate());
    ScriptPromiseBase promise(isolate());
    node_env().SetGlobal("promise", promise.GetHandle());
    Run("globalThis.outcome = 'pending';"
        "promise.then(() => { outcome = 'resolved'; },"
        "             (e) => { outcome = 'rejected:' + e.message; });");
    auto* handler = new SavePageHandler(contents, std::move(promise));
    EXPECT_FALSE(handler->Handle(engine::NativePath("/tmp/page.html"),
                                 engine::SavePageType::kHtmlOnly, downloads));
    task_environment_.RunUntilIdle();
    Run("undefined");
    return RunToString("outcome");
  }

  engine::test::TaskEnvironment task_environment_;
  std::optional<engine::ScopedThreadRole> ui_role_;
};

TEST_F(SavePageHandlerTest, ASaveThatCannotStartRejects) {
  const std::string refused = std::string("rejected:") + kSavePageRefusedError;
  // No contents, no manager, a contents without a page.
  EXPECT_EQ(SaveAndSettle(nullptr, nullptr), refused);
  auto manager = std::make_unique<engine::DownloadManager>(nullptr);
  EXPECT_EQ(SaveAndSettle(nullptr, manager.get()), refused);
  engine::WebContents empty;
  EXPECT_EQ(SaveAndSettle(&empty, nullptr), refused);
  EXPECT_EQ(SaveAndSettle(&empty, manager.get()), refused);
  EXPECT_TRUE(manager->GetAllDownloads().empty());
  // The handlers are gone and observe nothing: the manager's end tells
  // nobody.
  manager.reset();
}

TEST(SavePageHandlerPathsTest, ResourcesDirectoryIsNamedAfterTheFile) {
  struct Case {
    const char* path;
    const char* dir;
  };
  const Case kCases[] = {
      {"/tmp/page.html", "/tmp/page_files"},
      {"/tmp/page", "/tmp/page_files"},
      {"/tmp/archive.tar.gz", "/tmp/archive.tar_files"},
      {"//net/share/p.htm", "//net/share/p_files"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(
        SavePageHandler::ResourcesDirFor(engine::NativePath(c.path)).value(),
        c.dir)
        << c.path;
  }
}

}  // namespace
}  // namespace vornelle
