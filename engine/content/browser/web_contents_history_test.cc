// Navigations inside a document with real renderers: history.pushState,
// replaceState and fragment changes commit in the page and become entries of
// the contents' history; moving back and forward between them fires popstate
// with the entry's state (and hashchange when the fragment changes) without
// a load; location.assign adds an entry and location.replace does not; a
// renderer that reports a same-document commit it may not make ends alone.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class WebContentsHistoryTest : public test::PageFilesTest {
 protected:
  static std::unique_ptr<WebContents> NewContents() {
    return WebContents::Create(WebContents::CreateParams());
  }

  static std::vector<std::string> EntryUrls(const NavigationHistory& history) {
    std::vector<std::string> urls;
    for (int i = 0; i < history.GetEntryCount(); ++i)
      urls.push_back(history.GetEntryAtIndex(i)->url().spec());
    return urls;
  }

  // The recorder's lines but the console's and the title's.
  static std::vector<std::string> NavigationLines(
      const WebContentsRecorder& recorder) {
    std::vector<std::string> lines;
    for (const std::string& line : recorder.log()) {
      if (line.rfind("console ", 0) != 0 && line.rfind("title ", 0) != 0)
        lines.push_back(line);
    }
    return lines;
  }

  test::BrowserTestEnvironment environment_;
};

// Two pushed states, back and forward between them and to the document's
// first entry: each move fires popstate with its entry's state, loads
// nothing and keeps the renderer; watchers hear each as a same-document
// navigation that starts and finishes.
TEST_F(WebContentsHistoryTest, PushedStatesComeBackWithPopstate) {
  const std::string page = WriteFixture(
      "push.html",
      "<title>push</title><script>"
      "addEventListener('popstate', e => console.log('popstate ' +"
      "  JSON.stringify(e.state) + ' ' + location.search + ' same=' +"
      "  (e.state === history.state) + ' ' + (e instanceof PopStateEvent) +"
      "  ' ' + e.isTrusted + ' length=' + history.length));"
      "addEventListener('load', () => {"
      "  history.pushState({n: 1}, '', '?one');"
      "  history.pushState({n: 2, list: [1, 2]}, '', 'push.html?two');"
      "  console.log('pushed ' + history.length + ' ' +"
      "    JSON.stringify(history.state) + ' ' + location.search + ' ' +"
      "    (history.state === history.state) + ' ' + document.title);"
      "});</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 pushed"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_TRUE(recorder.Has(
      "console 1 pushed 3 {\"n\":2,\"list\":[1,2]} ?two true push"));
  ASSERT_TRUE(recorder.WaitForLine("finish " + page + "?two"));
  ASSERT_TRUE(recorder.WaitForLine("load "));
  NavigationHistory& history = contents->GetNavigationHistory();
  EXPECT_THAT(EntryUrls(history),
              ElementsAre(page, page + "?one", page + "?two"));
  EXPECT_EQ(history.GetLastCommittedEntryIndex(), 2);
  const int64_t document =
      history.GetEntryAtIndex(0)->document_sequence_number();
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(history.GetEntryAtIndex(i)->document_sequence_number(), document);
    // The entry keeps what the document had: its title.
    EXPECT_EQ(history.GetEntryAtIndex(i)->title(),
              history.GetEntryAtIndex(0)->title());
  }
  const int process_id = contents->GetRenderProcessHost()->GetId();

  struct Move {
    const char* name;
    bool (*move)(NavigationHistory&);
    std::string lands_on;
    int index;
    const char* popstate;
  };
  const Move kMoves[] = {
      {"back", [](NavigationHistory& h) { return h.GoBack(); }, page + "?one",
       1, "popstate {\"n\":1} ?one same=true true true length=3"},
      {"back to the first entry",
       [](NavigationHistory& h) { return h.GoBack(); }, page, 0,
       "popstate null  same=true true true length=3"},
      {"to offset 2", [](NavigationHistory& h) { return h.GoToOffset(2); },
       page + "?two", 2,
       "popstate {\"n\":2,\"list\":[1,2]} ?two same=true true true length=3"},
      {"back and forward again",
       [](NavigationHistory& h) { return h.GoBack(); }, page + "?one", 1,
       "popstate {\"n\":1} ?one same=true true true length=3"},
      {"forward", [](NavigationHistory& h) { return h.GoForward(); },
       page + "?two", 2,
       "popstate {\"n\":2,\"list\":[1,2]} ?two same=true true true length=3"},
  };
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.name);
    recorder.Clear();
    ASSERT_TRUE(m.move(history));
    ASSERT_TRUE(recorder.WaitForLine("console 1 popstate"))
        << ::testing::PrintToString(recorder.log());
    EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre(m.popstate));
    EXPECT_THAT(NavigationLines(recorder),
                ElementsAre("start " + m.lands_on + " same-document",
                            "finish " + m.lands_on +
                                " committed=1 error=0 same-document"));
    EXPECT_EQ(history.GetLastCommittedEntryIndex(), m.index);
    EXPECT_EQ(history.GetEntryCount(), 3);
    EXPECT_EQ(history.GetPendingEntryIndex(), -1);
    EXPECT_EQ(contents->GetLastCommittedUrl().spec(), m.lands_on);
    EXPECT_EQ(contents->GetRenderProcessHost()->GetId(), process_id);
  }
  EXPECT_EQ(contents->GetTitle(), "push");
}

// A fragment change (location.hash, a link's click(), and a history move
// between fragments) fires popstate, then hashchange in a task of its own,
// and each new fragment adds an entry; the page's own history.back() asks
// the main process, which moves like the browser's back does.
TEST_F(WebContentsHistoryTest, FragmentChangesFireHashchangeAndAddEntries) {
  const std::string page = WriteFixture(
      "frag.html",
      "<a id=link href='#b'>b</a><a id=same href='frag.html#b'>b</a><script>"
      "const name = url => url.split('/').pop();"
      "let step = 0;"
      "onpopstate = e => console.log('popstate ' + location.hash + ' ' +"
      "  e.state);"
      "addEventListener('hashchange', e => {"
      "  console.log('hashchange ' + name(e.oldURL) + ' -> ' + name(e.newURL) +"
      "    ' ' + (e instanceof HashChangeEvent) + ' ' + e.isTrusted);"
      "  if (++step === 1) document.getElementById('link').click();"
      "  else if (step === 2) {"
      "    document.getElementById('same').click();"
      "    console.log('same fragment ' + history.length);"
      "    history.back();"
      "  }"
      "});"
      "addEventListener('load', () => {"
      "  history.replaceState({kept: true}, '');"
      "  location.hash = 'a';"
      "  console.log('after ' + history.length + ' ' + history.state);"
      "});</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 hashchange frag.html#b ->"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("popstate #a null", "after 2 null",
                          "hashchange frag.html -> frag.html#a true true",
                          "popstate #b null",
                          "hashchange frag.html#a -> frag.html#b true true",
                          // The same URL again replaces, firing nothing.
                          "same fragment 3",
                          // history.back(), through the main process.
                          "popstate #a null",
                          "hashchange frag.html#b -> frag.html#a true true"));
  NavigationHistory& history = contents->GetNavigationHistory();
  EXPECT_THAT(EntryUrls(history), ElementsAre(page, page + "#a", page + "#b"));
  EXPECT_EQ(history.GetLastCommittedEntryIndex(), 1);

  // Back to the first entry: the state replaceState gave it comes back, and
  // leaving the fragment is a fragment change too.
  recorder.Clear();
  ASSERT_TRUE(history.GoBack());
  ASSERT_TRUE(recorder.WaitForLine("console 1 hashchange"));
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("popstate  [object Object]",
                          "hashchange frag.html#a -> frag.html true true"));
  EXPECT_EQ(history.GetLastCommittedEntryIndex(), 0);
  EXPECT_FALSE(recorder.Has("host-changed"));
  EXPECT_FALSE(recorder.Has("load "));
  EXPECT_FALSE(recorder.Has("ready-to-commit "));
}

// location.assign and assigning to location add an entry, location.replace
// and replaceState take the current one's place; the history API refuses what a
// document may not become and states that cannot be cloned, changing nothing.
TEST_F(WebContentsHistoryTest, ReplaceTakesTheEntrysPlace) {
  const std::string third = WriteFixture(
      "third.html",
      "<script>"
      "const attempts = ["
      "  ['another origin', () => history.pushState(null, '',"
      "     'http://elsewhere.test/')],"
      "  ['another file', () => history.pushState(null, '', 'other.html')],"
      "  ['a function', () => history.pushState(() => 1, '')],"
      "  ['a node', () => history.replaceState({root: "
      "document.documentElement}, '')],"
      "  ['no arguments', () => history.pushState()],"
      "];"
      "for (const [name, attempt] of attempts) {"
      "  try { attempt(); console.log(name + ' allowed'); }"
      "  catch (e) { console.log(name + ' ' + e.name); }"
      "}"
      "history.replaceState({r: 1}, '', '?r');"
      "console.log('third ' + history.length + ' ' + location.search + ' ' +"
      "  history.state.r);"
      "</script>");
  const std::string second = WriteFixture(
      "second.html",
      "<script>console.log('second ' + history.length);"
      "addEventListener('load', () => location.assign('third.html'))"
      "</script>");
  WriteFixture("first.html",
               "<script>addEventListener('load', () => location.replace("
               "'second.html'))</script>");
  const std::string zeroth = WriteFixture(
      "zeroth.html",
      "<script>addEventListener('load', () => location = 'first.html')"
      "</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(zeroth)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 third"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("second 2", "another origin SecurityError",
                          "another file SecurityError",
                          "a function DataCloneError", "a node DataCloneError",
                          "no arguments TypeError", "third 3 ?r 1"));
  ASSERT_TRUE(recorder.WaitForLine("finish " + third + "?r"));
  NavigationHistory& history = contents->GetNavigationHistory();
  // Assigning to location added an entry; replace took the first's place.
  EXPECT_THAT(EntryUrls(history), ElementsAre(zeroth, second, third + "?r"));

  // Back is a load of another document; forward again loads the third
  // document anew with the state its entry kept.
  recorder.Clear();
  ASSERT_TRUE(history.GoBack());
  ASSERT_TRUE(recorder.WaitForLine("load " + second));
  EXPECT_TRUE(recorder.Has("console 1 second 3"));
  recorder.Clear();
  ASSERT_TRUE(history.GoForward());
  ASSERT_TRUE(recorder.WaitForLine("console 1 third"));
  EXPECT_TRUE(recorder.Has("console 1 third 3 ?r 1"));
}

// What watchers hear of a page's own same-document navigation: it starts
// and finishes committed between the document's own reports, and nothing
// loads anew or changes host.
TEST_F(WebContentsHistoryTest, WatchersHearAPageStateChangeStartAndFinish) {
  const std::string page =
      WriteFixture("order.html",
                   "<script>addEventListener('load', () => {"
                   "  history.pushState(1, '', '#pushed');"
                   "  console.log('done ' + history.length);"
                   "})</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("load "))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(
      NavigationLines(recorder),
      ElementsAre(
          "start " + page, "ready-to-commit " + page,
          "finish " + page + " committed=1 error=0", "dom-content-loaded",
          "start " + page + "#pushed same-document",
          "finish " + page + "#pushed committed=1 error=0 same-document",
          "load " + page + "#pushed"));
  EXPECT_TRUE(recorder.Has("console 1 done 2"));
  EXPECT_FALSE(contents->IsLoading());
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), page + "#pushed");
  EXPECT_EQ(contents->GetNavigationHistory().GetEntryCount(), 2);
}

// Links follow their href on a click (click(), or a MouseEvent dispatched by
// script) unless it was prevented or they target another window; relative URLs
// (links, scripts, location) resolve against <base href>.
TEST_F(WebContentsHistoryTest, LinksAndBaseUrls) {
  ASSERT_TRUE(CreateDirectory(temp_.GetPath().Append("sub")));
  WriteFixture("sub/script.js", "console.log('script from sub');");
  const std::string target =
      WriteFixture("sub/target.html",
                   "<script>console.log('target ' + history.length)"
                   "</script>");
  const std::string page = WriteFixture(
      "links.html",
      "<base href='sub/'><script src='script.js'></script>"
      "<a id=prevented href='target.html'>p</a>"
      "<a id=blank href='target.html' target=_blank>b</a>"
      "<a id=self href='target.html' target=_self><span id=inner>s</span></a>"
      "<script>"
      "const base = document.baseURI;"
      "console.log('base ' + base.slice(base.lastIndexOf('/', base.length - "
      "2)));"
      "document.getElementById('prevented').addEventListener('click',"
      "  e => e.preventDefault());"
      "addEventListener('load', () => {"
      "  document.getElementById('prevented').click();"
      "  document.getElementById('blank').click();"
      // Only a MouseEvent click follows a link.
      "  document.getElementById('self').dispatchEvent(new Event('click'));"
      "  console.log('still here ' + location.pathname.split('/').pop());"
      "  document.getElementById('inner').dispatchEvent("
      "    new MouseEvent('click', {bubbles: true}));"
      "});</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("load " + target))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("script from sub", "base /sub/",
                          "still here links.html", "target 2"));
  EXPECT_THAT(EntryUrls(contents->GetNavigationHistory()),
              ElementsAre(page, target));
}

// An http page reads its URL's parts from location, may take any path of its
// origin with pushState, and location.reload() loads its entry again in
// place, state and all.
TEST_F(WebContentsHistoryTest, HttpLocationPartsAndReload) {
  test::LoopbackServer server;
  server.AddRoute(
      "/app/page",
      test::LoopbackRoute{
          .headers = {{"Content-Type", "text/html"}},
          .body = "<script>const l = location;"
                  "console.log([l.href === String(l), l.protocol, l.hostname,"
                  "  l.host === l.hostname + ':' + l.port, l.pathname,"
                  "  l.search, l.hash,"
                  "  l.origin === l.protocol + '//' + l.host].join(' '));"
                  "addEventListener('load', () => {"
                  "  history.pushState({s: 1}, '', '/elsewhere/path?pushed');"
                  "  console.log('pushed ' + l.pathname + l.search);"
                  "  l.reload();"
                  "});</script>"});
  server.AddRoute(
      "/elsewhere/path",
      test::LoopbackRoute{
          .headers = {{"Content-Type", "text/html"}},
          .body = "<script>console.log('reloaded ' +"
                  "  JSON.stringify(history.state) + ' ' + history.length +"
                  "  ' ' + location.search)</script>"});
  ASSERT_TRUE(server.Start());
  WebContents::CreateParams params;
  params.network_loader_factory = environment_.GetNetworkLoaderFactory();
  ASSERT_TRUE(params.network_loader_factory);
  std::unique_ptr<WebContents> contents = WebContents::Create(params);
  WebContentsRecorder recorder(contents.get());
  const std::string page = server.UrlFor("/app/page?q#f");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 reloaded"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("true http: 127.0.0.1 true /app/page ?q #f true",
                          "pushed /elsewhere/path?pushed",
                          "reloaded {\"s\":1} 2 ?pushed"));
  EXPECT_THAT(EntryUrls(contents->GetNavigationHistory()),
              ElementsAre(page, server.UrlFor("/elsewhere/path?pushed")));
}

// An error document keeps its URL: the history API refuses to change it, and
// a fragment change loads the URL anew instead of changing it in place.
TEST_F(WebContentsHistoryTest, ErrorDocumentsStayWhatTheyAre) {
  const std::string missing =
      "file://" + temp_.GetPath().Append("missing.html").value();
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(missing + "#try-history-api")));
  ASSERT_TRUE(recorder.WaitForLine("fail-load " + missing + "#moved"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("SecurityError"));
  EXPECT_FALSE(recorder.Has("gone "));
  EXPECT_FALSE(recorder.Has("start " + missing + "#pushed"));
  EXPECT_FALSE(contents->IsCrashed());
  EXPECT_THAT(EntryUrls(contents->GetNavigationHistory()),
              ElementsAre(missing + "#try-history-api", missing + "#moved"));
}

// Goes back once, in a task of its own, when a navigation to `url` is ready
// to commit: after its commit was sent, before the renderer reports it.
class BackAfterCommitSent : public WebContentsWatcher {
 public:
  BackAfterCommitSent(WebContents* contents, std::string url)
      : contents_(contents), url_(std::move(url)) {
    contents_->AddWatcher(this);
  }
  ~BackAfterCommitSent() override { contents_->RemoveWatcher(this); }

 private:
  void ReadyToCommitNavigation(NavigationHandle* navigation) override {
    if (navigation->GetUrl().spec() != url_)
      return;
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](WeakPtr<WebContents> contents) {
                         if (contents)
                           contents->GetNavigationHistory().GoBack();
                       },
                       contents_->GetWeakPtr()));
  }

  WebContents* const contents_;
  const std::string url_;
};

// A move inside a document that a newer document replaced before the move
// reached it ends unfinished once that document's commit is reported; the
// newer document stays.
TEST_F(WebContentsHistoryTest, MovesForAReplacedDocumentEndUnfinished) {
  const std::string page = WriteFixture(
      "moved.html",
      "<script>history.pushState(1, '', '#pushed');"
      "onpopstate = () => console.log('popstate in the old document')"
      "</script>");
  // In the same site, so it commits in the same renderer.
  const std::string next = WriteFixture("next.html", "<p>next");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLine("load " + page + "#pushed"));
  BackAfterCommitSent back(contents.get(), next);
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(next)));
  ASSERT_TRUE(recorder.WaitForLine("load " + next))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(NavigationLines(recorder),
              ElementsAre("start " + next, "ready-to-commit " + next,
                          "start " + page + " same-document",
                          "finish " + page + " committed=0 error=" +
                              std::to_string(-3) + " same-document",
                          "finish " + next + " committed=1 error=0",
                          "dom-content-loaded", "load " + next));
  EXPECT_FALSE(recorder.Has("console 1 popstate"));
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), next);
  NavigationHistory& history = contents->GetNavigationHistory();
  EXPECT_THAT(EntryUrls(history), ElementsAre(page, page + "#pushed", next));
  EXPECT_EQ(history.GetLastCommittedEntryIndex(), 2);
  EXPECT_EQ(history.GetPendingEntryIndex(), -1);
}

// A renderer reporting a same-document commit it may not make is ended; the
// other renderer goes on.
TEST_F(WebContentsHistoryTest, ForgedSameDocumentCommitsEndOnlyThatRenderer) {
  std::unique_ptr<WebContents> honest = NewContents();
  WebContentsRecorder honest_recorder(honest.get());
  const std::string honest_page = WriteFixture(
      "honest.html", "<script>history.pushState(null, '', '#honest')</script>");
  ASSERT_TRUE(honest->LoadUrl(CanonicalUrl(honest_page)));
  ASSERT_TRUE(honest_recorder.WaitForLoadStop());
  const std::string page = WriteFixture("forge.html", "<p>forger");
  const std::string killed =
      std::to_string(int(TerminationStatus::kKilledByHost));
  // clang-format off
  const char* const kForgeries[] = {
      "same-document-other-origin",
      "same-document-other-path",
      "same-document-of-another-document",
      "same-document-move-not-sent",
  };
  // clang-format on
  for (const char* forgery : kForgeries) {
    SCOPED_TRACE(forgery);
    std::unique_ptr<WebContents> forger = NewContents();
    WebContentsRecorder recorder(forger.get());
    ASSERT_TRUE(forger->LoadUrl(CanonicalUrl(page + "#forge-" + forgery)));
    ASSERT_TRUE(recorder.WaitForLine("gone "));
    EXPECT_TRUE(recorder.Has("gone " + killed));
    EXPECT_TRUE(forger->IsCrashed());
    EXPECT_FALSE(recorder.Has("start http:"));
    EXPECT_EQ(forger->GetNavigationHistory().GetEntryCount(), 1);
  }
  EXPECT_FALSE(honest->IsCrashed());
  ASSERT_TRUE(honest->GetRenderProcessHost());
  EXPECT_TRUE(honest->GetRenderProcessHost()->IsAlive());
  EXPECT_EQ(honest->GetLastCommittedUrl().spec(), honest_page + "#honest");
}

}  // namespace
}  // namespace engine
