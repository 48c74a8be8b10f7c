// Dedicated workers of pages with real renderers: messages echoed with
// transferred array buffers, importScripts, the error events (in the
// worker, then at the page's Worker unless prevented), terminate of
// an endless worker, the renderer's cap and the constructor's refusals.
// Each page checks through script and reports each result as a console
// line; the worker scripts are files beside the page.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;

// Runs worker scripts in real pages and compares what each page reports with a list of strings.
// RunPage writes the worker files and a page made of this harness and the test's script, loads it
// in a new WebContents and waits for the line that done() logs. What report() logged before that
// comes back in log order, without its console prefix. A script must therefore call done() after
// its last report, since the log is read as soon as that line is seen. Strings are reported as
// they are, other values as JSON.
constexpr char kHarness[] =
    "<script>"
    "function report(name, value) {"
    "  console.log('r ' + name + ' ' + (typeof value === 'string' ? value :"
    "    JSON.stringify(value)));"
    "}"
    "function thrown(f) {"
    "  try { f(); return 'none'; } catch (e) {"
    "    return e.name + (e instanceof DOMException ? ' dom' : '') +"
    "      (e instanceof TypeError ? ' type' : ''); }"
    "}"
    "function done() { console.log('done'); }"
    "</script>";

// The worker scripts every page may start.
const std::pair<const char*, const char*> kWorkerScripts[] = {
    {"echo.js",
     "onmessage = e => {"
     "  const out = new ArrayBuffer(4);"
     "  const view = e.data.buffer ? new Uint8Array(e.data.buffer) : [];"
     "  postMessage({echo: e.data.text, size: view.length, first: view[0],"
     "    out}, [out]);"
     "  if (out.byteLength !== 0) postMessage('not detached');"
     "};"
     "addEventListener('message', e => console.log('worker heard ' +"
     "  e.data.text));"},
    {"imports.js",
     "importScripts('lib.js', 'lib2.js');"
     "let missing;"
     "try { importScripts('missing.js'); } catch (e) { missing = e.name; }"
     "let other;"
     "try { importScripts('http://other.test/x.js'); } catch (e) {"
     "  other = e.name; }"
     "postMessage([libValue, lib2Value, missing, other, self === globalThis,"
     "  location.pathname.endsWith('/imports.js')]);"},
    {"lib.js", "var libValue = 42;"},
    {"lib2.js", "var lib2Value = libValue + 1;"},
    {"throws.js",
     "setTimeout(() => { undefinedFunction(); }, 0);"},
    {"handles.js",
     "self.onerror = (message, file, line, column, error) => {"
     "  postMessage(['onerror', message, line, error instanceof Error]);"
     "  return true;"
     "};"
     "addEventListener('error', e => postMessage(['listener',"
     "  e.defaultPrevented]));"
     "setTimeout(() => { throw new Error('kept'); }, 0);"
     "setTimeout(() => postMessage('later'), 5);"},
    {"endless.js", "postMessage('started'); for (;;) {}"},
    {"idle.js", "onmessage = e => postMessage(e.data);"},
    {"closes.js", "postMessage('closing'); close(); postMessage('after');"
                  "setTimeout(() => postMessage('timer'), 0);"},
};

// Gives each RunPage call a WebContents of its own, destroyed before the call returns, so the
// calls share only the files and the environment.
class WebContentsWorkersTest : public test::PageFilesTest {
 protected:
  // Returns the reports in the order they were logged. A non-null |console| also gets each other
  // console line, prefix included, and so the final "console 1 done" too.
  std::vector<std::string> RunPage(const std::string& name,
                                   const std::string& script,
                                   std::vector<std::string>* console = nullptr) {
    // The files must exist before the load, because the page's script may start a worker as soon
    // as it runs.
    for (const auto& [file, text] : kWorkerScripts)
      WriteFixture(file, text);
    const std::string url =
        WriteFixture(name + ".html", std::string(kHarness) + "<script>" +
                                         script + "\n</script>");
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    // Attached before LoadUrl so that no early line is missed. Declared after the contents, it is
    // destroyed first, while the contents it was given still exists.
    WebContentsRecorder recorder(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    // An ASSERT cannot be used in a function that returns a value. After a failed wait the reports
    // logged so far are still returned, and the whole log is printed.
    EXPECT_TRUE(recorder.WaitForLine("console 1 done"))
        << ::testing::PrintToString(recorder.log());
    std::vector<std::string> lines;
    for (const std::string& line : recorder.log()) {
      // The prefix is 12 characters long: "console 1 r detached 0" is returned as "detached 0".
      if (line.rfind("console 1 r ", 0) == 0)
        lines.push_back(line.substr(12));
      else if (console && line.rfind("console ", 0) == 0)
        console->push_back(line);
    }
    return lines;
  }

  // Outlives the contents, which is a local of RunPage.
  test::BrowserTestEnvironment environment_;
};

// One row of the table: a page's script and the reports it must give, all of them and in this
// order.
struct Page {
  // Also the page's file name, so it must differ between rows: "echo" is written as echo.html.
  const char* name;
  const char* script;
  std::vector<std::string> expected;
};

// Reports are compared in order, so each script chains its steps through message and error
// handlers. In "echo" the transfer leaves the page's buffer at 0 bytes while the worker sees 3
// bytes starting with 7; the refused closed port leaves |kept| at its 2 bytes, as a failed post
// detaches nothing. In "worker-handles-errors" self.onerror returns true, so the listener added
// after it sees defaultPrevented set and the page's onerror stays silent. In "errors" a script
// that fails to load gives a plain Event, hence the false.
TEST_F(WebContentsWorkersTest, PagesRunDedicatedWorkers) {
  // "terminate" needs a worker that does not return to its event loop: endless.js posts once and
  // then spins, and a post after terminate() must not throw. "closes" expects only the message
  // sent before close(); the probe's two 50 ms delays give 'after' and 'timer' time to arrive if
  // they were sent. "cap" fills all 16 places, has the next worker refused, then frees one place
  // with terminate() and shows that a new worker runs. In "refusals" 'none' means that the
  // constructor did not throw.
  const Page kPages[] = {
      {"echo",
       "const w = new Worker('echo.js');"
       "const buffer = new Uint8Array([7, 8, 9]).buffer;"
       "w.postMessage({text: 'hi', buffer}, [buffer]);"
       "report('detached', buffer.byteLength);"
       "report('clone error', thrown(() => w.postMessage(() => 1)));"
       "report('twice', thrown(() => w.postMessage(1, [buffer, buffer])));"
       "const closed = new MessageChannel().port1; closed.close();"
       "const kept = new ArrayBuffer(2);"
       "report('closed port', thrown(() => w.postMessage(kept,"
       "  [kept, closed])) + ' ' + kept.byteLength);"
       "report('receiver', thrown(() => Worker.prototype.postMessage.call({},"
       "  1)));"
       "let listened = false;"
       "w.addEventListener('message', () => { listened = true; });"
       "w.onmessage = e => {"
       "  report('reply', [e.data.echo, e.data.size, e.data.first,"
       "    e.data.out.byteLength, e instanceof MessageEvent, e.isTrusted]);"
       "  setTimeout(() => { report('listener', listened); done(); }, 0);"
       "};",
       {"detached 0", "clone error DataCloneError dom",
        "twice DataCloneError dom", "closed port DataCloneError dom 2", "receiver TypeError type",
        "reply [\"hi\",3,7,4,true,true]", "listener true"}},
      {"imports",
       "const w = new Worker('imports.js');"
       "w.onmessage = e => { report('imports', e.data); done(); };",
       {"imports [42,43,\"NetworkError\",\"NetworkError\",true,true]"}},
      {"errors",
       "const w = new Worker('throws.js');"
       "w.onerror = e => {"
       "  report('error', [e instanceof ErrorEvent, e.message,"
       "    e.filename.endsWith('/throws.js'), e.lineno]);"
       "  e.preventDefault();"
       "  const missing = new Worker('missing.js');"
       "  missing.addEventListener('error', e => {"
       "    report('missing', [e instanceof ErrorEvent, e.type]); done(); });"
       "};",
       {"error [true,\"Uncaught ReferenceError: undefinedFunction is not "
        "defined\",true,1]",
        "missing [false,\"error\"]"}},
      {"worker-handles-errors",
       "const w = new Worker('handles.js');"
       "const heard = [];"
       "w.onerror = () => heard.push('reached the page');"
       "w.onmessage = e => {"
       "  heard.push(e.data);"
       "  if (e.data === 'later') { report('heard', heard); done(); }"
       "};",
       {"heard [[\"onerror\",\"Uncaught Error: kept\",1,true],"
        "[\"listener\",true],\"later\"]"}},
      {"terminate",
       "const w = new Worker('endless.js');"
       "w.onmessage = e => {"
       "  w.terminate();"
       "  report('terminated', e.data);"
       "  w.postMessage('ignored');"
       "  const next = new Worker('idle.js');"
       "  next.onmessage = e => { report('next', e.data); done(); };"
       "  next.postMessage('still works');"
       "};",
       {"terminated started", "next still works"}},
      {"closes",
       "const w = new Worker('closes.js');"
       "const heard = [];"
       "w.onmessage = e => heard.push(e.data);"
       "const probe = new Worker('idle.js');"
       "probe.onmessage = () => setTimeout(() => {"
       "  report('closes', heard); done(); }, 50);"
       "setTimeout(() => probe.postMessage(1), 50);",
       {"closes [\"closing\"]"}},
      {"cap",
       "const workers = [];"
       "for (let i = 0; i < 16; ++i) workers.push(new Worker('idle.js'));"
       "report('seventeenth', thrown(() => new Worker('idle.js')));"
       "workers[0].terminate();"
       "const last = new Worker('idle.js');"
       "last.onmessage = e => { report('after terminate', e.data); done(); };"
       "last.postMessage('ran');",
       {"seventeenth QuotaExceededError dom", "after terminate ran"}},
      {"refusals",
       "report('other origin', thrown(() =>"
       "  new Worker('http://other.test/w.js')));"
       "report('invalid', thrown(() => new Worker('http://[')));"
       "report('module', thrown(() => new Worker('idle.js', {type: 'module'})));"
       "report('bad type', thrown(() => new Worker('idle.js', {type: 'x'})));"
       "report('no new', thrown(() => Worker('idle.js')));"
       "report('no url', thrown(() => new Worker()));"
       "done();",
       {"other origin SecurityError dom", "invalid SyntaxError dom",
        "module none", "bad type TypeError type",
        "no new TypeError type", "no url TypeError type"}},
  };
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    // A mismatch does not stop the loop, so the remaining pages still run.
    EXPECT_EQ(RunPage(page.name, page.script), page.expected);
  }
}

// The worker's console reaches the page's; an error the page does not
// prevent is a console error too.
TEST_F(WebContentsWorkersTest, WorkerConsoleAndErrorsReachThePageConsole) {
  // Receives the lines that are not reports; the script makes none, so RunPage's result is not
  // used.
  std::vector<std::string> console;
  // The reply from echo.js starts throws.js, whose error the page hears without preventing it. The
  // handler puts done() off with a timer, so that the console error that follows an unprevented
  // event can be logged before the page finishes.
  RunPage("console",
          "const w = new Worker('echo.js');"
          "w.postMessage({text: 'there'});"
          "w.onmessage = () => {"
          "  const t = new Worker('throws.js');"
          "  t.onerror = () => setTimeout(done, 0);"
          "};",
          &console);
  // A superset, because the log also holds "console 1 done". Script logs carry the number 1 here
  // and the uncaught error the number 3.
  EXPECT_THAT(console,
              ::testing::IsSupersetOf(
                  {"console 1 worker heard there",
                   "console 3 Uncaught ReferenceError: undefinedFunction is "
                   "not defined"}));
}

}  // namespace
}  // namespace engine
