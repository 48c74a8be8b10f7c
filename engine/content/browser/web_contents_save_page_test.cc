// Saving pages in real renderers against a loopback server: the download
// item a save makes and how it ends when the save completes, when its page,
// its manager or its item goes first, and when the page has nothing to save.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

constexpr TimeDelta kDeadline = TimeDelta::FromSeconds(30);

// Records what a manager and its items tell, and ends a wait when an item
// is done.
class DownloadRecorder : public DownloadManager::Observer,
                         public DownloadItem::Observer {
 public:
  explicit DownloadRecorder(DownloadManager* manager) : manager_(manager) {
    manager_->AddObserver(this);
  }
  ~DownloadRecorder() override {
    if (manager_)
      manager_->RemoveObserver(this);
    for (DownloadItem* item : items_)
      item->RemoveObserver(this);
  }

  void OnDownloadCreated(DownloadManager* manager,
                         DownloadItem* item) override {
    log.push_back("created");
    items_.push_back(item);
    item->AddObserver(this);
  }
  void ManagerGoingDown(DownloadManager* manager) override {
    log.push_back("manager going down");
  }
  void OnDownloadUpdated(DownloadItem* item) override {
    if (!item->IsDone())
      return;
    log.push_back("done " + std::to_string(static_cast<int>(item->GetState())) +
                  " " +
                  std::to_string(static_cast<int>(item->GetLastReason())));
    if (quit_)
      quit_.Run();
  }
  void OnDownloadDestroyed(DownloadItem* item) override {
    log.push_back("destroyed");
    std::erase(items_, item);
  }
  void ForgetManager() { manager_ = nullptr; }

  // Waits until `count` items were done.
  bool WaitForDone(size_t count) {
    while (DoneCount() < count) {
      RunLoop loop;
      quit_ = loop.QuitClosure();
      if (!test::RunLoopUntilQuitOrDeadline(loop, kDeadline))
        return false;
    }
    return true;
  }

  std::vector<std::string> log;

 private:
  size_t DoneCount() const {
    return std::count_if(log.begin(), log.end(), [](const std::string& line) {
      return line.starts_with("done");
    });
  }

  DownloadManager* manager_;
  std::vector<DownloadItem*> items_;
  RepeatingClosure quit_;
};

class WebContentsSavePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddRoute(
        "/page",
        test::BodyRoute("text/html",
                        "<img src=/a.png><img src=/moved.png><p>saved"));
    server_.AddRoute("/a.png", test::BodyRoute("image/png", "png bytes"));
    server_.AddRoute("/moved.png", test::RedirectRoute("/a.png"));
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(
        CreateTemporaryDirInDir(NativePath("/tmp"), "save-page-", &folder_));
  }
  void TearDown() override { DeletePathRecursively(folder_); }

  // A contents showing the loaded page.
  std::unique_ptr<WebContents> OpenPage() {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    std::unique_ptr<WebContents> contents = WebContents::Create(params);
    test::WebContentsRecorder recorder(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(server_.UrlFor("/page"))));
    EXPECT_TRUE(recorder.WaitForLoadStop());
    return contents;
  }

  bool Save(WebContents* contents,
            DownloadManager* manager,
            const std::string& name) {
    return contents->SavePage(folder_.Append(name),
                              folder_.Append(name + "_files"),
                              SavePageType::kHtmlComplete, manager);
  }

  test::BrowserTestEnvironment environment_;
  test::LoopbackServer server_;
  NativePath folder_;
};

TEST_F(WebContentsSavePageTest, AnItemFollowsTheSaveToItsEnd) {
  std::unique_ptr<WebContents> contents = OpenPage();
  DownloadManager manager(nullptr);
  DownloadRecorder recorder(&manager);
  ASSERT_TRUE(Save(contents.get(), &manager, "page.html"));
  // The item is there before SavePage returns.
  EXPECT_THAT(recorder.log, ElementsAre("created"));
  ASSERT_EQ(manager.GetAllDownloads().size(), 1u);
  EXPECT_EQ(manager.GetAllDownloads()[0]->GetTargetFilePath(),
            folder_.Append("page.html"));
  ASSERT_TRUE(recorder.WaitForDone(1));
  EXPECT_THAT(recorder.log, ElementsAre("created", "done 1 0"));
  std::string png;
  EXPECT_TRUE(ReadFileToString(
      folder_.Append("page.html_files").Append("a.png"), &png));
  EXPECT_EQ(png, "png bytes");
  // A redirected resource is saved under the name it was linked by.
  EXPECT_TRUE(ReadFileToString(
      folder_.Append("page.html_files").Append("moved.png"), &png));
  EXPECT_EQ(png, "png bytes");
  std::string html;
  EXPECT_TRUE(ReadFileToString(folder_.Append("page.html"), &html));
  EXPECT_NE(html.find("<img src=\"page.html_files/a.png\">"
                      "<img src=\"page.html_files/moved.png\">"),
            std::string::npos)
      << html;

  // A contents without a page has nothing to save: no item.
  WebContents empty;
  EXPECT_FALSE(Save(&empty, &manager, "empty.html"));
  EXPECT_EQ(manager.GetAllDownloads().size(), 1u);
}

// However the save loses its page, manager or item, its item (while there)
// ends in a final state, and nothing is written for it.
TEST_F(WebContentsSavePageTest, ASaveThatLosesWhatItNeedsEndsItsItem) {
  std::unique_ptr<WebContents> contents = OpenPage();
  auto manager = std::make_unique<DownloadManager>(nullptr);
  DownloadRecorder recorder(manager.get());

  // The page goes: interrupted, the page gone.
  std::unique_ptr<WebContents> doomed = OpenPage();
  ASSERT_TRUE(Save(doomed.get(), manager.get(), "page-gone.html"));
  doomed.reset();
  EXPECT_EQ(recorder.log.back(), "done 3 3");

  // The manager shuts down: cancelled.
  ASSERT_TRUE(Save(contents.get(), manager.get(), "shut-down.html"));
  manager->Shutdown();
  EXPECT_THAT(recorder.log, ElementsAre("created", "done 3 3", "created",
                                        "done 2 0", "manager going down"));
  EXPECT_FALSE(Save(contents.get(), manager.get(), "after.html"));

  // The manager and its items go while a save runs on a second manager.
  auto second = std::make_unique<DownloadManager>(nullptr);
  ASSERT_TRUE(Save(contents.get(), second.get(), "item-gone.html"));
  second.reset();

  // A later save completes after the earlier ones had their answers.
  DownloadManager third(nullptr);
  DownloadRecorder third_recorder(&third);
  ASSERT_TRUE(Save(contents.get(), &third, "last.html"));
  ASSERT_TRUE(third_recorder.WaitForDone(1));
  EXPECT_THAT(third_recorder.log, ElementsAre("created", "done 1 0"));
  for (const char* name :
       {"page-gone.html", "shut-down.html", "after.html", "item-gone.html"}) {
    EXPECT_FALSE(PathExists(folder_.Append(name))) << name;
  }
  EXPECT_TRUE(PathExists(folder_.Append("last.html")));
  recorder.ForgetManager();
  manager.reset();
}

}  // namespace
}  // namespace engine
