// Cookies and web storage of pages in real renderers: document.cookie over
// the partition's cookie store, localStorage shared by the pages of an
// origin with storage events, sessionStorage per page, persistence, the
// quota, clearing by the browser, and forged storage requests.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/local_storage_context.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::BodyRoute;
using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

LoopbackRoute Page(std::string body,
                   std::vector<std::pair<std::string, std::string>> extra = {}) {
  return BodyRoute("text/html; charset=utf-8", std::move(body), std::move(extra));
}

class TestBrowserContext : public BrowserContext {
 public:
  TestBrowserContext(NativePath path, bool off_the_record)
      : path_(std::move(path)), off_the_record_(off_the_record) {}
  ~TestBrowserContext() override {
    NotifyWillBeDestroyed();
    DestroyKeyedServices();
    ShutdownStoragePartitions();
  }
  NativePath GetPath() const override { return path_; }
  bool IsOffTheRecord() const override { return off_the_record_; }

 private:
  const NativePath path_;
  const bool off_the_record_;
};

// A page of the origin: one per contents, its console read back.
struct TestPage {
  std::unique_ptr<WebContents> contents;
  std::unique_ptr<WebContentsRecorder> recorder;

  bool HasConsole(const std::string& text) const {
    std::vector<std::string> console = recorder->ConsoleTexts();
    return std::find(console.begin(), console.end(), text) != console.end();
  }
  [[nodiscard]] bool WaitForConsole(const std::string& text) {
    return recorder->WaitUntil([&] { return HasConsole(text); });
  }
  // The console lines starting with "storage".
  std::vector<std::string> StorageEvents() const {
    std::vector<std::string> events;
    for (const std::string& text : recorder->ConsoleTexts()) {
      if (text.rfind("storage", 0) == 0)
        events.push_back(text);
    }
    return events;
  }
  void Run(const std::string& source) {
    FrameScriptParams params;
    params.source = source;
    params.want_result = false;
    contents->ExecuteScript(params, BindOnce([](FrameScriptResult) {}));
  }
};

class WebContentsStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    server_.AddRoute("/page", Page("<p>page"));
    server_.AddRoute(
        "/set-cookies",
        Page("<p>set", {{"Set-Cookie", "secret=1; HttpOnly"},
                        {"Set-Cookie", "visible=2"}}));
    ASSERT_TRUE(server_.Start());
  }

  BrowserContext* NewBrowserContext(const std::string& name,
                                    bool off_the_record = true) {
    contexts_.push_back(std::make_unique<TestBrowserContext>(
        temp_dir_.GetPath().Append(name), off_the_record));
    return contexts_.back().get();
  }

  // Loads `url` in a new contents of `context` and waits for its load.
  TestPage Load(BrowserContext* context, const std::string& url) {
    StoragePartition* partition = context->GetDefaultStoragePartition();
    WebContents::CreateParams params;
    params.network_loader_factory =
        environment_.CreateNetworkLoaderFactoryFor(partition);
    EXPECT_TRUE(params.network_loader_factory);
    params.storage_partition = partition;
    TestPage page;
    page.contents = WebContents::Create(params);
    page.recorder = std::make_unique<WebContentsRecorder>(page.contents.get());
    EXPECT_TRUE(page.contents->LoadUrl(CanonicalUrl(url)));
    EXPECT_TRUE(page.recorder->WaitForLoadStop());
    return page;
  }

  // Runs `source` in `page` and waits for the line it logs last; the
  // console lines it logged before.
  std::vector<std::string> RunAndRead(TestPage& page,
                                      const std::string& source) {
    const std::string done = "done " + std::to_string(++runs_);
    const size_t before = page.recorder->ConsoleTexts().size();
    page.Run(source + ";console.log('" + done + "')");
    EXPECT_TRUE(page.WaitForConsole(done));
    std::vector<std::string> console = page.recorder->ConsoleTexts();
    std::vector<std::string> lines(console.begin() + long(before),
                                   console.end());
    if (!lines.empty() && lines.back() == done)
      lines.pop_back();
    return lines;
  }

  std::string Url(const std::string& path) const {
    return server_.UrlFor(path);
  }
  std::string OtherOriginUrl(const std::string& path) const {
    return server_.UrlFor("localhost", path);
  }

  test::BrowserTestEnvironment environment_;
  ScopedTempDir temp_dir_;
  test::LoopbackServer server_;
  // Destroyed before the environment's network service and after the
  // contents (which the tests hold).
  std::vector<std::unique_ptr<TestBrowserContext>> contexts_;
  int runs_ = 0;
};

// document.cookie reads and writes the partition's cookies for the
// document's URL: two pages of an origin share them, another host and
// another partition see none; http-only cookies the server set stay
// invisible and cannot be replaced by script, and the store's rules refuse
// a Secure cookie over http; opaque documents read "" and write nothing.
TEST_F(WebContentsStorageTest, DocumentCookieFollowsTheStoreRules) {
  BrowserContext* context = NewBrowserContext("a");
  TestPage setter = Load(context, Url("/set-cookies"));
  EXPECT_THAT(RunAndRead(setter,
                         "console.log('[' + document.cookie + ']');"
                         "document.cookie = 'a=1; path=/';"
                         "document.cookie = 'secret=forged';"
                         "document.cookie = 'made=1; HttpOnly';"
                         "document.cookie = 'secure=1; Secure';"
                         "document.cookie = 12;"
                         "console.log('[' + document.cookie + ']')"),
              ElementsAre("[visible=2]", "[visible=2; a=1; 12]"));

  TestPage same_origin = Load(context, Url("/page"));
  EXPECT_THAT(RunAndRead(same_origin, "console.log(document.cookie)"),
              ElementsAre("visible=2; a=1; 12"));
  // The http-only cookie went with the request, unchanged by script.
  std::vector<test::LoopbackRequest> log = server_.RequestLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().path, "/page");
  EXPECT_THAT(log.back().GetHeader("Cookie"), HasSubstr("secret=1"));

  TestPage other_host = Load(context, OtherOriginUrl("/page"));
  EXPECT_THAT(RunAndRead(other_host, "console.log('[' + document.cookie + ']')"),
              ElementsAre("[]"));

  TestPage other_partition = Load(NewBrowserContext("b"), Url("/page"));
  EXPECT_THAT(
      RunAndRead(other_partition, "console.log('[' + document.cookie + ']')"),
      ElementsAre("[]"));

  TestPage opaque = Load(context, "data:text/html,<p>opaque");
  EXPECT_THAT(RunAndRead(opaque,
                         "document.cookie = 'd=1';"
                         "console.log('[' + document.cookie + ']')"),
              ElementsAre("[]"));
  EXPECT_THAT(RunAndRead(same_origin, "console.log(document.cookie)"),
              ElementsAre("visible=2; a=1; 12"));

  // A srcdoc frame's document has its parent's cookies.
  same_origin.Run(
      "const f = document.createElement('iframe');"
      "f.srcdoc = '<scr' + 'ipt>document.cookie = \"s=1\";"
      "console.log(\"srcdoc \" + document.cookie)</scr' + 'ipt>';"
      "document.body.appendChild(f)");
  EXPECT_TRUE(same_origin.WaitForConsole("srcdoc visible=2; a=1; 12; s=1"))
      << ::testing::PrintToString(same_origin.recorder->ConsoleTexts());
}

// The Storage interface as pages use it: methods, named properties, keys
// in order, String() conversions and argument errors.
TEST_F(WebContentsStorageTest, StorageInterfaceMembers) {
  BrowserContext* context = NewBrowserContext("a");
  TestPage page = Load(context, Url("/page"));
  EXPECT_THAT(
      RunAndRead(page,
                 "const s = localStorage;"
                 "console.log(s instanceof Storage, s === window.localStorage,"
                 "  s.length, s.getItem('x'));"
                 "s.setItem('b', 2); s.a = {}; s['c'] = 'three';"
                 "console.log(s.length, s.key(0), s.key(2), s.key(3),"
                 "  s.getItem('b'), s.a, typeof s.getItem);"
                 "console.log(Object.keys(s).join(), 'c' in s, 'zz' in s);"
                 "s.setItem('getItem', 'shadowed');"
                 "console.log(typeof s.getItem, s.getItem('getItem'));"
                 "delete s.c; s.removeItem('b'); s.removeItem('nothing');"
                 "console.log(Object.keys(s).join());"
                 "console.log(s.key(1), s.key(0), s.key(1));"
                 "s.aa = 1; console.log(s.key(1), s.key(2));"
                 "s.removeItem('aa');"
                 "s.setItem('\\u00e9\\ud83d\\ude00', '\\ud800');"
                 "console.log(s.getItem('\\u00e9\\ud83d\\ude00') === '\\ud800');"
                 "s.clear(); console.log(s.length);"
                 "for (const call of [() => s.setItem('k'), () => s.getItem(),"
                 "    () => Storage.prototype.getItem.call({}, 'k'),"
                 "    () => new Storage()]) {"
                 "  try { call(); console.log('no error'); }"
                 "  catch (e) { console.log(e.name); } }"),
      ElementsAre("true true 0 null",
                  "3 a c null 2 [object Object] function",
                  "a,b,c true false", "function shadowed", "a,getItem",
                  "getItem a getItem", "aa getItem", "true",
                  "0", "TypeError", "TypeError", "TypeError", "TypeError"));
}

// Two pages of an origin share localStorage: each change reaches the other
// as a storage event (never the writer), and its copy follows; each page
// has its own sessionStorage; another origin sees nothing of either.
TEST_F(WebContentsStorageTest, LocalStorageIsSharedWithStorageEvents) {
  BrowserContext* context = NewBrowserContext("a");
  const std::string listen =
      "window.addEventListener('storage', e => console.log('storage', "
      "e.key, e.oldValue, e.newValue, e.url.split('/').pop(),"
      "e.storageArea === localStorage, e.isTrusted, e instanceof StorageEvent,"
      "e.bubbles, e.cancelable))";
  TestPage first = Load(context, Url("/page"));
  RunAndRead(first, listen + ";localStorage.length;sessionStorage.s = 'first'");
  TestPage second = Load(context, Url("/page#2"));
  EXPECT_THAT(RunAndRead(second,
                         listen + ";console.log(sessionStorage.s);"
                                  "localStorage.k = 'v1';"
                                  "localStorage.setItem('k', 'v2');"
                                  "localStorage.removeItem('k');"
                                  "localStorage.n = 'kept'"),
              ElementsAre("undefined"));
  ASSERT_TRUE(first.WaitForConsole("storage n null kept page#2 true true true "
                                   "false false"));
  EXPECT_THAT(first.StorageEvents(),
              ElementsAre("storage k null v1 page#2 true true true false false",
                          "storage k v1 v2 page#2 true true true false false",
                          "storage k v2 null page#2 true true true false false",
                          "storage n null kept page#2 true true true false "
                          "false"));
  EXPECT_THAT(RunAndRead(first,
                         "console.log(localStorage.n, localStorage.length,"
                         "sessionStorage.s);localStorage.clear()"),
              ElementsAre("kept 1 first"));
  ASSERT_TRUE(second.WaitForConsole(
      "storage null null null page true true true false false"));
  EXPECT_THAT(second.StorageEvents(),
              ElementsAre("storage null null null page true true true false "
                          "false"));
  EXPECT_THAT(RunAndRead(second, "console.log(localStorage.length)"),
              ElementsAre("0"));

  TestPage other = Load(context, OtherOriginUrl("/page"));
  EXPECT_THAT(RunAndRead(other,
                         listen + ";console.log(localStorage.length,"
                                  "sessionStorage.length);"
                                  "localStorage.o = 'other'"),
              ElementsAre("0 0"));
  EXPECT_THAT(RunAndRead(first, "localStorage.after = 1"), ElementsAre());
  EXPECT_THAT(RunAndRead(other, "console.log(localStorage.length)"),
              ElementsAre("1"));
  EXPECT_THAT(other.StorageEvents(), ElementsAre());
}

// Documents of opaque origins, and pages without a storage partition, have
// no storage and no cookies.
TEST_F(WebContentsStorageTest, DocumentsWithoutStorage) {
  const std::string probe =
      "for (const name of ['localStorage', 'sessionStorage', "
      "    'localStorage']) {"
      "  try { window[name]; console.log('no error'); }"
      "  catch (e) { console.log(e.name); } }"
      "document.cookie = 'c=1'; console.log('[' + document.cookie + ']')";
  const std::vector<std::string> expected = {"SecurityError", "SecurityError",
                                             "SecurityError", "[]"};
  BrowserContext* context = NewBrowserContext("a");
  TestPage opaque = Load(context, "data:text/html,<p>opaque");
  EXPECT_EQ(RunAndRead(opaque, probe), expected);

  WebContents::CreateParams params;
  params.network_loader_factory = environment_.GetNetworkLoaderFactory();
  TestPage unpartitioned;
  unpartitioned.contents = WebContents::Create(params);
  unpartitioned.recorder =
      std::make_unique<WebContentsRecorder>(unpartitioned.contents.get());
  ASSERT_TRUE(unpartitioned.contents->LoadUrl(CanonicalUrl(Url("/page"))));
  ASSERT_TRUE(unpartitioned.recorder->WaitForLoadStop());
  EXPECT_EQ(RunAndRead(unpartitioned, probe), expected);
}

// Each area holds at most 5 MiB of UTF-16 keys and values: a change past it
// throws QuotaExceededError and changes nothing; a smaller value still fits.
TEST_F(WebContentsStorageTest, QuotaExceededLeavesTheAreaAsItWas) {
  BrowserContext* context = NewBrowserContext("a");
  TestPage page = Load(context, Url("/page"));
  const std::string script =
      "for (const s of [localStorage, sessionStorage]) {"
      "  const mib = 'x'.repeat(512 * 1024);"  // 1 MiB in UTF-16
      "  s.big = mib.repeat(4);"
      "  try { s.more = mib; console.log('stored'); }"
      "  catch (e) { console.log(e.name, e instanceof Error); }"
      "  console.log(s.length, s.more);"
      "  s.more = 'x'.repeat(512 * 1024 - 10);"
      "  console.log(s.length);"
      "  try { s.big = mib.repeat(5); console.log('stored'); }"
      "  catch (e) { console.log(e.name); }"
      "  console.log(s.big.length === 4 * mib.length);"
      "}";
  const std::vector<std::string> expected = {
      "QuotaExceededError true", "1 undefined", "2", "QuotaExceededError",
      "true"};
  std::vector<std::string> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_THAT(RunAndRead(page, script), ElementsAreArray(twice));
  // The main process kept what the page's copy did.
  TestPage second = Load(context, Url("/page"));
  EXPECT_THAT(RunAndRead(second,
                         "console.log(localStorage.length, "
                         "localStorage.big.length)"),
              ElementsAre("2 2097152"));
}

// A persistent partition keeps local storage in its database: a new
// renderer reads it, and so does a new browser context on the directory;
// session storage is the page's alone and goes with it.
TEST_F(WebContentsStorageTest, LocalStoragePersists) {
  BrowserContext* context = NewBrowserContext("disk", /*off_the_record=*/false);
  int first_process = 0;
  {
    TestPage page = Load(context, Url("/page"));
    ASSERT_TRUE(page.contents->GetRenderProcessHost());
    first_process = page.contents->GetRenderProcessHost()->GetId();
    RunAndRead(page,
               "localStorage.kept = 'yes'; localStorage.gone = 'no';"
               "localStorage.removeItem('gone');"
               "localStorage.setItem('\\ud83d\\ude00', '');"
               "sessionStorage.s = 1");
  }
  {
    TestPage page = Load(context, Url("/page"));
    ASSERT_TRUE(page.contents->GetRenderProcessHost());
    EXPECT_NE(page.contents->GetRenderProcessHost()->GetId(), first_process);
    EXPECT_THAT(RunAndRead(page,
                           "console.log(Object.keys(localStorage).length, "
                           "localStorage.kept, sessionStorage.length)"),
                ElementsAre("2 yes 0"));
  }
  contexts_.clear();
  context = NewBrowserContext("disk", /*off_the_record=*/false);
  TestPage page = Load(context, Url("/page"));
  EXPECT_THAT(RunAndRead(page,
                         "console.log(localStorage.kept, localStorage.gone,"
                         "localStorage.getItem('\\ud83d\\ude00') === '')"),
              ElementsAre("yes undefined true"));
}

// Clearing a storage key in the partition removes its cookies and local
// storage, and the pages of the origin read the area again; another
// origin's data stays.
TEST_F(WebContentsStorageTest, ClearingReachesThePages) {
  BrowserContext* context = NewBrowserContext("a");
  TestPage page = Load(context, Url("/page"));
  TestPage other = Load(context, OtherOriginUrl("/page"));
  RunAndRead(page, "localStorage.k = 'v'; document.cookie = 'c=1'");
  RunAndRead(other, "localStorage.k = 'other'");
  const std::string origin = Url("/").substr(0, Url("/").size() - 1);
  RunLoop run_loop;
  context->GetDefaultStoragePartition()->ClearData(
      StoragePartition::kRemoveDataMaskAll, origin, run_loop.QuitClosure());
  run_loop.Run();
  EXPECT_THAT(RunAndRead(page,
                         "console.log(localStorage.length, localStorage.k,"
                         "'[' + document.cookie + ']')"),
              ElementsAre("0 undefined []"));
  EXPECT_THAT(RunAndRead(other, "console.log(localStorage.k)"),
              ElementsAre("other"));
}

// A renderer asking for storage of another origin than its document's is
// ended; other pages go on.
TEST_F(WebContentsStorageTest, ForgedStorageRequestsEndOnlyThatRenderer) {
  BrowserContext* context = NewBrowserContext("a");
  TestPage honest = Load(context, Url("/page"));
  RunAndRead(honest, "localStorage.k = 'v'");
  const std::string killed =
      std::to_string(int(TerminationStatus::kKilledByHost));
  for (const char* forgery :
       {"storage-of-another-origin", "storage-change-of-another-origin",
        "storage-of-an-opaque-origin"}) {
    SCOPED_TRACE(forgery);
    StoragePartition* partition = context->GetDefaultStoragePartition();
    WebContents::CreateParams params;
    params.network_loader_factory =
        environment_.CreateNetworkLoaderFactoryFor(partition);
    params.storage_partition = partition;
    std::unique_ptr<WebContents> forger = WebContents::Create(params);
    WebContentsRecorder recorder(forger.get());
    ASSERT_TRUE(forger->LoadUrl(
        CanonicalUrl(Url("/page") + "#forge-" + std::string(forgery))));
    ASSERT_TRUE(recorder.WaitForLine("gone "));
    EXPECT_TRUE(recorder.Has("gone " + killed));
  }
  ASSERT_TRUE(honest.contents->GetRenderProcessHost());
  EXPECT_TRUE(honest.contents->GetRenderProcessHost()->IsAlive());
  EXPECT_THAT(RunAndRead(honest, "console.log(localStorage.k)"),
              ElementsAre("v"));
}

}  // namespace
}  // namespace engine
