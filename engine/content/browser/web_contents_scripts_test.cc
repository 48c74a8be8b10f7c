// Scripts of pages in real renderers, served by loopback servers: module
// graphs with static and dynamic imports, async classic scripts, script
// load and error events, documents in legacy charsets, and the CORS check
// of cross-origin module and crossorigin scripts.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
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
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

LoopbackRoute Script(
    std::string body,
    std::vector<std::pair<std::string, std::string>> extra = {}) {
  return BodyRoute("text/javascript", std::move(body), std::move(extra));
}

LoopbackRoute Page(std::string body,
                   std::string content_type = "text/html; charset=utf-8") {
  return BodyRoute(std::move(content_type), std::move(body));
}

int RequestsFor(const test::LoopbackServer& server, const std::string& path) {
  std::vector<test::LoopbackRequest> log = server.RequestLog();
  return int(std::count_if(log.begin(), log.end(),
                           [&](const test::LoopbackRequest& request) {
                             return request.path == path;
                           }));
}

class WebContentsScriptsTest : public ::testing::Test {
 protected:
  std::unique_ptr<WebContents> NewContents() {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    EXPECT_TRUE(params.network_loader_factory);
    return WebContents::Create(params);
  }

  // Loads `url` in a new contents and waits for its load to end; the
  // console texts of info level and above.
  std::vector<std::string> LoadAndReadConsole(const std::string& url) {
    contents_ = NewContents();
    recorder_ = std::make_unique<WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(CanonicalUrl(url)));
    EXPECT_TRUE(recorder_->WaitForLoadStop());
    return recorder_->ConsoleTexts();
  }

  test::BrowserTestEnvironment environment_;
  std::unique_ptr<WebContents> contents_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// Module scripts wait for the parser and run in document order with the
// deferred classic ones; their graphs (a shared module imported three
// times, a dynamic import) evaluate each module once, with import.meta.url
// the module's own URL; nomodule scripts do not run.
TEST_F(WebContentsScriptsTest, ModuleGraphsRunAfterParsingEachModuleOnce) {
  test::LoopbackServer server;
  server.AddRoute(
      "/page", Page("<script>console.log('classic 1')</script>"
                    "<script type=module src='/app/main.js'></script>"
                    "<script type=module>import {name} from './app/lib.js';"
                    "console.log('inline module ' + name + ' ' + "
                    "(import.meta.url === document.URL))</script>"
                    "<script defer src='/deferred.js'></script>"
                    "<script nomodule>console.log('nomodule ran')</script>"
                    "<script nomodule src='/deferred.js'></script>"
                    "<p id=last>end</p>"
                    "<script src='/app/classic.js'></script>"
                    "<script>import('./app/lib.js').then(m => "
                    "console.log('dynamic from inline classic ' + m.name));"
                    "console.log('classic 2 ' + document.readyState);"
                    "document.addEventListener('DOMContentLoaded', () => "
                    "console.log('DOMContentLoaded'));"
                    "window.addEventListener('load', () => console.log('load'))"
                    "</script>"));
  server.AddRoute(
      "/app/main.js",
      Script("import {name, count} from './lib.js';"
             "import './dir/leaf.js';"
             "console.log('main sees ' + name + ' ' + "
             "!!document.getElementById('last') + ' ' + "
             "import.meta.url.slice(-12));"
             "import('./dynamic.js').then(m => "
             "console.log('dynamic ' + m.value + ' ' + count()));"));
  server.AddRoute("/app/lib.js",
                  Script("export const name = 'lib'; let n = 0;"
                         "export function count() { return ++n; }"
                         "console.log('lib evaluated ' + "
                         "import.meta.url.slice(-11));"));
  server.AddRoute("/app/dir/leaf.js",
                  Script("import {count} from '../lib.js';"
                         "console.log('leaf ' + count());"));
  server.AddRoute("/app/dynamic.js",
                  Script("import {count} from '/app/lib.js';"
                         "export const value = 'dyn' + count();"));
  server.AddRoute("/deferred.js", Script("console.log('deferred classic ' + "
                                         "document.readyState)"));
  // A classic script's import() resolves against the script's own URL.
  server.AddRoute("/app/classic.js",
                  Script("import('./dir/../lib.js').then(m => "
                         "console.log('dynamic from classic ' + m.name));"));
  ASSERT_TRUE(server.Start());

  std::vector<std::string> console = LoadAndReadConsole(server.UrlFor("/page"));
  std::vector<std::string> without_dynamic;
  for (const std::string& text : console) {
    if (text.rfind("dynamic", 0) != 0)
      without_dynamic.push_back(text);
  }
  // The dynamic imports from classic scripts may start the shared module's
  // evaluation; it still runs once, before the module scripts.
  EXPECT_THAT(
      without_dynamic,
      ElementsAre("classic 1", "classic 2 loading", "lib evaluated /app/lib.js",
                  "leaf 1", "main sees lib true /app/main.js",
                  "inline module lib true", "deferred classic interactive",
                  "DOMContentLoaded", "load"));
  // The dynamic import shares the module: its count is the second call.
  auto dynamic = std::find(console.begin(), console.end(), "dynamic dyn2 3");
  ASSERT_NE(dynamic, console.end()) << ::testing::PrintToString(console);
  EXPECT_LT(dynamic - console.begin(),
            std::find(console.begin(), console.end(), "load") - console.begin())
      << "the load event waits for the dynamic import";
  EXPECT_THAT(console, Contains("dynamic from classic lib"));
  EXPECT_THAT(console, Contains("dynamic from inline classic lib"));
  EXPECT_EQ(RequestsFor(server, "/app/lib.js"), 1);
  EXPECT_EQ(RequestsFor(server, "/deferred.js"), 1) << "nomodule is skipped";
}

// An application's own pages load their modules from files (and data:
// URLs), which send no CORS headers.
TEST_F(WebContentsScriptsTest, FilePagesLoadModulesBesideThem) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  ASSERT_TRUE(WriteFile(temp.GetPath().Append("util.mjs"),
                        "export const where = import.meta.url.slice(-9);"));
  ASSERT_TRUE(WriteFile(
      temp.GetPath().Append("page.html"),
      "<script type=module>import {where} from './util.mjs';"
      "const data = await import('data:text/javascript,export default 7');"
      "console.log('file module ' + where + ' ' + data.default)</script>"));
  const std::string url =
      "file://" + temp.GetPath().Append("page.html").value();
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 file module"))
      << ::testing::PrintToString(recorder.log());
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("file module /util.mjs 7"));
}

// What fails in a module graph is a console error with the URL of the
// module concerned: an import that cannot be fetched (the script's error
// event, its body never run), one that does not resolve, a syntax error and
// an evaluation error (the script's load event still fires); a dynamic
// import of a missing module rejects.
TEST_F(WebContentsScriptsTest, ModuleErrorsAreReportedWithTheModuleUrl) {
  test::LoopbackServer server;
  server.AddRoute(
      "/page",
      Page("<script type=module src='/broken-import.js' "
           "onerror=\"console.log('broken import: error event')\" "
           "onload=\"console.log('broken import: load event')\"></script>"
           "<script type=module src='/throws.js' "
           "onload=\"console.log('throws: load event')\"></script>"
           "<script type=module src='/syntax.js' "
           "onload=\"console.log('syntax: load event')\"></script>"
           "<script type=module>import 'bare-name';</script>"
           "<script type=module src='/page-not-script' "
           "onerror=\"console.log('html module: error event')\"></script>"
           "<script type=module>import('./missing.js').catch(e => "
           "console.log('dynamic import rejected ' + e.name))</script>"));
  server.AddRoute("/broken-import.js",
                  Script("import './missing.js'; console.log('never runs')"));
  server.AddRoute("/throws.js",
                  Script("\nthrow new Error('evaluation failed')"));
  server.AddRoute("/syntax.js", Script("export const = 1;"));
  server.AddRoute("/page-not-script", Page("console.log('html ran')"));
  ASSERT_TRUE(server.Start());

  std::vector<std::string> console = LoadAndReadConsole(server.UrlFor("/page"));
  EXPECT_THAT(console, Not(Contains(HasSubstr("never runs"))));
  EXPECT_THAT(console, Not(Contains(HasSubstr("html ran"))));
  EXPECT_THAT(console, Not(Contains("broken import: load event")));
  const std::string page = server.UrlFor("/page");
  const std::vector<std::string>& sources = recorder_->console_sources();
  EXPECT_THAT(
      sources,
      Contains("0 Cannot load the module " + server.UrlFor("/missing.js") +
               ": the server answered 404 " + server.UrlFor("/missing.js")));
  EXPECT_THAT(sources, Contains("2 Uncaught Error: evaluation failed " +
                                server.UrlFor("/throws.js")));
  EXPECT_THAT(sources, Contains(AllOf(HasSubstr("Uncaught SyntaxError"),
                                      HasSubstr(server.UrlFor("/syntax.js")))));
  EXPECT_THAT(sources,
              Contains(AllOf(HasSubstr("Cannot resolve the module specifier "
                                       "\"bare-name\""),
                             HasSubstr(page))));
  EXPECT_THAT(sources, Contains(AllOf(HasSubstr("is no JavaScript type"),
                                      HasSubstr("text/html"))));
  // Element events, in document order after parsing.
  std::vector<std::string> events;
  for (const std::string& text : console) {
    if (text.find("event") != std::string::npos ||
        text.rfind("dynamic", 0) == 0) {
      events.push_back(text);
    }
  }
  EXPECT_THAT(events,
              ElementsAre("broken import: error event", "throws: load event",
                          "syntax: load event", "html module: error event",
                          "dynamic import rejected TypeError"));
  EXPECT_EQ(RequestsFor(server, "/missing.js"), 1);
}

// An async script runs as soon as it arrives, here while the parser waits
// for a slow parser-blocking script; external scripts fire load or error.
TEST_F(WebContentsScriptsTest, AsyncClassicScriptsRunAsSoonAsFetched) {
  test::LoopbackServer server;
  server.AddRoute(
      "/page",
      Page("<script async src='/async.js' "
           "onload=\"console.log('async: load event')\"></script>"
           "<script async src='/gone.js' "
           "onerror=\"console.log('async gone: error event')\"></script>"
           "<script defer src='/deferred.js'></script>"
           "<script src='/slow.js' "
           "onload=\"console.log('slow: load event')\"></script>"
           "<p id=end>end</p>"));
  server.AddRoute("/async.js",
                  Script("console.log('async ran ' + document.readyState + "
                         "' ' + !!document.getElementById('end'))"));
  server.AddRoute("/deferred.js", Script("console.log('deferred ran ' + "
                                         "!!document.getElementById('end'))"));
  LoopbackRoute slow =
      Script("console.log('slow ran');//" + std::string(64, ' '));
  slow.slow_piece_bytes = 32;
  slow.slow_pause_ms = 400;
  server.AddRoute("/slow.js", slow);
  ASSERT_TRUE(server.Start());

  std::vector<std::string> console = LoadAndReadConsole(server.UrlFor("/page"));
  std::vector<std::string> async_lines;
  std::vector<std::string> others;
  for (const std::string& text : console)
    (text.rfind("async", 0) == 0 ? async_lines : others).push_back(text);
  EXPECT_THAT(others,
              ElementsAre("slow ran", "slow: load event", "deferred ran true"));
  EXPECT_THAT(async_lines, ::testing::UnorderedElementsAre(
                               "async ran loading false", "async: load event",
                               "async gone: error event"));
  EXPECT_LT(
      std::find(console.begin(), console.end(), "async: load event") -
          console.begin(),
      std::find(console.begin(), console.end(), "slow ran") - console.begin())
      << ::testing::PrintToString(console);
}

// A document in another charset, named by its response or its <meta>, reads
// right; a byte-order mark wins over both; the web's aliases and its
// fallback for unknown labels hold; classic scripts without a charset read
// as their document.
TEST_F(WebContentsScriptsTest, LegacyCharsetsDecodeFromHeaderOrMeta) {
  // "日本語" in Shift_JIS, "Привет" in windows-1251, "€" in windows-1252.
  const std::string kShiftJis = "\x93\xFA\x96\x7B\x8C\xEA";
  const std::string kCyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2";
  struct Case {
    const char* name;
    std::string content_type;
    std::string body;
    const char* title;
  };
  const Case kCases[] = {
      {"shift-jis-header", "text/html; charset=Shift_JIS",
       "<title>" + kShiftJis + "</title>", "日本語"},
      {"shift-jis-meta", "text/html",
       "<meta charset=\"shift_jis\"><title>" + kShiftJis + "</title>",
       "日本語"},
      {"cyrillic-header", "text/html; charset=windows-1251",
       "<title>" + kCyrillic + "</title>", "Привет"},
      {"cyrillic-meta", "text/html",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=windows-1251\"><title>" +
           kCyrillic + "</title>",
       "Привет"},
      // An unknown label in the header leaves the <meta> to say.
      {"unknown-header", "text/html; charset=no-such-charset",
       "<meta charset=windows-1251><title>" + kCyrillic + "</title>", "Привет"},
      {"latin1-is-1252", "text/html; charset=ISO-8859-1",
       "<title>\x80 caf\xE9</title>", "€ café"},
      {"unknown-meta-is-utf8", "text/html",
       "<meta charset=no-such-charset><title>caf\xC3\xA9</title>", "café"},
      {"bom-wins", "text/html; charset=windows-1251",
       "\xEF\xBB\xBF<meta charset=windows-1251><title>caf\xC3\xA9</title>",
       "café"},
  };
  test::LoopbackServer server;
  for (const Case& c : kCases)
    server.AddRoute(std::string("/") + c.name, Page(c.body, c.content_type));
  server.AddRoute("/script-page", Page("<script src='/cyrillic.js'></script>",
                                       "text/html; charset=koi8-r"));
  // "Привет" in KOI8-R.
  server.AddRoute("/cyrillic.js",
                  Script("console.log('\xF0\xD2\xC9\xD7\xC5\xD4')"));
  ASSERT_TRUE(server.Start());

  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    ASSERT_TRUE(contents->LoadUrl(
        CanonicalUrl(server.UrlFor(std::string("/") + c.name))));
    ASSERT_TRUE(recorder.WaitForLoadStop());
    EXPECT_EQ(contents->GetTitle(), c.title);
  }
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/script-page"))));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("Привет"));
}

// Module scripts from another origin, and classic ones marked crossorigin,
// reach script only when the server allows the page's origin (which the
// main process sends); a refusal is the element's error event and a console
// error naming CORS, and the body never runs. Scripts without crossorigin
// load as they always did.
TEST_F(WebContentsScriptsTest, CrossOriginModulesNeedTheServersConsent) {
  test::LoopbackServer other;
  LoopbackRoute allowed = Script("console.log('allowed ran')");
  allowed.allow_request_origin = true;
  other.AddRoute("/allowed.js", allowed);
  other.AddRoute("/wildcard.js",
                 Script("console.log('wildcard ran')",
                        {{"Access-Control-Allow-Origin", "*"}}));
  other.AddRoute("/refused.js", Script("console.log('refused ran')"));
  other.AddRoute(
      "/other-origin.js",
      Script("console.log('other origin ran')",
             {{"Access-Control-Allow-Origin", "http://elsewhere.example"}}));
  other.AddRoute("/credentials-star.js",
                 Script("console.log('credentials star ran')",
                        {{"Access-Control-Allow-Origin", "*"}}));
  LoopbackRoute credentials_missing =
      Script("console.log('credentials missing ran')");
  credentials_missing.allow_request_origin = true;
  other.AddRoute("/credentials-missing.js", credentials_missing);
  LoopbackRoute credentials_ok =
      Script("console.log('credentials ok ran')",
             {{"Access-Control-Allow-Credentials", "true"}});
  credentials_ok.allow_request_origin = true;
  other.AddRoute("/credentials-ok.js", credentials_ok);
  other.AddRoute("/classic.js", Script("console.log('classic ran')"));
  ASSERT_TRUE(other.Start());
  auto at_other = [&](const std::string& path) { return other.UrlFor(path); };

  test::LoopbackServer page_server;
  page_server.AddRoute(
      "/page",
      Page("<script type=module src='" + at_other("/allowed.js") +
           "'></script>"
           "<script type=module src='" +
           at_other("/wildcard.js") +
           "'></script>"
           "<script type=module src='" +
           at_other("/refused.js") +
           "' onerror=\"console.log('refused: error event')\"></script>"
           "<script type=module src='" +
           at_other("/other-origin.js") +
           "'></script>"
           "<script type=module src='/redirected.js' "
           "onerror=\"console.log('redirected: error event')\"></script>"
           "<script type=module crossorigin=use-credentials src='" +
           at_other("/credentials-star.js") +
           "'></script>"
           "<script type=module crossorigin=use-credentials src='" +
           at_other("/credentials-missing.js") +
           "'></script>"
           "<script type=module crossorigin=use-credentials src='" +
           at_other("/credentials-ok.js") +
           "'></script>"
           "<script crossorigin src='" +
           at_other("/classic.js") +
           "' onerror=\"console.log('crossorigin classic: error event')\">"
           "</script>"
           "<script src='" +
           at_other("/classic.js") +
           "?no-cors'></script>"
           "<script type=module src='/same.js'></script>"));
  // Same origin first, then to the other origin without its consent.
  page_server.AddRoute("/redirected.js",
                       test::RedirectRoute(at_other("/refused.js")));
  page_server.AddRoute("/same.js", Script("console.log('same origin ran')"));
  ASSERT_TRUE(page_server.Start());
  const std::string origin =
      "http://127.0.0.1:" + std::to_string(page_server.port());

  std::vector<std::string> console =
      LoadAndReadConsole(page_server.UrlFor("/page"));
  for (const char* ran : {"allowed ran", "wildcard ran", "credentials ok ran",
                          "classic ran", "same origin ran"}) {
    EXPECT_THAT(console, Contains(ran));
  }
  for (const char* refused :
       {"refused ran", "other origin ran", "credentials star ran",
        "credentials missing ran"}) {
    EXPECT_THAT(console, Not(Contains(refused)));
  }
  EXPECT_EQ(std::count(console.begin(), console.end(), "classic ran"), 1);
  for (const char* event : {"refused: error event", "redirected: error event",
                            "crossorigin classic: error event"}) {
    EXPECT_THAT(console, Contains(event));
  }
  const std::vector<std::string>& sources = recorder_->console_sources();
  for (const char* path :
       {"/refused.js", "/other-origin.js", "/credentials-star.js",
        "/credentials-missing.js", "/classic.js"}) {
    EXPECT_THAT(sources, Contains(AllOf(HasSubstr("CORS refused"),
                                        HasSubstr(at_other(path)))))
        << path;
  }
  // The origin goes with cors requests to other origins only (after a
  // redirect too).
  for (const test::LoopbackRequest& request : other.RequestLog()) {
    SCOPED_TRACE(request.target);
    const bool no_cors = request.target == "/classic.js?no-cors";
    EXPECT_EQ(request.GetHeader("Origin"), no_cors ? "" : origin);
  }
  for (const test::LoopbackRequest& request : page_server.RequestLog()) {
    SCOPED_TRACE(request.target);
    EXPECT_EQ(request.GetHeader("Origin"), "");
  }
  EXPECT_EQ(RequestsFor(other, "/refused.js"), 2) << "direct and redirected";
}

}  // namespace
}  // namespace engine
