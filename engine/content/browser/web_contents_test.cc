// Pages in real renderer processes: a web contents loads file:, data: and
// about:blank documents, its renderer runs their scripts in document order
// and reports their lifecycle in the order the frame observers and the
// watchers expect; failed loads commit an error document; a renderer that
// dies, hangs or lies ends alone, and a reload starts a new one.
#include "engine/content/browser/web_contents.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/process_access_policy.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/site_instance.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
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

// Waits for a renderer's end, and tells its status.
class ProcessExitWaiter : public RenderProcessHostObserver {
 public:
  // Must be made while the host is alive and before the step that ends the renderer: an exit
  // reported before AddObserver would go unseen, and Wait could then only run to its deadline.
  explicit ProcessExitWaiter(RenderProcessHost* host) : host_(host) {
    host_->AddObserver(this);
  }
  // Unregisters only if no exit was reported. After an exit host_ is null, because
  // RenderProcessExited has already removed this observer and the host may be gone.
  ~ProcessExitWaiter() override {
    if (host_)
      host_->RemoveObserver(this);
  }
  // The status; nullopt at the deadline.
  std::optional<TerminationStatus> Wait() {
    // An exit that came before Wait has already filled status_, so the loop is skipped and nothing
    // blocks. Otherwise each round runs a fresh RunLoop until the exit quits it; a WaitFor that
    // fails breaks out with status_ still empty.
    while (!status_) {
      // The loop lives for one round only, so its quit closure is stored anew each time round.
      RunLoop loop;
      quit_ = loop.QuitClosure();
      if (!test::WaitFor(loop))
        break;
    }
    return status_;
  }

 private:
  // Called by the host while Wait runs its loop, or earlier if messages are pumped for something
  // else. It stores the status before it quits the loop, so the condition in Wait sees it on the
  // next check.
  void RenderProcessExited(RenderProcessHost* host,
                           const TerminationInfo& info) override {
    host_->RemoveObserver(this);  // the host goes after this call
    host_ = nullptr;
    status_ = info.status;
    if (quit_)
      quit_.Run();
  }

  // Not owned. Set to null at the exit, which is also how the destructor knows that there is
  // nothing left to unregister.
  RenderProcessHost* host_;
  // Empty until the exit is reported; an empty value is what Wait hands back at the deadline.
  std::optional<TerminationStatus> status_;
  // Null until Wait has made a loop, hence the check before it is run.
  RepeatingClosure quit_;
};

// Joins page files on disk with a browser that can start renderers. WriteFixture and temp_ come
// from the base; a written page's return value is the URL it loads under and is compared directly
// with the reported specs. Contents made in a test body are locals, so they are destroyed before
// environment_.
class WebContentsTest : public test::PageFilesTest {
 protected:
  // The params are left at their defaults, so no network loader factory is set: such a contents
  // loads file:, data: and about: documents but fails http(s) ones. The caller owns the result,
  // and resetting it closes the page.
  std::unique_ptr<WebContents> NewContents() {
    return WebContents::Create(WebContents::CreateParams());
  }

  // A member of the derived class, so it is built after the base's page files and torn down before
  // them.
  test::BrowserTestEnvironment environment_;
};

// Two logs are compared whole, so an extra, missing or swapped entry fails: log() holds what the
// watchers were told, observer_log() what the frame observers were told.
TEST_F(WebContentsTest, FirstCommitReportsInOrder) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  const std::string url =
      WriteFixture("page.html",
                   "<!DOCTYPE html><title>First</title><p>text</p>"
                   "<script>console.log('script ran');"
                   "document.title = 'Renamed'</script>");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  // The title is reported once its element is parsed.
  EXPECT_THAT(recorder.log(),
              ElementsAre("start " + url, "ready-to-commit " + url,
                          "finish " + url + " committed=1 error=0",
                          "title First", "console 1 script ran",
                          "title Renamed", "dom-content-loaded",
                          "load " + url));
  // Document idle is waited for separately because its entry follows DidFinishLoad; the load stop
  // alone does not show that it has arrived.
  ASSERT_TRUE(recorder.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
  // clang-format off
  EXPECT_THAT(recorder.observer_log(), ElementsAre(
      "DidCommitNavigation",
      "DidClearWindowObject",
      "DidCreateScriptContext 0",
      "OnDocumentElementCreated",
      "RunScriptsAtDocumentStart",
      "DidFinishDocument",
      "RunScriptsAtDocumentEnd",
      "DidMeaningfulLayout 0",
      "DidMeaningfulLayout 1",
      "DidFinishLoad",
      "DidMeaningfulLayout 2",
      "RunScriptsAtDocumentIdle"));
  // clang-format on
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), url);
  // The parser reported 'First' and the script then set 'Renamed', so the later one is what the
  // contents keeps.
  EXPECT_EQ(contents->GetTitle(), "Renamed");
  EXPECT_FALSE(contents->IsLoading());

  // The frame is found by its ids and token while it lives.
  RenderFrameHost* frame = contents->GetPrimaryMainFrame();
  ASSERT_TRUE(frame);
  // The routing id is looked up together with the process id, the token alone, and the tree node's
  // id through its own contents. All three must lead to the same host.
  EXPECT_EQ(FindFrameHostByRoutingId(frame->GetProcessId(),
                                     frame->GetRoutingId()),
            frame);
  EXPECT_EQ(FindFrameHostByGlobalToken(frame->GetGlobalFrameToken()), frame);
  EXPECT_EQ(contents->FindFrameByFrameTreeNodeId(
                contents->GetPrimaryFrameTree()->GetId()),
            frame);

  // A second document of the site: the old one's context goes first.
  recorder.Clear();
  // Another file: page is the same site, so it commits in the same renderer and the same frame
  // host. That is why the frame pointer taken above may still be used below.
  const std::string second = WriteFixture("page2.html", "<p>again");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(second)));
  ASSERT_TRUE(recorder.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
  // Guards the begin() + 3 below, which would run past the end of a shorter log.
  ASSERT_GE(recorder.observer_log().size(), 3u);
  EXPECT_THAT(std::vector<std::string>(recorder.observer_log().begin(),
                                       recorder.observer_log().begin() + 3),
              ElementsAre("WillReleaseScriptContext 0", "DidCommitNavigation",
                          "DidClearWindowObject"));
  EXPECT_EQ(contents->GetPrimaryMainFrame(), frame) << "same renderer";
  EXPECT_EQ(contents->GetTitle(), "") << "the new document has none";

  // The token is copied out before the reset, as the frame that holds it dies with the contents.
  // Looking it up afterwards must give null and not a stale host.
  const GlobalFrameToken token = frame->GetGlobalFrameToken();
  contents.reset();
  EXPECT_EQ(FindFrameHostByGlobalToken(token), nullptr);
}

// The number of p elements a script counts tells how far the parser had got when it ran. Inline
// and blocking scripts hold the parser where they stand; the deferred one runs after the whole
// document is parsed.
TEST_F(WebContentsTest, ScriptsSeeOnlyWhatPrecedesThemAndBlockTheParser) {
  // Expected to count 2 paragraphs and find no 'after' element, since the third is still unparsed.
  // The variable it sets lets the next inline script show that this one ran first.
  WriteFixture("blocking.js",
               "console.log('external sees ' + document.querySelectorAll('p')"
               ".length + ' ' + (document.getElementById('after') === null));"
               "window.fromExternal = 'set';");
  // Stands before the second paragraph in the page, yet must count all 3 and see readyState
  // 'interactive': its place in the markup does not set its time, the end of parsing does.
  WriteFixture("deferred.js",
               "console.log('deferred sees ' + document.querySelectorAll('p')"
               ".length + ' ' + document.readyState);");
  const std::string url = WriteFixture(
      "scripts.html",
      "<p>1</p>"
      "<script>console.log('inline sees ' + "
      "document.querySelectorAll('p').length)</script>"
      "<script src='deferred.js' defer></script>"
      "<p>2</p>"
      "<script src='blocking.js'></script>"
      "<script>console.log('after external ' + window.fromExternal)</script>"
      "<p id=after>3</p>"
      "<script src='missing.js' onerror=\"console.log('missing failed')\">"
      "</script>"
      "<script>document.addEventListener('DOMContentLoaded', () => "
      "console.log('ready ' + document.readyState));\n"
      "window.addEventListener('load', () => "
      "console.log('loaded ' + document.readyState));\n"
      "throw new Error('boom');</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  // Uncaught errors carry their line and script.
  EXPECT_THAT(recorder.console_sources(),
              ::testing::Contains("3 Uncaught Error: boom " + url));
  // The missing script fires its onerror in document order and does not stop the parser. The
  // uncaught error comes before the deferred script, and the 'ready' line follows it because
  // DOMContentLoaded waits for deferred scripts.
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("inline sees 1", "external sees 2 true",
                          "after external set", "missing failed",
                          "Uncaught Error: boom", "deferred sees 3 interactive",
                          "ready interactive", "loaded complete"));
}

// The escapes %C3%A9 are two bytes: one character when read as UTF-8, two when read as iso-8859-1.
// The logged length therefore tells which encoding was used. The charset of the URL's type beats
// the document's meta: with utf-8 in the type and latin1 in the meta the length is 1.
TEST_F(WebContentsTest, DataAndBlankDocumentsCommit) {
  struct Case {
    const char* url;
    const char* console;  // what the page logs ("" for nothing)
  };
  // clang-format off
  const Case kCases[] = {
      {"data:text/html,<script>console.log(document.URL.slice(0, 5))</script>", "data:"},
      // UTF-8 unless the response or the document says otherwise.
      {"data:text/html,<script>console.log('%C3%A9'.length)</script>", "1"},
      {"data:text/html;charset=iso-8859-1,<script>console.log('%C3%A9'.length)</script>", "2"},
      {"data:text/html,<meta charset=iso-8859-1><script>console.log('%C3%A9'.length)</script>", "2"},
      {"data:text/html;charset=utf-8,<meta charset=latin1><script>console.log('%C3%A9'.length)</script>", "1"},
      {"data:text/html;base64,PHNjcmlwdD5jb25zb2xlLmxvZygnYjY0Jyk8L3NjcmlwdD4=", "b64"},
      {"about:blank", ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    // A new contents for each row, so no title, console line or encoding carries over from the row
    // before.
    std::unique_ptr<WebContents> contents = NewContents();
    WebContentsRecorder recorder(contents.get());
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(c.url)));
    ASSERT_TRUE(recorder.WaitForLoadStop());
    EXPECT_TRUE(recorder.Has("load "));
    // An empty string stands for no console line at all. It needs its own branch, because
    // ElementsAre("") would ask for one line that is empty.
    if (*c.console) {
      EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre(c.console));
    } else {
      EXPECT_TRUE(recorder.ConsoleTexts().empty());
    }
  }
}

// A failed load still commits, but what it commits is the error document: the finish line says
// committed=1 together with the error, and a fail-load line takes the place of the load line.
TEST_F(WebContentsTest, FailedLoadsCommitTheErrorDocument) {
  struct Case {
    // A std::string and not a char pointer, since the first row is put together at run time from
    // the temporary directory's path.
    std::string url;
    int error;
  };
  const Case kCases[] = {
      {"file://" + temp_.GetPath().value() + "/missing.html",
       kNetErrorFileNotFound},
      {"gopher://example.test/", kNetErrorUnknownUrlScheme},
      {"about:nothing", kNetErrorInvalidUrl},
      // Only a frame's srcdoc text makes such a document.
      {"about:srcdoc", kNetErrorInvalidUrl},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    std::unique_ptr<WebContents> contents = NewContents();
    WebContentsRecorder recorder(contents.get());
    // LoadUrl returns true even for these URLs; the failure is told later through the watchers,
    // not by the call.
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(c.url)));
    ASSERT_TRUE(recorder.WaitForLoadStop());
    // The log holds the canonical spelling, so the expected lines are built from the canonical
    // spec and not from the row's text.
    const std::string url = CanonicalUrl(c.url).spec();
    const std::string code = std::to_string(c.error);
    EXPECT_TRUE(recorder.Has("finish " + url + " committed=1 error=" + code));
    EXPECT_TRUE(recorder.Has("fail-load " + url + " " + code));
    // Has must go by the start of a line for this to hold, since the fail-load line expected just
    // above contains 'load ' further in.
    EXPECT_FALSE(recorder.Has("load "));
  }
}

// A type that is not shown as a page ends its navigation with kNetErrorAborted and without a
// commit. The log then holds the start and the finish only: no ready-to-commit, no error document
// and no load line, unlike a load that fails.
TEST_F(WebContentsTest, UnshownTypesEndUncommitted) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  const std::string url = "data:application/octet-stream,bytes";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  // Waits for the finish line, the last one this navigation reports.
  ASSERT_TRUE(recorder.WaitForLine("finish "));
  EXPECT_THAT(recorder.log(),
              ElementsAre("start " + url, "finish " + url +
                                              " committed=0 error=" +
                                              std::to_string(kNetErrorAborted)));
  EXPECT_FALSE(contents->IsLoading());
}

// The renderer of a file page may read the page's directory but not another one. This is checked
// twice: by what the page's scripts manage to load, and by asking the access policy directly for
// that renderer's process id.
TEST_F(WebContentsTest, FilePagesReadOnlyBesideThemselves) {
  ScopedTempDir other;
  ASSERT_TRUE(other.CreateUniqueTempDir());
  const NativePath outside = other.GetPath().Append("outside.js");
  ASSERT_TRUE(WriteFile(outside, "console.log('outside ran')"));
  WriteFixture("beside.js", "console.log('beside ran')");
  // The outside script does exist and could be read from disk, so its onerror can only come from
  // the refusal and not from a missing file.
  const std::string url = WriteFixture(
      "grants.html",
      "<script src='beside.js'></script>"
      "<script src='file://" + outside.value() +
          "' onerror=\"console.log('outside refused')\"></script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("beside ran", "outside refused"));
  const int process_id = contents->GetPrimaryMainFrame()->GetProcessId();
  EXPECT_TRUE(GetProcessAccessPolicy().CanReadFile(
      process_id, temp_.GetPath().Append("beside.js")));
  EXPECT_FALSE(GetProcessAccessPolicy().CanReadFile(process_id, outside));
  // The same outside file, reached by a path that begins with the granted directory. With
  // directories /tmp/x and /tmp/y the path is /tmp/x/../y/outside.js. A check that compared only
  // the leading text would let it through; the dots must be resolved first.
  EXPECT_FALSE(GetProcessAccessPolicy().CanReadFile(
      process_id,
      NativePath(temp_.GetPath().value() + "/../" +
                 other.GetPath().value().substr(
                     other.GetPath().value().rfind('/') + 1) +
                 "/outside.js")));
}

TEST_F(WebContentsTest, KilledRendererIsReportedAndReloadStartsAnother) {
  const std::string url = WriteFixture(
      "reload.html", "<title>Again</title><script>console.log('ran')</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  RenderProcessHost* first = contents->GetRenderProcessHost();
  ASSERT_TRUE(first);
  // Both ids are copied as numbers before the kill. Once the renderer is gone the contents has no
  // host, and `first` must not be used again.
  const int first_id = first->GetId();
  const int first_pid = first->GetPid();
  // Cleared before the kill so that the comparison below can demand 'gone' as the only line: a
  // dying renderer whose page had finished loading reports no finish or failure.
  recorder.Clear();
  ASSERT_TRUE(first->Kill());
  ASSERT_TRUE(recorder.WaitForLine("gone "));
  EXPECT_THAT(recorder.log(),
              ElementsAre("gone " +
                          std::to_string(int(TerminationStatus::kKilled))));
  EXPECT_TRUE(contents->IsCrashed());
  // Between the end of a renderer and the next load there is no host at all, so callers must allow
  // for null here.
  EXPECT_EQ(contents->GetRenderProcessHost(), nullptr);

  recorder.Clear();
  // Reload works from the last committed URL although the renderer that showed it is dead. It
  // starts a new one, runs the page's script again and clears the crashed state.
  ASSERT_TRUE(contents->Reload());
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_TRUE(recorder.Has("load " + url));
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("ran"));
  EXPECT_FALSE(contents->IsCrashed());
  RenderProcessHost* second = contents->GetRenderProcessHost();
  ASSERT_TRUE(second);
  // Neither the host's id nor the system's pid may repeat, so a holder of the old id cannot take
  // the new renderer for the old one.
  EXPECT_NE(second->GetId(), first_id);
  EXPECT_NE(second->GetPid(), first_pid);
}

TEST_F(WebContentsTest, RendererKilledMidLoadEndsTheNavigation) {
  // The page's blocking script never arrives: the pipe of a file that is
  // still being written would do, but a page that loops is simpler.
  const std::string url =
      WriteFixture("loop.html", "<script>for (;;) {}</script>");
  std::unique_ptr<WebContents> looping = NewContents();
  WebContentsRecorder looping_recorder(looping.get());
  ASSERT_TRUE(looping->LoadUrl(CanonicalUrl(url)));
  // The commit is the last thing this page gets to report before its script loops. Waiting for the
  // load stop would only run into the deadline.
  ASSERT_TRUE(looping_recorder.WaitForLine("finish "));

  // The main process and other renderers go on meanwhile.
  std::unique_ptr<WebContents> other = NewContents();
  WebContentsRecorder other_recorder(other.get());
  ASSERT_TRUE(other->LoadUrl(CanonicalUrl("data:text/html,<p>fine")));
  ASSERT_TRUE(other_recorder.WaitForLoadStop());
  EXPECT_TRUE(other_recorder.Has("load "));
  // The second contents has loaded completely while this one still counts as loading, so a
  // renderer that never yields holds up nobody but its own page.
  EXPECT_TRUE(looping->IsLoading());

  ASSERT_TRUE(looping->GetRenderProcessHost()->Kill());
  ASSERT_TRUE(looping_recorder.WaitForLine("gone "));
  EXPECT_FALSE(looping_recorder.Has("load "));
  // The end of the renderer also ends the loading state, although no load line was ever reported
  // for the page.
  EXPECT_FALSE(looping->IsLoading());
  EXPECT_FALSE(other->IsCrashed());
  EXPECT_TRUE(other->GetRenderProcessHost()->IsAlive());
}

// A renderer whose page never yields cannot take the request to end when
// its page closes: it is ended after the grace instead of spinning on.
TEST_F(WebContentsTest, AHungRendererEndsWhenItsPageCloses) {
  // A static setting, not tied to one contents. The short grace keeps the wait below brief.
  RenderProcessHost::SetShutdownGraceForTesting(TimeDelta::FromMilliseconds(50));
  const std::string url =
      WriteFixture("spin.html", "<script>for (;;) {}</script>");
  std::unique_ptr<WebContents> looping = NewContents();
  WebContentsRecorder recorder(looping.get());
  ASSERT_TRUE(looping->LoadUrl(CanonicalUrl(url)));
  // Once the commit is reported the page's endless script has the renderer, so the close below
  // meets one that cannot answer.
  ASSERT_TRUE(recorder.WaitForLine("finish "));
  // Made before the contents is reset, as the host cannot be reached through it afterwards. The
  // host itself goes on until its process has ended, so the waiter still gets its call.
  ProcessExitWaiter waiter(looping->GetRenderProcessHost());
  looping.reset();
  // kKilled and not kNormalExit shows that the renderer was ended from outside and did not leave
  // by itself.
  EXPECT_EQ(waiter.Wait(), TerminationStatus::kKilled);
  // The setting outlives this test, so a longer grace is put in place for those that follow.
  RenderProcessHost::SetShutdownGraceForTesting(TimeDelta::FromSeconds(3));
}

// Each forgery ends the renderer that sent it, and only that one; reports
// the main process checks (by navigation and order) reach no watcher.
TEST_F(WebContentsTest, ForgedReportsEndOnlyThatRenderer) {
  // Loaded first and kept through all the rows, so a forgery that ended the wrong renderer would
  // show up in the checks at the end.
  std::unique_ptr<WebContents> honest = NewContents();
  WebContentsRecorder honest_recorder(honest.get());
  ASSERT_TRUE(honest->LoadUrl(CanonicalUrl("data:text/html,<p>honest")));
  ASSERT_TRUE(honest_recorder.WaitForLoadStop());
  // The file page has a read grant for its own directory. Rows whose forgery must come from a page
  // without one choose the data: page below.
  const std::string page = WriteFixture("forge.html", "<p>forger");
  // A page that is no file may not even ask for one.
  const std::string data_page = "data:text/html,<p>forger";
  // kKilledByHost sets an end decided by the main process apart from a plain kill and from a
  // crash; a renderer that merely fell over would not match.
  const std::string killed =
      std::to_string(int(TerminationStatus::kKilledByHost));
  struct Case {
    const char* forgery;
    // False unless a row says otherwise, so most rows need only the forgery's name.
    bool from_data_page = false;
  };
  // clang-format off
  const Case kCases[] = {
      // Checked by the frame's host.
      {"load-of-another-navigation"},
      {"load-twice"},
      {"ready-twice"},
      {"commit-not-sent"},
      {"layout-twice"},
      {"title-of-another-navigation"},
      {"begin-file-navigation", true},
      {"begin-invalid-navigation"},
      {"form-put"},
      {"form-get-with-body"},
      {"form-post-to-data"},
      {"form-post-of-other-type"},
      {"form-post-oversized"},
      {"srcdoc-in-main-frame"},
      {"file-chooser-empty-type"},
      {"files-submit-ungranted"},
      {"files-submit-of-other-type"},
      {"files-read-ungranted"},
      {"interface-without-name"},
      {"interface-without-end"},
      {"dialog-message-too-long"},
      {"move-resize-negative"},
      {"new-window-for-another-frame"},
      {"new-window-with-file", true},
      {"opener-navigation-to-file", true},
      {"window-navigation-to-invalid-url"},
      {"beforeunload-answer-not-asked"},
      // A record that does not decode.
      {"console-level-out-of-range"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.forgery);
    std::unique_ptr<WebContents> forger = NewContents();
    WebContentsRecorder recorder(forger.get());
    // The row's name travels in the URL's fragment: 'load-twice' loads the page with
    // #forge-load-twice. The document stays the same from row to row and only the fragment
    // differs.
    ASSERT_TRUE(forger->LoadUrl(CanonicalUrl(
        (c.from_data_page ? data_page : page) + "#forge-" + c.forgery)));
    ASSERT_TRUE(recorder.WaitForLine("gone "));
    EXPECT_TRUE(recorder.Has("gone " + killed));
    EXPECT_TRUE(forger->IsCrashed());
    // The forged title and the forged console level must not reach a watcher, even though the
    // renderer is ended for them anyway.
    EXPECT_FALSE(recorder.Has("title forged"));
    EXPECT_FALSE(recorder.Has("console 99"));
    // Only the real load was reported.
    EXPECT_EQ(std::count_if(recorder.log().begin(), recorder.log().end(),
                            [](const std::string& line) {
                              // rfind with position 0 matches only at the start of the line, so a
                              // fail-load line is not counted. For 'load-twice' a second accepted
                              // report would make the count 2.
                              return line.rfind("load ", 0) == 0;
                            }),
              1);
  }
  EXPECT_FALSE(honest->IsCrashed());
  ASSERT_TRUE(honest->GetRenderProcessHost());
  EXPECT_TRUE(honest->GetRenderProcessHost()->IsAlive());
  honest_recorder.Clear();
  // Being alive is not enough: the reload shows that the honest renderer still takes a navigation
  // and answers it.
  ASSERT_TRUE(honest->Reload());
  ASSERT_TRUE(honest_recorder.WaitForLoadStop());
  EXPECT_TRUE(honest_recorder.Has("load data:"));
}

// A page navigates itself through location: the main process runs the
// navigation, in the same renderer whatever the site; file: stays inside
// the renderer's grants, and pages that are no files get no file at all.
TEST_F(WebContentsTest, PagesNavigateThemselvesInTheirRenderer) {
  // The last 11 characters of the path are 'second.html', whatever the directory is called. The
  // closing script tag is written as two joined strings, because the parser would otherwise end
  // the outer script at it.
  WriteFixture("second.html",
               "<script>console.log('second ' + location.pathname.slice(-11) +"
               " ' ' + location.protocol);"
               "location.assign('data:text/html,<script>console.log(' +"
               "'location.protocol)</' + 'script>')</script>");
  // Navigates from the load event, so the first page is complete before it is replaced, and by a
  // relative URL that resolves beside it.
  const std::string first = WriteFixture(
      "first.html",
      "<script>addEventListener('load', () => location.href = "
      "'second.html')</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(first)));
  // Three documents follow one another, so the load stop of the first would come too soon. The
  // wait is for the load line of the last.
  ASSERT_TRUE(recorder.WaitForLine("load data:"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("second second.html file:", "data:"));
  EXPECT_TRUE(contents->GetLastCommittedUrl().SchemeIs("data"));
  // Going from file: to data: changes the site, but the page itself asked for it, so the host
  // stays. The same step asked for through LoadUrl moves to a new renderer, as
  // CrossSiteLoadsMoveToANewRenderer checks.
  EXPECT_FALSE(recorder.Has("host-changed"));
  const int process_id = contents->GetRenderProcessHost()->GetId();
  EXPECT_EQ(contents->GetPrimaryMainFrame()->GetProcessId(), process_id);

  // The data: page may not ask for a file; nothing navigates.
  recorder.Clear();
  // The refusal is a console line and nothing more: the script goes on to its next statement and
  // the renderer lives. A renderer that skips this check and sends the request all the same is
  // ended, as the begin-file-navigation forgery shows.
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(
      "data:text/html,<script>location.href = 'file:///etc/hostname';"
      "console.log('still here')</script>")));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("Not allowed to load local resource: "
                          "file:///etc/hostname",
                          "still here"));

  // A file page's own navigation stays inside its grants.
  ScopedTempDir other;
  ASSERT_TRUE(other.CreateUniqueTempDir());
  const NativePath outside = other.GetPath().Append("outside.html");
  ASSERT_TRUE(WriteFile(outside, "<p>outside"));
  const std::string escaping = WriteFixture(
      "escaping.html",
      "<script>location.href = 'file://" + outside.value() + "'</script>");
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(escaping)));
  const std::string outside_url = "file://" + outside.value();
  // Waits for the failure of the outside URL by name, because the escaping page has a navigation
  // of its own in the same log.
  ASSERT_TRUE(recorder.WaitForLine("fail-load " + outside_url));
  EXPECT_TRUE(recorder.Has("fail-load " + outside_url + " " +
                           std::to_string(kNetErrorAccessDenied)));
  // A file page may ask for a file, so a path outside its grants fails with an error document and
  // does not cost the renderer its life.
  EXPECT_FALSE(contents->IsCrashed());
}

// A browser-initiated load of another site commits in a new renderer (the
// watchers see the host change at the commit) and the old renderer, left
// with nothing, ends; a load within the site stays in its renderer.
TEST_F(WebContentsTest, CrossSiteLoadsMoveToANewRenderer) {
  const std::string first = WriteFixture("first.html", "<p>first");
  const std::string second = WriteFixture("second.html", "<p>second");
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(first)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  RenderProcessHost* file_process = contents->GetRenderProcessHost();
  ASSERT_TRUE(file_process);
  // Kept as a number because the renderer ends further down and the host pointer is then no longer
  // good for comparing.
  const int file_process_id = file_process->GetId();

  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(second)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_FALSE(recorder.Has("host-changed"));
  EXPECT_EQ(contents->GetRenderProcessHost()->GetId(), file_process_id);

  // Attached before the cross-site load, since the old renderer may end while that load is still
  // being waited for.
  ProcessExitWaiter old_process(file_process);
  recorder.Clear();
  const std::string data = "data:text/html,<p>elsewhere";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(data)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  // The new frame is created after the start but takes over only at the commit: 'host-changed'
  // stands between ready-to-commit and finish. Until then the old page keeps its renderer.
  EXPECT_THAT(recorder.log(),
              ElementsAre("start " + data, "frame-created",
                          "ready-to-commit " + data, "host-changed",
                          "finish " + data + " committed=1 error=0",
                          "dom-content-loaded", "load " + data));
  ASSERT_TRUE(contents->GetRenderProcessHost());
  EXPECT_NE(contents->GetRenderProcessHost()->GetId(), file_process_id);
  EXPECT_EQ(contents->GetPrimaryMainFrame()->GetProcessId(),
            contents->GetRenderProcessHost()->GetId());
  // A renderer that is not stuck leaves by itself once it hosts nothing, so the status is a normal
  // exit and not a kill.
  EXPECT_EQ(old_process.Wait(), TerminationStatus::kNormalExit);
}

// Navigations started from inside another's notifications, and a new load
// while the renderer still has a commit to report: each ends or commits in
// order, and no renderer is taken for a liar.
TEST_F(WebContentsTest, NavigationsReplacingEachOther) {
  // One contents serves all the cases below, so each starts from the page the one before left
  // behind.
  std::unique_ptr<WebContents> contents = NewContents();
  // Starts `next` once, when a line of the log for `url` is reported.
  struct Navigator : WebContentsWatcher {
    explicit Navigator(WebContents* contents) : contents(contents) {
      contents->AddWatcher(this);
    }
    // Uses contents, so the navigator has to die first. It is declared after the contents, and
    // locals are destroyed in reverse order.
    ~Navigator() override { contents->RemoveWatcher(this); }
    void DidStartNavigation(NavigationHandle* navigation) override {
      Maybe("start", navigation->GetUrl());
    }
    void ReadyToCommitNavigation(NavigationHandle* navigation) override {
      Maybe("ready-to-commit", navigation->GetUrl());
    }
    void DidFinishNavigation(NavigationHandle* navigation) override {
      Maybe("finish", navigation->GetUrl());
    }
    // Shared by the three notifications above; only the one named by `when`, for the URL in
    // `from`, starts the next load.
    void Maybe(const std::string& what, const CanonicalUrl& url) {
      if (what == when && url.spec() == from && !next.empty()) {
        // `next` is emptied before LoadUrl because that call can report a start from within itself
        // and so come back here. The clear is needed after the move, as a moved-from string may
        // still hold text, and the emptiness is what limits this to one load.
        std::string target = std::move(next);
        next.clear();
        EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(target)));
      }
    }
    WebContents* contents;
    std::string when, from, next;
  } navigator(contents.get());
  WebContentsRecorder recorder(contents.get());
  struct Case {
    const char* when;
    const char* from;
    const char* next;
    // A navigation replaced before its commit went out ends with committed=0 and error -3. One
    // replaced from its own finish notification has already committed, so the c row keeps
    // committed=1 error=0.
    const char* first_finish;  // how the first navigation ends
  };
  // clang-format off
  const Case kCases[] = {
      {"ready-to-commit", "data:text/html,<p>a", "data:text/html,<p>b", "committed=0 error=-3"},
      {"finish", "data:text/html,<p>c", "data:text/html,<p>d", "committed=1 error=0"},
      {"ready-to-commit", "data:text/html,<p>e", "about:blank", "committed=0 error=-3"},
      // Reported while the history starts the navigation: the load after it
      // still replaces it.
      {"start", "data:text/html,<p>f", "data:text/html,<p>g", "committed=0 error=-3"},
      {"ready-to-commit", "about:blank", "data:text/html,<p>h", "committed=0 error=-3"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.from);
    recorder.Clear();
    // All three are set before LoadUrl, which may already report the start while it runs; set any
    // later, the 'start' row would miss its moment.
    navigator.when = c.when;
    navigator.from = c.from;
    navigator.next = c.next;
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(c.from)));
    // Waits for the replacing page, not for a load stop, which might belong to the page being
    // replaced.
    ASSERT_TRUE(recorder.WaitForLine("load " + std::string(c.next)))
        << ::testing::PrintToString(recorder.log());
    EXPECT_TRUE(recorder.Has("finish " + std::string(c.from) + " " +
                             c.first_finish));
    EXPECT_FALSE(contents->IsCrashed());
    EXPECT_EQ(contents->GetLastCommittedUrl().spec(), c.next);
  }

  // A load started after the previous one's commit went out, before the
  // renderer reported it (from a task posted as the commit goes, so it runs
  // before the renderer's answer can arrive): both commits are reported, in
  // order.
  recorder.Clear();
  // The navigator above is still watching, but each case has used up its `next`, so it starts
  // nothing from here on.
  const std::string f = "data:text/html,<p>f";
  const std::string g = "about:blank";
  struct PostingNavigator : WebContentsWatcher {
    explicit PostingNavigator(WebContents* contents) : contents(contents) {
      contents->AddWatcher(this);
    }
    ~PostingNavigator() override { contents->RemoveWatcher(this); }
    void ReadyToCommitNavigation(NavigationHandle* navigation) override {
      // Only the first ready-to-commit posts a load. Without the flag the posted load would reach
      // this point too and post another one, with no end.
      if (posted)
        return;
      posted = true;
      // Posted and not called, so that the commit now being announced is sent before the new load
      // starts. A direct call would repeat the ready-to-commit rows above.
      SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, BindOnce(
                         [](WeakPtr<WebContents> contents, std::string url) {
                           // The task may run after the contents is gone, in which case the weak
                           // pointer is null and nothing is loaded.
                           if (contents)
                             contents->LoadUrl(CanonicalUrl(url));
                         },
                         contents->GetWeakPtr(), next));
    }
    WebContents* contents;
    std::string next;
    bool posted = false;
  } posting(contents.get());
  posting.next = g;
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(f)));
  ASSERT_TRUE(recorder.WaitForLine("load " + g))
      << ::testing::PrintToString(recorder.log());
  // The replaced navigation has to be reported as ended without a commit, and g has to be the
  // document that stays. The live renderer shows that its answer for f was not held against it.
  EXPECT_TRUE(recorder.Has("finish " + f + " committed=0 error=-3"));
  EXPECT_FALSE(contents->IsCrashed());
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), g);
}

// The embedder may keep a cross-site load in the current renderer.
TEST_F(WebContentsTest, EmbedderMayKeepACrossSiteLoadInItsRenderer) {
  struct KeepingClient : ContentBrowserClient {
    // Agrees to whatever process and site it is asked about, and notes the site so that the number
    // of questions can be checked as well.
    bool IsSuitableProcessForSite(int process_id,
                                  const std::string& site) override {
      asked.push_back(site);
      return true;
    }
    std::vector<std::string> asked;
  } client;
  ContentClient content;
  // The client is reached through a global pointer, while both objects it leads to are locals of
  // this test.
  ContentClientInitializer::SetBrowser(&content, &client);
  SetContentClient(&content);
  struct ClearClient {
    // Runs at every way out of the test, failed assertions included. It is declared after the two
    // clients and before the contents, so the contents is closed while the client is still set,
    // and the pointer is cleared before the clients die.
    ~ClearClient() { SetContentClient(nullptr); }
  } clear_client;
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(WriteFixture("a.html", "<p>a"))));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  const int process_id = contents->GetRenderProcessHost()->GetId();
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl("data:text/html,<p>b")));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  // Asked exactly once: the first load raised no question, and the cross-site one was asked about
  // by its site, which for a data: URL is just 'data:'.
  EXPECT_THAT(client.asked, ElementsAre("data:"));
  EXPECT_FALSE(recorder.Has("host-changed"));
  EXPECT_EQ(contents->GetRenderProcessHost()->GetId(), process_id);
}

TEST_F(WebContentsTest, EachContentsHasItsOwnRendererWhichEndsWithIt) {
  std::unique_ptr<WebContents> a = NewContents();
  std::unique_ptr<WebContents> b = NewContents();
  // The renderer is there from creation on, before anything is loaded.
  ASSERT_TRUE(a->GetRenderProcessHost());
  ASSERT_TRUE(b->GetRenderProcessHost());
  EXPECT_NE(a->GetRenderProcessHost(), b->GetRenderProcessHost());
  EXPECT_NE(a->GetSiteInstance()->GetBrowsingInstanceId(),
            b->GetSiteInstance()->GetBrowsingInstanceId());

  // Closing the page leaves its renderer with nothing to host: it exits 0.
  ProcessExitWaiter waiter(a->GetRenderProcessHost());
  // The waiter was attached above because the host can no longer be reached once the contents is
  // gone.
  a.reset();
  EXPECT_EQ(waiter.Wait(), TerminationStatus::kNormalExit);
}

// http(s) documents come through the network factory; redirects are
// followed one by one (each reported), a redirect away from the network
// fails, and sub-resources load through the same factory.
TEST_F(WebContentsTest, HttpDocumentsFollowRedirectsAndLoadScripts) {
  // Declared before the contents, so it still answers until they are closed.
  test::LoopbackServer server;
  // Two hops with different codes, 302 and then 301, to show that both are followed and that each
  // is reported by itself.
  server.AddRoute("/start", test::RedirectRoute("/middle", 302));
  server.AddRoute("/middle", test::RedirectRoute("/page", 301));
  server.AddRoute(
      "/page",
      test::LoopbackRoute{
          .headers = {{"Content-Type", "text/html; charset=utf-8"}},
          .body = "<title>Served</title><script src='/app.js'></script>"
                  "<script src='/gone.js' onerror=\"console.log('404 "
                  "refused')\"></script>"});
  // The last 5 characters of the document's URL are '/page', so the line shows that the script
  // runs in the final document and not under the address first asked for.
  server.AddRoute("/app.js",
                  test::LoopbackRoute{
                      .headers = {{"Content-Type", "text/javascript"}},
                      .body = "console.log('app from ' + document.URL.slice(-5))"});
  // The body is a working script on purpose. Had it been run in spite of the 404, a console line
  // '1' would break the exact log below.
  server.AddRoute("/gone.js", test::LoopbackRoute{.status = 404,
                                                  .body = "console.log(1)"});
  server.AddRoute("/to-file", test::RedirectRoute("file:///etc/passwd"));
  ASSERT_TRUE(server.Start());

  WebContents::CreateParams params;
  // NewContents does not set this factory, so the contents is created here by hand.
  params.network_loader_factory = environment_.GetNetworkLoaderFactory();
  ASSERT_TRUE(params.network_loader_factory);
  std::unique_ptr<WebContents> contents = WebContents::Create(params);
  WebContentsRecorder recorder(contents.get());
  const std::string page = server.UrlFor("/page");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/start"))));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  // The start names the URL asked for; from ready-to-commit on, the lines name the URL that the
  // redirects led to.
  EXPECT_THAT(recorder.log(),
              ElementsAre("start " + server.UrlFor("/start"),
                          "redirect " + server.UrlFor("/middle"),
                          "redirect " + page, "ready-to-commit " + page,
                          "finish " + page + " committed=1 error=0",
                          "title Served", "console 1 app from /page",
                          "console 1 404 refused", "dom-content-loaded",
                          "load " + page));
  // The chain includes both ends: the first URL, each hop, and the one that committed.
  EXPECT_THAT(recorder.last_redirect_chain(),
              ElementsAre(server.UrlFor("/start"), server.UrlFor("/middle"),
                          page));

  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/to-file"))));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  // The failure is filed under the http URL that sent the redirect, not under the file: URL it
  // pointed to.
  EXPECT_TRUE(recorder.Has("fail-load " + server.UrlFor("/to-file") + " " +
                           std::to_string(kNetErrorUnsafeRedirect)));

  // Without a network factory, http(s) fails plainly.
  std::unique_ptr<WebContents> offline = NewContents();
  WebContentsRecorder offline_recorder(offline.get());
  ASSERT_TRUE(offline->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(offline_recorder.WaitForLoadStop());
  // The same error that gopher: gets: without a factory, http has no loader, just like a scheme
  // that is not known. The page itself is still being served.
  EXPECT_TRUE(offline_recorder.Has(
      "fail-load " + page + " " + std::to_string(kNetErrorUnknownUrlScheme)));
}

// A page may make its title as long as it likes; the main process keeps the
// first MiB, cut between characters.
TEST_F(WebContentsTest, LongTitlesAreCutBetweenCharacters) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  // The title is 1 + 2 * 600000 = 1200001 bytes, above the limit of 1048576. The single 'a' shifts
  // the two-byte letters to odd offsets; without it the limit would fall between two letters and
  // the cut would prove nothing.
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(
      "data:text/html;charset=utf-8,<script>document.title = 'a' + "
      "'%C3%A9'.repeat(600000)</script>")));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  const std::string& title = contents->GetTitle();
  // 'a' then two-byte letters: a MiB would end inside one.
  EXPECT_EQ(title.size(), (1u << 20) - 1);
  // The cut keeps 'a' and 524287 whole letters, 1048575 bytes. The last two bytes must form a
  // complete letter and not end in a lone first byte.
  EXPECT_EQ(title.substr(title.size() - 2), "\xC3\xA9");
}

// A renderer that cannot be launched leaves a contents without a page that
// refuses loads, and nothing else happens.
TEST_F(WebContentsTest, NoRendererNoPage) {
  // Turned on before the contents is created, because creation already tries to launch the
  // renderer. The switch is static and stays on until it is turned off below.
  ContentTestApi::SetExecFailure(true);
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  // Create still returns an object, so the missing page shows only here: the main frame is null
  // and has to be checked before use.
  EXPECT_EQ(contents->GetPrimaryMainFrame(), nullptr);
  EXPECT_FALSE(contents->LoadUrl(CanonicalUrl("data:text/html,<p>x")));
  EXPECT_FALSE(contents->Reload());
  EXPECT_FALSE(contents->LoadUrl(CanonicalUrl("not a url")));
  // The refused calls are told by their return value alone; no watcher hears of a start, a failure
  // or a crash.
  EXPECT_TRUE(recorder.log().empty());
  // Turned off before the next load, which has to try the launch again for the same contents.
  ContentTestApi::SetExecFailure(false);
  // Once renderers launch again, the same contents gets its page.
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl("data:text/html,<p>y")));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_TRUE(recorder.Has("load data:text/html,<p>y"));
}

// Works on a policy object of its own, with made-up process ids; no renderer is started and no
// file has to exist.
TEST(ProcessAccessPolicyTest, GrantsCoverTheirTreeOnly) {
  ProcessAccessPolicy policy;
  policy.Add(7);
  // A grant covers the directory itself and what lies below it, after dots are resolved:
  // pages/./sub/../a.js becomes pages/a.js and passes, pages/../secret becomes /srv/app/secret and
  // fails. Names are matched whole, so pages-other is not inside pages, and the parent is not
  // covered either.
  policy.GrantReadFile(7, NativePath("/srv/app/pages"));
  // Relative paths are not taken as grants: the table below expects even the very same path to be
  // refused.
  policy.GrantReadFile(7, NativePath("relative/ignored"));
  policy.GrantReadFile(8, NativePath("/"));  // unknown process: ignored
  struct Case {
    int process;
    const char* path;
    bool allowed;
  };
  // clang-format off
  const Case kCases[] = {
      {7, "/srv/app/pages", true},
      {7, "/srv/app/pages/index.html", true},
      {7, "/srv/app/pages/./sub/../a.js", true},
      {7, "/srv/app/pages/../secret", false},
      {7, "/srv/app/pages-other/a.js", false},
      {7, "/srv/app", false},
      {7, "relative/ignored", false},
      {8, "/srv/app/pages/index.html", false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(policy.CanReadFile(c.process, NativePath(c.path)), c.allowed);
  }
  // data: and about:blank need no grant. A file: URL is judged by the same grants as CanReadFile,
  // and a scheme such as gopher: is refused outright.
  EXPECT_TRUE(policy.CanRequestUrl(7, CanonicalUrl("data:text/plain,x")));
  EXPECT_TRUE(policy.CanRequestUrl(7, CanonicalUrl("about:blank")));
  EXPECT_TRUE(
      policy.CanRequestUrl(7, CanonicalUrl("file:///srv/app/pages/a.js")));
  EXPECT_FALSE(policy.CanRequestUrl(7, CanonicalUrl("file:///etc/passwd")));
  EXPECT_FALSE(policy.CanRequestUrl(7, CanonicalUrl("gopher://x/")));
  // Removing a process takes its grants along, so the directory that was readable above is refused
  // afterwards.
  policy.Remove(7);
  EXPECT_FALSE(policy.CanReadFile(7, NativePath("/srv/app/pages")));
}

}  // namespace
}  // namespace engine
