// The browser client's say in a page, with real renderers: the preferences
// it gives a new contents reach the page's renderer before its first
// document, and the factories it hands the engine serve navigations to a
// scheme of its own and a document's sub-resources; a document without a
// file factory reads no local file; the interfaces it registers for a frame
// are the ones that frame's renderer gets, and no others.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/base/named_threads.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/interfaces/engine_web_preferences.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Serves "vtest:<name>" from a table of data: URLs, logging each request.
class TableLoaderFactory : public UrlLoaderFactory {
 public:
  // The table is taken by value, so each factory has its own copy, while `requests` is a raw
  // pointer to the caller's log, which must outlive the factory.
  TableLoaderFactory(std::map<std::string, std::string> pages,
                     std::vector<std::string>* requests)
      : pages_(std::move(pages)),
        requests_(requests),
        data_(MakeRefCounted<DataUrlLoaderFactory>(
            GetTaskRunnerForRole(ThreadRole::kIO))) {}

  std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      ResourceRequestRecord request,
      UrlLoaderClient* client) override {
    // Logged before the lookup and before the URL is replaced, so the log shows the address asked
    // for, including one the table does not have.
    requests_->push_back(request.url.spec());
    auto page = pages_.find(request.url.spec());
    // The request is handed on under the data: URL of its table entry, so the data loader does the
    // actual serving. An unknown address gets the text "missing" instead of a network error.
    request.url = CanonicalUrl(page == pages_.end()
                                   ? std::string("data:,missing")
                                   : page->second);
    return data_->CreateLoaderAndStart(request_id, options,
                                       std::move(request), client);
  }
  // Clones share this object, so their requests land in the same log.
  scoped_refptr<UrlLoaderFactory> Clone() override { return this; }

 private:
  ~TableLoaderFactory() override = default;

  const std::map<std::string, std::string> pages_;
  std::vector<std::string>* const requests_;
  const scoped_refptr<UrlLoaderFactory> data_;
};

// Tests set the public fields before loading and read the recorded calls afterwards. The loader
// factories and the binders hold raw pointers into this object, so it has to outlive them.
class HookingClient : public ContentBrowserClient {
 public:
  void OverrideWebPreferences(WebContents* contents,
                              EngineWebPreferences* preferences) override {
    ++preference_calls;
    preferences->javascript_enabled = scripts_enabled;
  }
  scoped_refptr<UrlLoaderFactory> CreateNavigationLoaderFactory(
      const std::string& scheme,
      int frame_tree_node_id,
      const FileReadPolicy& file_policy) override {
    // Every scheme asked about is recorded, also those declined below with null.
    navigation_schemes.push_back(scheme);
    if (scheme != "vtest")
      return nullptr;
    // The factory copies `pages` at this moment, so a change made to the table afterwards reaches
    // only factories created later.
    return MakeRefCounted<TableLoaderFactory>(pages, &requests);
  }
  void RegisterSubresourceLoaderFactories(
      int process_id,
      int routing_id,
      const FileReadPolicy& file_policy,
      LoaderFactoryMap* factories) override {
    // The keys are collected before "vtest" is added, so the record shows what the map held
    // without the client's entry: "file;" for a map with just a file factory, "" for an empty one.
    std::string schemes;
    for (const auto& [scheme, factory] : *factories)
      schemes += scheme + ";";
    registered_maps.push_back(schemes);
    (*factories)["vtest"] = MakeRefCounted<TableLoaderFactory>(pages, &requests);
  }

  void RegisterFrameBinders(RenderFrameHost* frame,
                            FrameInterfaceBinderMap* binders) override {
    ++frame_binder_fills;
    // The kind is bound now, and the frame and the pipe end are supplied when the binder runs.
    // Both binder maps lead to the same Bind, so the kind is what tells a test which map served a
    // request.
    binders->Add("vornelle.test.Plain",
                 BindRepeating(&HookingClient::Bind, Unretained(this),
                               std::string("plain")));
  }
  void RegisterFrameAssociatedBinders(
      RenderFrameHost* frame,
      FrameInterfaceBinderMap* binders) override {
    ++associated_binder_fills;
    binders->Add("vornelle.test.Associated",
                 BindRepeating(&HookingClient::Bind, Unretained(this),
                               std::string("associated")));
  }
  void Bind(const std::string& kind,
            RenderFrameHost* frame,
            ipc::ScopedEndpoint end) {
    bound.push_back(kind + (end.is_valid() ? " valid" : " invalid"));
    bound_frames.push_back(frame);
    // The end is stored so that its pipe stays open; dropping it would close the pipe, which is
    // the very signal a test takes for a refused interface.
    bound_ends.push_back(std::move(end));
    // Runs after everything is recorded, so a test woken by it finds the vectors filled. Tests
    // that do not wait for a binder leave it empty.
    if (on_bound)
      on_bound.Run();
  }

  int frame_binder_fills = 0;
  int associated_binder_fills = 0;
  std::vector<std::string> bound;
  std::vector<RenderFrameHost*> bound_frames;
  std::vector<ipc::ScopedEndpoint> bound_ends;
  RepeatingClosure on_bound;

  bool scripts_enabled = true;
  int preference_calls = 0;
  std::map<std::string, std::string> pages;
  std::vector<std::string> requests;
  std::vector<std::string> navigation_schemes;
  // The schemes each commit's map held on entry.
  std::vector<std::string> registered_maps;
};

class WebContentsClientHooksTest : public test::PageFilesTest {
 protected:
  void SetUp() override {
    PageFilesTest::SetUp();
    // The browser client is put into content_ before content_ is published, so no caller of the
    // global client can see it without one.
    ContentClientInitializer::SetBrowser(&content_, &client_);
    SetContentClient(&content_);
  }
  // TearDown runs before the fixture's members are destroyed, so the global pointer is cleared
  // while content_ still exists.
  void TearDown() override { SetContentClient(nullptr); }

  // Being the first member it is destroyed last, after content_ and client_.
  test::BrowserTestEnvironment environment_;
  HookingClient client_;
  ContentClient content_;
};

TEST_F(WebContentsClientHooksTest, PreferencesReachTheRendererBeforeItsPage) {
  const std::string external =
      WriteFixture("external.js", "console.log('external ran')");
  const std::string page = WriteFixture(
      "page.html",
      "<title>Kept</title><script>document.title = 'Changed';"
      "console.log('inline ran')</script><script src='external.js'></script>"
      "<p>text");
  struct Case {
    bool scripts_enabled;
    std::vector<std::string> console;
    std::string title;
  };
  // The page starts with the title "Kept" and an inline script changes it. With scripts off
  // neither the inline nor the external one may run, so the console stays empty and the title
  // stays as the markup gave it.
  const Case cases[] = {
      {true, {"inline ran", "external ran"}, "Changed"},
      {false, {}, "Kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scripts_enabled);
    client_.scripts_enabled = c.scripts_enabled;
    client_.preference_calls = 0;
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    // Checked before any load: creating the contents already asked the client, exactly once, so
    // the setting is there for the first document.
    EXPECT_EQ(client_.preference_calls, 1);
    EXPECT_EQ(contents->GetWebPreferences().javascript_enabled,
              c.scripts_enabled);
    WebContentsRecorder recorder(contents.get());
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
    ASSERT_TRUE(recorder.WaitForLine("load "));
    // A plain external script runs before its page's load event, so after the load entry both
    // texts have arrived or never will.
    EXPECT_EQ(recorder.ConsoleTexts(), c.console);
    EXPECT_EQ(contents->GetTitle(), c.title);
  }
}

TEST_F(WebContentsClientHooksTest, ClientFactoriesServeItsSchemeAndFiles) {
  // The page draws on three sources in order: a script of the client's own scheme, a script from a
  // local file, and an inline one. The inline text "after" proves that the refused file did not
  // stop the parser.
  client_.pages = {
      {"vtest:page",
       "data:text/html,<script src='vtest:script'></script>"
       "<script src='" +
           WriteFixture("secret.js", "console.log('secret')") +
           "'></script><script>console.log('after')</script>"},
      {"vtest:script", "data:text/javascript,console.log('from vtest')"},
  };
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl("vtest:page")));
  ASSERT_TRUE(recorder.WaitForLine("load vtest:page"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(client_.navigation_schemes, ElementsAre("vtest"));
  // The document came through the navigation factory and the script through the sub-resource one;
  // both write to the client's single log, so their order can be checked. The file's URL is absent
  // because the client's factory is not asked for it.
  EXPECT_THAT(client_.requests, ElementsAre("vtest:page", "vtest:script"));
  // The page is no file document: it has no file factory, so the file is
  // never read, and the page goes on.
  EXPECT_THAT(client_.registered_maps, ElementsAre(""));
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("from vtest", "after"));

  // A file document's map holds the engine's file loader; the client's
  // answer null leaves file: navigations to it.
  const std::string file_page =
      WriteFixture("page.html", "<script src='near.js'></script>");
  // The script must exist before the load, as the page names it by a relative address and finds it
  // beside itself.
  WriteFixture("near.js", "console.log('near')");
  // Cleared so that the checks below see only the second navigation.
  client_.navigation_schemes.clear();
  client_.registered_maps.clear();
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(file_page)));
  ASSERT_TRUE(recorder.WaitForLine("load " + file_page));
  EXPECT_THAT(client_.navigation_schemes, ElementsAre("file"));
  EXPECT_THAT(client_.registered_maps, ElementsAre("file;"));
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("near"));
}

TEST_F(WebContentsClientHooksTest, FramesGetOnlyTheInterfacesRegistered) {
  const std::string page = WriteFixture("page.html", "<p>page");
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  struct Case {
    std::string fragment;
    // The binder that runs, or "" when the renderer sees its pipe close.
    std::string bound;
  };
  const Case cases[] = {
      {"vornelle.test.Plain", "plain valid"},
      {"associated-vornelle.test.Associated", "associated valid"},
      // Each kind of request is served from its own map only.
      {"associated-vornelle.test.Plain", ""},
      {"vornelle.test.Associated", ""},
      {"vornelle.test.Missing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    client_.bound.clear();
    client_.bound_frames.clear();
    recorder.Clear();
    // Each case has a new loop, since a loop that has already quit could not wait for the next
    // binder.
    RunLoop bound_loop;
    client_.on_bound = bound_loop.QuitClosure();
    // The fragment tells the page's renderer which interface to ask for, and an "associated-"
    // prefix makes it an associated request. Only the fragment differs between cases, and the fill
    // counts checked at the end rely on the frame host staying the same.
    const std::string url = page + "#bind-" + c.fragment;
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    if (!c.bound.empty()) {
      ASSERT_TRUE(test::WaitFor(bound_loop));
      EXPECT_EQ(client_.bound, std::vector<std::string>{c.bound});
      EXPECT_EQ(client_.bound_frames,
                std::vector<RenderFrameHost*>{contents->GetPrimaryMainFrame()});
    } else {
      // Cuts an "associated-" prefix off the name. Where the fragment has no dash, rfind returns
      // npos, and npos + 1 wraps to 0, so the whole fragment is kept.
      const std::string name = c.fragment.substr(c.fragment.rfind('-') + 1);
      // The closed pipe has to be seen before the check below, which would otherwise pass simply
      // because the request had not arrived yet.
      ASSERT_TRUE(recorder.WaitForObserverEntry("closed " + name));
      EXPECT_THAT(client_.bound, IsEmpty());
    }
  }
  // The closure belongs to the last case's loop, which is gone by now.
  client_.on_bound.Reset();
  // One frame host: each map was filled once, at its first request.
  EXPECT_EQ(client_.frame_binder_fills, 1);
  // Two of the five cases are associated requests and three are plain ones, so a map filled again
  // for each request would count 2 here and 3 above.
  EXPECT_EQ(client_.associated_binder_fills, 1);
  EXPECT_FALSE(contents->IsCrashed());
}

TEST(FrameInterfaceBinderMapTest, NamesAreCheckedAndKeepTheirFirstBinder) {
  FrameInterfaceBinderMap binders;
  std::vector<std::string> runs;
  // Makes a binder that notes its tag in `runs`, adding " without end" if the pipe end it receives
  // is invalid. It ignores the frame, which is why TryBind can be given a null one below.
  auto binder = [&](const std::string& tag) {
    return BindRepeating(
        [](std::vector<std::string>* runs, const std::string& tag,
           RenderFrameHost*, ipc::ScopedEndpoint end) {
          runs->push_back(tag + (end.is_valid() ? "" : " without end"));
        },
        &runs, tag);
  };
  struct Case {
    std::string name;
    bool added;
  };
  // The cases share one map, so their order counts: the second row is refused only because the
  // first took the name. The two long names sit on either side of the limit: exactly kMaxNameBytes
  // is accepted, one more is not.
  const Case cases[] = {
      {"vornelle.a.First", true},
      {"vornelle.a.First", false},  // taken
      {"vornelle.a.Second_2-b", true},
      {"", false},
      {"has space", false},
      {"slash/name", false},
      {std::string(FrameInterfaceBinderMap::kMaxNameBytes, 'n'), true},
      {std::string(FrameInterfaceBinderMap::kMaxNameBytes + 1, 'n'), false},
  };
  // The tag is cut to 20 characters to keep the very long names short. The first name has 16, so
  // its tag is the full name that the last check expects.
  for (const Case& c : cases)
    EXPECT_EQ(binders.Add(c.name, binder(c.name.substr(0, 20))), c.added)
        << c.name;
  // A valid, unused name is still refused when its binder is null, and it does not join the names
  // counted next.
  EXPECT_FALSE(binders.Add("vornelle.a.Null", FrameInterfaceBinderMap::Binder()));
  // Three of the eight rows were added. Index 1 being the second name shows that names come in the
  // order they were added: sorted, the long name of n's would be first and push the second name to
  // index 2.
  EXPECT_EQ(binders.GetNames().size(), 3u);
  EXPECT_EQ(binders.GetNames()[1], "vornelle.a.Second_2-b");

  auto [ours, theirs] = ipc::ScopedEndpoint::CreatePair();
  EXPECT_TRUE(binders.TryBind(nullptr, "vornelle.a.First", std::move(theirs)));
  EXPECT_FALSE(binders.TryBind(nullptr, "vornelle.a.Missing",
                               ipc::ScopedEndpoint::CreatePair().second));
  // A single entry means that the missing name ran no binder, and the absence of " without end"
  // means that the pipe end arrived valid.
  EXPECT_THAT(runs, ElementsAre("vornelle.a.First"));
}

}  // namespace
}  // namespace engine
