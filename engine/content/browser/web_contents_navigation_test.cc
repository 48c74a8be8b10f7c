// A web contents' navigations through its history and the browser client's
// throttles, with real renderers: back, forward and reload move between
// committed entries; throttles hold a navigation at its start, a redirect or
// its response until they resume it, and a cancel or block at any of those
// ends it with the throttle's error in the order watchers expect.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/file_util.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/navigation_throttle.h"
#include "engine/content/browser/navigation_throttle_runner.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/page_transition.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "engine/net/net_errors.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Stage = NavigationThrottleRunner::Stage;
using Result = NavigationThrottle::ThrottleCheckResult;
using Decision = NavigationThrottleRunner::Decision;

// Answers `answer` at `stage` and proceeds elsewhere; a deferral quits
// `deferred` so the test can resume or cancel it.
class ScriptedThrottle : public NavigationThrottle {
 public:
  ScriptedThrottle(NavigationHandle* handle,
                   std::string name,
                   Stage stage,
                   Result answer,
                   ScriptedThrottle** deferring,
                   RepeatingClosure deferred)
      : NavigationThrottle(handle),
        name_(std::move(name)),
        stage_(stage),
        answer_(answer),
        deferring_(deferring),
        deferred_(std::move(deferred)) {}
  ~ScriptedThrottle() override {
    if (*deferring_ == this)
      *deferring_ = nullptr;
  }

  Result OnRequestStart() override { return Answer(Stage::kRequestStart); }
  Result OnRequestRedirect() override {
    return Answer(Stage::kRequestRedirect);
  }
  Result OnResponseStart() override { return Answer(Stage::kResponseStart); }
  Result OnRequestFailed() override { return Answer(Stage::kRequestFailed); }
  std::string_view NameForLogs() const override { return name_; }

  void DoResume() { Resume(); }
  void DoCancel(Result result) { CancelDeferredNavigation(result); }

 private:
  Result Answer(Stage stage) {
    if (stage != stage_)
      return kProceed;
    if (answer_.action() == kDefer) {
      *deferring_ = this;
      if (deferred_)
        deferred_.Run();
    }
    return answer_;
  }

  const std::string name_;
  const Stage stage_;
  const Result answer_;
  ScriptedThrottle** const deferring_;
  RepeatingClosure deferred_;
};

// Gives each navigation a "first" throttle answering as the test sets and a
// "second" that always proceeds, so the log shows who was asked when.
class ThrottlingClient : public ContentBrowserClient {
 public:
  std::vector<std::unique_ptr<NavigationThrottle>> CreateNavigationThrottles(
      NavigationHandle* navigation) override {
    std::vector<std::unique_ptr<NavigationThrottle>> throttles;
    throttles.push_back(std::make_unique<ScriptedThrottle>(
        navigation, "first", stage, answer, &deferring, deferred));
    throttles.push_back(std::make_unique<ScriptedThrottle>(
        navigation, "second", stage, NavigationThrottle::kProceed,
        &deferring, RepeatingClosure()));
    return throttles;
  }

  Stage stage = Stage::kRequestStart;
  Result answer = NavigationThrottle::kProceed;
  ScriptedThrottle* deferring = nullptr;
  RepeatingClosure deferred;
};

class WebContentsNavigationTest : public test::PageFilesTest {
 protected:
  void SetUp() override {
    PageFilesTest::SetUp();
    ContentClientInitializer::SetBrowser(&content_, &client_);
    SetContentClient(&content_);
    ContentTestApi::SetNavigationLogging(true);
  }
  void TearDown() override {
    ContentTestApi::SetNavigationLogging(false);
    SetContentClient(nullptr);
  }

  // The navigation log's lines as "<stage> <throttle> <action> <error>",
  // a deferral's end marked "resolved".
  static std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (const Decision& d : ContentTestApi::GetNavigationLog()) {
      lines.push_back(std::string(NavigationThrottleRunner::StageName(
                          d.stage)) +
                      " " + d.throttle_name + " " +
                      std::to_string(d.action) + " " +
                      std::to_string(d.net_error) +
                      (d.resolves_deferral ? " resolved" : ""));
    }
    return lines;
  }

  test::BrowserTestEnvironment environment_;
  ThrottlingClient client_;
  ContentClient content_;
};

TEST_F(WebContentsNavigationTest, BackForwardAndReloadMoveThroughHistory) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  NavigationHistory& history = contents->GetNavigationHistory();
  const std::string a =
      WriteFixture("a.html", "<title>A</title><script>console.log('a ran')"
                             "</script>");
  const std::string b = "data:text/html,<title>B</title>";

  EXPECT_FALSE(history.CanGoBack());
  EXPECT_FALSE(history.GoBack());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(a)));
  ASSERT_TRUE(recorder.WaitForLine("load " + a));
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(b)));
  ASSERT_TRUE(recorder.WaitForLine("load " + b));
  // The first commit took the initial entry's place.
  ASSERT_EQ(history.GetEntryCount(), 2);
  EXPECT_EQ(history.GetEntryAtIndex(0)->url().spec(), a);
  EXPECT_EQ(history.GetEntryAtIndex(1)->url().spec(), b);
  EXPECT_EQ(history.GetLastCommittedEntryIndex(), 1);
  EXPECT_EQ(PageTransitionCoreType(
                history.GetLastCommittedEntry()->transition()),
            uint32_t{kPageTransitionTyped});

  struct Move {
    const char* name;
    bool (*move)(NavigationHistory&);
    std::string lands_on;
    int index;
  };
  const Move kMoves[] = {
      {"back", [](NavigationHistory& h) { return h.GoBack(); }, a, 0},
      {"forward", [](NavigationHistory& h) { return h.GoForward(); }, b, 1},
      {"offset -1", [](NavigationHistory& h) { return h.GoToOffset(-1); }, a,
       0},
      {"reload", [](NavigationHistory& h) {
         return h.Reload(ReloadKind::kNormal, false);
       }, a, 0},
  };
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.name);
    recorder.Clear();
    ASSERT_TRUE(m.move(history));
    // The history shows where it goes while the navigation runs.
    EXPECT_EQ(history.GetPendingEntryIndex(), m.index);
    ASSERT_TRUE(recorder.WaitForLine("load " + m.lands_on))
        << ::testing::PrintToString(recorder.log());
    EXPECT_TRUE(recorder.Has("finish " + m.lands_on + " committed=1 error=0"));
    EXPECT_EQ(contents->GetLastCommittedUrl().spec(), m.lands_on);
    EXPECT_EQ(history.GetEntryCount(), 2);
    EXPECT_EQ(history.GetLastCommittedEntryIndex(), m.index);
    EXPECT_EQ(history.GetPendingEntry(), nullptr);
    // The document really loaded again (its script ran).
    if (m.lands_on == a) {
      EXPECT_TRUE(recorder.Has("console 1 a ran"));
    }
  }
  EXPECT_FALSE(history.GoToOffset(5));

  // A new load from the middle drops the forward entry.
  const std::string c = "data:text/html,<title>C</title>";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(c)));
  ASSERT_TRUE(recorder.WaitForLine("load " + c));
  ASSERT_EQ(history.GetEntryCount(), 2);
  EXPECT_EQ(history.GetEntryAtIndex(1)->url().spec(), c);
  EXPECT_FALSE(history.CanGoForward());

  // WebContents::Reload reloads the committed entry, not a new one.
  recorder.Clear();
  ASSERT_TRUE(contents->Reload());
  ASSERT_TRUE(recorder.WaitForLine("load " + c));
  EXPECT_EQ(history.GetEntryCount(), 2);
  EXPECT_EQ(history.GetLastCommittedEntryIndex(), 1);
}

// A page's own navigation makes an entry too, and back returns over it.
TEST_F(WebContentsNavigationTest, PageStartedNavigationsAddEntries) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  const std::string b = WriteFixture("b.html", "<title>B</title>");
  const std::string a = WriteFixture(
      "a.html", "<script>onload = () => location.href = 'b.html'</script>");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(a)));
  ASSERT_TRUE(recorder.WaitForLine("load " + b));
  NavigationHistory& history = contents->GetNavigationHistory();
  ASSERT_EQ(history.GetEntryCount(), 2);
  EXPECT_EQ(history.GetEntryAtIndex(1)->url().spec(), b);
  EXPECT_EQ(PageTransitionCoreType(history.GetEntryAtIndex(1)->transition()),
            uint32_t{kPageTransitionLink});
}

struct StopCase {
  const char* name;
  Stage stage;
  Result answer;
  // The watcher lines after "start <url>".
  std::vector<std::string> lines;
  // Loaded instead of the server's redirecting /start.
  std::string url = std::string();
};

// A throttle that stops the navigation ends it at that point: nothing after
// it is asked, the navigation is reported finished uncommitted with the
// throttle's error (a block commits the error document instead), and the
// page and its history stay as they were.
TEST_F(WebContentsNavigationTest, ThrottlesStopNavigationsAtEachStage) {
  test::LoopbackServer server;
  server.AddRoute("/start", test::RedirectRoute("/page"));
  server.AddRoute("/page",
                  test::LoopbackRoute{
                      .headers = {{"Content-Type", "text/html"}},
                      .body = "<title>Served</title>"});
  server.AddRoute("/before",
                  test::LoopbackRoute{
                      .headers = {{"Content-Type", "text/html"}},
                      .body = "<p>before"});
  ASSERT_TRUE(server.Start());
  WebContents::CreateParams params;
  params.network_loader_factory = environment_.GetNetworkLoaderFactory();
  ASSERT_TRUE(params.network_loader_factory);
  std::unique_ptr<WebContents> contents = WebContents::Create(params);
  WebContentsRecorder recorder(contents.get());
  // Same site, so that no renderer swap shows in the lines.
  const std::string before = server.UrlFor("/before");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(before)));
  ASSERT_TRUE(recorder.WaitForLine("load " + before));

  const std::string start = server.UrlFor("/start");
  const std::string page = server.UrlFor("/page");
  const std::string aborted = std::to_string(kNetErrorAborted);
  const std::string denied = std::to_string(kNetErrorAccessDenied);
  const std::string blocked = std::to_string(kNetErrorBlockedByClient);
  const std::string refused = "http://127.0.0.1:1/";
  using T = NavigationThrottle;
  // clang-format off
  const StopCase kCases[] = {
      {"cancel at start", Stage::kRequestStart, T::kCancel,
       {"finish " + start + " committed=0 error=" + aborted}},
      {"cancel at redirect", Stage::kRequestRedirect, Result(T::kCancel, kNetErrorAccessDenied),
       {"redirect " + page, "finish " + page + " committed=0 error=" + denied}},
      {"quiet cancel at response", Stage::kResponseStart, T::kCancelAndIgnore,
       {"redirect " + page, "finish " + page + " committed=0 error=" + aborted}},
      {"block at start", Stage::kRequestStart, T::kBlock,
       {"ready-to-commit " + start,
        "finish " + start + " committed=1 error=" + blocked,
        "title " + start, "dom-content-loaded",
        "fail-load " + start + " " + blocked}},
      {"block at response", Stage::kResponseStart, T::kBlock,
       {"redirect " + page, "ready-to-commit " + page,
        "finish " + page + " committed=1 error=" + blocked,
        "title " + page, "dom-content-loaded",
        "fail-load " + page + " " + blocked}},
      // Nothing listens on port 1: the load fails, and the failure's check
      // keeps the error document out.
      {"cancel at failure", Stage::kRequestFailed, Result(T::kCancel, kNetErrorAccessDenied),
       {"finish " + refused + " committed=0 error=" + denied}, refused},
  };
  // clang-format on
  for (const StopCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ContentTestApi::SetNavigationLogging(true);
    client_.stage = c.stage;
    client_.answer = c.answer;
    NavigationHistory& history = contents->GetNavigationHistory();
    const int entries = history.GetEntryCount();
    const int index = history.GetLastCommittedEntryIndex();
    recorder.Clear();
    const std::string url = c.url.empty() ? start : c.url;
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    ASSERT_TRUE(recorder.WaitForLine(c.lines.back()))
        << ::testing::PrintToString(recorder.log());
    std::vector<std::string> expected = {"start " + url};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_THAT(recorder.log(), ElementsAreArray(expected));
    EXPECT_FALSE(contents->IsLoading());
    EXPECT_EQ(contents->GetNavigationHistory().GetPendingEntry(), nullptr);

    // The stopping answer is the last asked at its stage.
    std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string(NavigationThrottleRunner::StageName(
                              c.stage)) +
                              " first " + std::to_string(c.answer.action()) +
                              " " + std::to_string(c.answer.net_error()));
    if (c.answer.action() == T::kBlock) {
      // The error document is a new entry of the history.
      const std::string shown = c.stage == Stage::kRequestStart ? start : page;
      EXPECT_EQ(contents->GetLastCommittedUrl().spec(), shown);
      EXPECT_EQ(history.GetLastCommittedEntryIndex(), index + 1);
      EXPECT_EQ(history.GetLastCommittedEntry()->url().spec(), shown);
      // Back to the page the cases start from.
      recorder.Clear();
      client_.answer = T::kProceed;
      ASSERT_TRUE(history.GoBack());
      ASSERT_TRUE(recorder.WaitForLine("load " + before));
    } else {
      EXPECT_EQ(contents->GetLastCommittedUrl().spec(), before);
      EXPECT_EQ(history.GetEntryCount(), entries);
      EXPECT_EQ(history.GetLastCommittedEntryIndex(), index);
    }
  }
}

struct DeferCase {
  const char* name;
  Stage stage;
  // Cancels with this instead of resuming.
  std::optional<Result> cancel;
};

// A deferral holds the navigation (no later throttle is asked, nothing
// commits) until the throttle resumes it; it may also cancel it then.
TEST_F(WebContentsNavigationTest, DeferredNavigationsWaitForTheirThrottle) {
  test::LoopbackServer server;
  server.AddRoute("/start", test::RedirectRoute("/page"));
  server.AddRoute("/page",
                  test::LoopbackRoute{
                      .headers = {{"Content-Type", "text/html"}},
                      .body = "<title>Served</title><p>body"});
  ASSERT_TRUE(server.Start());
  WebContents::CreateParams params;
  params.network_loader_factory = environment_.GetNetworkLoaderFactory();
  ASSERT_TRUE(params.network_loader_factory);
  std::unique_ptr<WebContents> contents = WebContents::Create(params);
  WebContentsRecorder recorder(contents.get());
  const std::string start = server.UrlFor("/start");
  const std::string page = server.UrlFor("/page");

  using T = NavigationThrottle;
  // clang-format off
  const DeferCase kCases[] = {
      {"start", Stage::kRequestStart, std::nullopt},
      {"redirect", Stage::kRequestRedirect, std::nullopt},
      {"response", Stage::kResponseStart, std::nullopt},
      {"response, then cancelled", Stage::kResponseStart, Result(T::kCancel, kNetErrorAccessDenied)},
  };
  // clang-format on
  for (const DeferCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ContentTestApi::SetNavigationLogging(true);
    RunLoop deferred;
    client_.stage = c.stage;
    client_.answer = T::kDefer;
    client_.deferred = deferred.QuitClosure();
    recorder.Clear();
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(start)));
    ASSERT_TRUE(test::WaitFor(deferred));
    ASSERT_TRUE(client_.deferring);
    const std::string stage = NavigationThrottleRunner::StageName(c.stage);

    // Held: nothing is ready to commit and the second throttle was not
    // asked at this stage.
    EXPECT_FALSE(recorder.Has("ready-to-commit"));
    EXPECT_FALSE(recorder.Has("finish"));
    EXPECT_TRUE(contents->IsLoading());

    if (c.cancel) {
      client_.deferring->DoCancel(*c.cancel);
      ASSERT_TRUE(recorder.WaitForLine("finish "));
      EXPECT_THAT(recorder.log(),
                  ElementsAre("start " + start, "redirect " + page,
                              "finish " + page + " committed=0 error=" +
                                  std::to_string(c.cancel->net_error())));
      EXPECT_THAT(LogLines(),
                  ElementsAre("request-start first 0 0",
                              "request-start second 0 0",
                              "request-redirect first 0 0",
                              "request-redirect second 0 0",
                              "response-start first 1 0",
                              "response-start first 2 " +
                                  std::to_string(c.cancel->net_error()) +
                                  " resolved"));
      continue;
    }
    client_.deferring->DoResume();
    ASSERT_TRUE(recorder.WaitForLine("load " + page))
        << ::testing::PrintToString(recorder.log());
    EXPECT_THAT(recorder.log(),
                ElementsAre("start " + start, "redirect " + page,
                            "ready-to-commit " + page,
                            "finish " + page + " committed=1 error=0",
                            "title Served", "dom-content-loaded",
                            "load " + page));
    // Each stage asks first then second; the held one shows the deferral
    // and its end before second is asked.
    std::vector<std::string> expected;
    for (const char* s : {"request-start", "request-redirect",
                          "response-start"}) {
      if (s == stage) {
        expected.push_back(stage + " first 1 0");
        expected.push_back(stage + " first 0 0 resolved");
      } else {
        expected.push_back(std::string(s) + " first 0 0");
      }
      expected.push_back(std::string(s) + " second 0 0");
    }
    EXPECT_THAT(LogLines(), ElementsAreArray(expected));
  }
}

// A throttle resuming after its navigation was replaced changes nothing.
TEST_F(WebContentsNavigationTest, AReplacedDeferredNavigationStaysEnded) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  RunLoop deferred;
  client_.stage = Stage::kRequestStart;
  client_.answer = NavigationThrottle::kDefer;
  client_.deferred = deferred.QuitClosure();
  const std::string held = "data:text/html,<p>held";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(held)));
  ASSERT_TRUE(test::WaitFor(deferred));
  client_.answer = NavigationThrottle::kProceed;
  const std::string next = "data:text/html,<p>next";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(next)));
  ASSERT_TRUE(recorder.WaitForLine("load " + next));
  EXPECT_TRUE(recorder.Has("finish " + held + " committed=0 error=" +
                           std::to_string(kNetErrorAborted)));
  // The held throttle went with its navigation.
  EXPECT_EQ(client_.deferring, nullptr);
  NavigationHistory& history = contents->GetNavigationHistory();
  ASSERT_EQ(history.GetEntryCount(), 1);
  EXPECT_EQ(history.GetEntryAtIndex(0)->url().spec(), next);
}

}  // namespace
}  // namespace engine
