// Pages of an application packed as an archive, in real renderers with the
// runtime's browser client installed: a page inside app.vpak and its scripts
// load from the archive; what the page asks for outside its renderer's
// grants is refused, and an entry the archive lacks fails the navigation.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "common/archive/archive_test_util.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_client.h"
#include "engine/content/interfaces/engine_web_preferences.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/net_errors.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tools/vpak/archive_packer.h"

namespace vornelle {
namespace {

using engine::test::WebContentsRecorder;
using ::testing::ElementsAre;

// Each test packs its own archive in a fresh temporary directory and loads it through the
// installed client. The contents and recorder are locals of the test body, so they are gone before
// TearDown() takes the content client away and before the environment, declared first, is
// destroyed last.
class ArchivedPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The client is put into `content_` before that becomes the process's content client, so no
    // lookup finds it without its browser part.
    engine::ContentClientInitializer::SetBrowser(&content_, &client_);
    engine::SetContentClient(&content_);
  }
  // The global setting points at a member of this fixture and must not outlast it.
  void TearDown() override { engine::SetContentClient(nullptr); }

  // Packs `files` (path inside the archive -> bytes) into dir/app.vpak.
  void PackArchive(
      const std::vector<std::pair<std::string, std::string>>& files) {
    // The loose files stay in src/ beside the archive, but the tests' URLs go through app.vpak, so
    // a page that loads was read from the archive.
    const std::string source = directory_.Child("src");
    for (const auto& [name, bytes] : files)
      test::WriteBytes(source + "/" + name, bytes);
    std::string error;
    ASSERT_TRUE(tools::PackDirectory(source, directory_.Child("app.vpak"),
                                     tools::PackOptions(), &error))
        << error;
  }
  std::string ArchiveUrl(const std::string& inner) const {
    return "file://" + directory_.Child("app.vpak") + "/" + inner;
  }

  std::unique_ptr<engine::WebContents> NewContents() {
    return engine::WebContents::Create(engine::WebContents::CreateParams());
  }

  engine::test::BrowserTestEnvironment environment_;
  EmbedderBrowserClient client_;
  engine::ContentClient content_;
  test::TempDir directory_;
};

// Covers a script at the archive's root and one in a subdirectory. The second prints the
// document's title, which shows that it ran inside the archived page.
TEST_F(ArchivedPageTest, PageAndItsScriptsLoadFromTheArchive) {
  PackArchive({
      {"index.html",
       "<!DOCTYPE html><title>Archived</title>"
       "<script src='app.js'></script><script src='lib/util.js'></script>"},
      {"app.js", "console.log('app.js from the archive')"},
      {"lib/util.js", "console.log('util sees ' + document.title)"},
  });
  std::unique_ptr<engine::WebContents> contents = NewContents();
  // Made before LoadUrl() so that no event of the load is missed.
  WebContentsRecorder recorder(contents.get());
  const std::string url = ArchiveUrl("index.html");
  ASSERT_TRUE(contents->LoadUrl(engine::CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLine("load " + url))
      << ::testing::PrintToString(recorder.log());
  // By the load event both parser-inserted scripts have run, so the list is complete; ElementsAre
  // also fixes their document order and allows no further line.
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("app.js from the archive", "util sees Archived"));
  EXPECT_EQ(contents->GetTitle(), "Archived");
  EXPECT_FALSE(recorder.Has("fail-load"));
}

// Relative URLs must resolve inside the archive: from app.vpak/index.html, "pages/second.html"
// gives app.vpak/pages/second.html, whose "../app.js" gives app.vpak/app.js.
TEST_F(ArchivedPageTest, PageNavigatesWithinTheArchive) {
  PackArchive({
      {"index.html", "<script>location.href = 'pages/second.html'</script>"},
      {"pages/second.html",
       "<title>Second</title><script src='../app.js'></script>"},
      {"app.js", "console.log('shared script')"},
  });
  std::unique_ptr<engine::WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(engine::CanonicalUrl(ArchiveUrl("index.html"))));
  // The wait is for the second page, since LoadUrl() only starts the first and that one navigates
  // onward by itself.
  const std::string second = ArchiveUrl("pages/second.html");
  ASSERT_TRUE(recorder.WaitForLine("load " + second))
      << ::testing::PrintToString(recorder.log());
  EXPECT_EQ(contents->GetTitle(), "Second");
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("shared script"));
}

// The target files lie in the same temporary directory as app.vpak but outside it. The page tries
// both ways out in turn: a script element, then a navigation of its own.
TEST_F(ArchivedPageTest, RequestsOutsideTheGrantsAreRefused) {
  const std::string outside = directory_.Child("outside");
  test::WriteBytes(outside + "/secret.js", "console.log('secret read')");
  test::WriteBytes(outside + "/secret.html", "<p>secret");
  PackArchive({
      {"index.html",
       "<script src='file://" + outside +
           "/secret.js'></script>"
           "<script>console.log('after');"
           "location.href = 'file://" +
           outside + "/secret.html'</script>"},
  });
  std::unique_ptr<engine::WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(engine::CanonicalUrl(ArchiveUrl("index.html"))));
  const std::string secret_page = "file://" + outside + "/secret.html";
  ASSERT_TRUE(recorder.WaitForLine("fail-load " + secret_page))
      << ::testing::PrintToString(recorder.log());
  // Both files exist on disk, so the code has to be access denied; file not found would mean that
  // the request failed for another reason.
  EXPECT_TRUE(recorder.Has("fail-load " + secret_page + " " +
                           std::to_string(engine::kNetErrorAccessDenied)));
  // The script outside was never run; the page went on past it.
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("after"));
  // A refused request must not cost the page its renderer.
  EXPECT_FALSE(contents->IsCrashed());
}

// The archive itself is valid and holds index.html, so the failure comes from the entry alone.
TEST_F(ArchivedPageTest, EntryTheArchiveLacksFailsTheNavigation) {
  PackArchive({{"index.html", "<p>index"}});
  std::unique_ptr<engine::WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  const std::string missing = ArchiveUrl("missing.html");
  ASSERT_TRUE(contents->LoadUrl(engine::CanonicalUrl(missing)));
  ASSERT_TRUE(recorder.WaitForLine("fail-load " + missing));
  // The code differs from the access-denied one above: a missing entry lies within the page's
  // reach and is reported as not found.
  EXPECT_TRUE(recorder.Has("fail-load " + missing + " " +
                           std::to_string(engine::kNetErrorFileNotFound)));
}

// Nothing is packed or loaded here: the preferences are read from contents that have just been
// created.
TEST_F(ArchivedPageTest, PagesGetTheRuntimesPreferences) {
  std::unique_ptr<engine::WebContents> contents = NewContents();
  const engine::EngineWebPreferences& preferences =
      contents->GetWebPreferences();
  EXPECT_TRUE(preferences.javascript_enabled);
  EXPECT_TRUE(preferences.web_security_enabled);
  EXPECT_TRUE(preferences.plugins_enabled);
  EXPECT_EQ(preferences.default_maximum_page_scale_factor, 1.0);
}

}  // namespace
}  // namespace vornelle
