// What dedicated workers can use, in real renderers against loopback
// servers: message ports passed between the page and workers and between
// two workers, the transfer rules, the data classes, navigator, location
// and the global's events, module workers with static and dynamic imports
// and failed ones, fetch and XMLHttpRequest on the worker's own channel
// with the page's CORS checks, and importScripts on that channel while the
// page's thread is busy. Each page logs "= <result>" lines and then
// "done".
#include <memory>
#include <string>
#include <vector>

#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/browser_context.h"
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
using ::testing::ElementsAreArray;

// Loads small pages that start dedicated workers and compares what the pages log with the lines
// each test expects. A test fills one or two loopback servers with routes built from strings,
// starts them, and hands a page's URL to RunPage, which opens it in a new WebContents and collects
// console texts until "done". Results go from worker to page by postMessage, or by a cookie where
// the page cannot take messages, and from page to test through the console. The fixture keeps the
// latest contents and recorder, so a test can navigate further or read more of the console after
// RunPage returns.
LoopbackRoute Body(std::string content_type, std::string body) {
  return BodyRoute(std::move(content_type), std::move(body));
}

// The content type matters as much as the text: a browser refuses a module script that is not
// served with a JavaScript type, so module and classic workers and their imports are all served
// through here.
LoopbackRoute Script(std::string body) {
  return Body("text/javascript", std::move(body));
}

// A page running `steps` in an async function with `log`, `next` (the
// next message event at a worker or port), `failure` (the next error
// event) and `thrown` (the name of what a call threw).
LoopbackRoute WorkerPage(const std::string& steps) {
  // A throw in `steps` becomes a "threw" line and "done" still follows, so the test fails on a
  // readable mismatch. A promise that never settles is different: "done" is then not logged.
  // `next` and `failure` assign the handler property, so a later call on the same target replaces
  // the earlier handler. Call them before the page yields to its event loop, or the event may
  // already have passed; on a MessagePort, setting onmessage is also what starts delivery.
  return Body(
      "text/html; charset=utf-8",
      "<!doctype html><script>"
      "const log = (text) => console.log('= ' + text);"
      "const next = (target) => new Promise(resolve => {"
      "  target.onmessage = resolve; });"
      "const failure = (target) => new Promise(resolve => {"
      "  target.onerror = resolve; });"
      "const thrown = (f) => { try { f(); return 'none'; }"
      "  catch (e) { return e.name; } };"
      "(async () => { try {" +
          steps +
          "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
          "console.log('done'); })();</script>");
}

// The worker scripts every page may start.
// clang-format off
const std::pair<const char*, const char*> kWorkerScripts[] = {
    {"/idle.js", "onmessage = e => postMessage(e.data);"},
    {"/ports.js",
     "onmessage = e => {"
     "  const port = e.ports[0];"
     "  port.onmessage = m => port.postMessage('worker got ' + m.data);"
     "  const back = new MessageChannel();"
     "  back.port1.onmessage = m => back.port1.postMessage('echo ' + m.data);"
     "  postMessage({ports: e.ports.length,"
     "               isPort: port instanceof MessagePort}, [back.port2]);"
     "};"},
    {"/burst.js",
     "onmessage = e => {"
     "  if (!e.ports.length) { postMessage('synced'); return; }"
     "  const port = e.ports[0];"
     "  for (let i = 0; i < 5; ++i) port.postMessage(i);"
     "  port.close();"
     "  port.postMessage('after close');"
     "};"},
    {"/relay-a.js",
     "onmessage = e => {"
     "  const port = e.ports[0];"
     "  port.onmessage = m => postMessage('a heard ' + m.data);"
     "  port.postMessage('ping');"
     "};"},
    {"/relay-b.js",
     "onmessage = e => {"
     "  const port = e.ports[0];"
     "  port.onmessage = m => port.postMessage('pong after ' + m.data);"
     "};"},
    {"/transfer.js",
     "const closed = new MessageChannel().port1; closed.close();"
     "const buffer = new ArrayBuffer(4);"
     "let error;"
     "try { postMessage(buffer, [buffer, closed]); } catch (e) { error = e; }"
     "postMessage([error.name, error instanceof DOMException,"
     "             buffer.byteLength]);"},
    {"/data.js",
     "(async () => {"
     "  const out = [];"
     "  const blob = new Blob(['ab', new Uint8Array([99])], {type: 'text/plain'});"
     "  out.push(blob.size, blob.type, await blob.text());"
     "  const url = URL.createObjectURL(blob);"
     "  out.push(url.startsWith('blob:' + location.origin + '/'));"
     "  out.push(await (await fetch(url)).text());"
     "  URL.revokeObjectURL(url);"
     "  out.push(await fetch(url).then(() => 'read', e => e.name));"
     "  out.push(new URL('/x?y=1#z', location.href).search);"
     "  out.push(new URLSearchParams('a=1&b=2').get('b'));"
     "  out.push(new TextDecoder().decode(new TextEncoder().encode('h\\u00e9')));"
     "  out.push(btoa('hi'), atob('aGk='));"
     "  out.push(crypto.getRandomValues(new Uint8Array(4)).length,"
     "           /^[0-9a-f-]{36}$/.test(crypto.randomUUID()));"
     "  const error = new DOMException('m', 'AbortError');"
     "  out.push(error instanceof Error, error.name);"
     "  out.push(structuredClone(new Map([[1, 'x']])).get(1));"
     "  out.push(new File(['x'], 'f.txt').name);"
     "  postMessage(out);"
     "})().catch(e => postMessage('threw ' + e));"},
    {"/scope.js",
     "const heard = [];"
     "const listener = e => {"
     "  heard.push('L' + e.data);"
     "  removeEventListener('message', listener);"
     "};"
     "addEventListener('message', listener);"
     "onmessage = e => {"
     "  heard.push('H' + e.data);"
     "  if (e.data !== 'second') return;"
     "  queueMicrotask(() => postMessage([heard.sort(),"
     "    e instanceof MessageEvent, self === globalThis, name,"
     "    typeof document, typeof window,"
     "    navigator instanceof WorkerNavigator,"
     "    navigator.userAgent.length > 0, typeof navigator.language,"
     "    Array.isArray(navigator.languages),"
     "    navigator.platform.startsWith('Linux'), navigator.onLine,"
     "    navigator.hardwareConcurrency >= 1, 'clipboard' in navigator,"
     "    location.pathname, location.protocol, String(location) === location.href]));"
     "};"},
    {"/uncaught.js",
     "self.onerror = (message, file, line) => {"
     "  postMessage(['onerror', message, file.endsWith('/uncaught.js'), line]);"
     "  return false;"
     "};"
     "setTimeout(() => { null.x; }, 0);"},
    {"/mod/main.mjs",
     "import {value} from './lib.mjs';"
     "let imported;"
     "try { importScripts('/idle.js'); } catch (e) { imported = e.name; }"
     "const dynamic = await import('./dyn.mjs');"
     "postMessage([value, dynamic.other, imported,"
     "             import.meta.url.endsWith('/mod/main.mjs')]);"},
    {"/mod/throws.mjs", "import './lib.mjs';\nthrow new Error('at the top');"},
    {"/classic-imports.js",
     "import('/mod/dyn.mjs').then(m => postMessage('classic ' + m.other));"},
    {"/mod/echo.mjs",
     "import {value} from './lib.mjs';"
     "onmessage = e => postMessage(value + ' module got ' + e.data);"},
    {"/mod/lib.mjs", "export const value = 'static';"},
    // Imports once told to, and answers by a load whose response sets a
    // cookie naming what it imported (the page's thread is busy reading
    // its cookies meanwhile).
    {"/busy-import.js",
     "onmessage = () => {"
     "  importScripts('lib.js', '/lib2.js');"
     "  const failed = [];"
     "  for (const url of ['/missing.js', '/away.js', '/broken-lib.js',"
     "                     'http://[/x.js']) {"
     "    try { importScripts(url); failed.push('none'); }"
     "    catch (e) { failed.push(e.name + (e instanceof DOMException ? 'D' : '')); }"
     "  }"
     "  fetch('/answer-' + [libValue, lib2Value, ...failed].join('-'));"
     "};"
     "postMessage('ready');"},
    {"/lib.js", "var libValue = 42;"},
    {"/lib2.js", "var lib2Value = libValue + 1;"},
    {"/broken-lib.js", "var = ;"},
    // Waits in importScripts for a body that never ends.
    {"/import-endless.js", "postMessage('importing'); importScripts('/endless');"},
    {"/mod/dyn.mjs", "export const other = 'dynamic';"},
    {"/mod/broken.mjs", "import './missing.mjs'; postMessage('ran');"},
    {"/mod/dynamic-fails.mjs",
     "import('./missing.mjs').then(() => postMessage('loaded'),"
     "                             e => postMessage('dynamic ' + e.name));"},
    {"/slow-reader.js",
     "onmessage = e => {"
     "  e.ports[0].onmessage = () => {};"
     "  const request = new XMLHttpRequest();"
     "  request.open('GET', '/slow');"
     "  request.send();"
     "  fetch('/slow').then(r => { postMessage('head ' + r.status);"
     "                             return r.text(); });"
     "};"},
    {"/net.js",
     "const xhr = (url) => new Promise(resolve => {"
     "  const request = new XMLHttpRequest();"
     "  request.open('GET', url);"
     "  request.onload = () => resolve('load ' + request.status + ' ' +"
     "                                 request.responseText);"
     "  request.onerror = () => resolve('error');"
     "  request.send();"
     "});"
     "onmessage = async e => {"
     "  const other = e.data;"
     "  const out = [];"
     "  out.push(await (await fetch('/text')).text());"
     "  out.push(await (await fetch(other + '/open')).text());"
     "  out.push(await fetch(other + '/closed').then("
     "      r => 'read ' + r.status, error => error.name));"
     "  out.push(await xhr('/text'), await xhr(other + '/open'),"
     "           await xhr(other + '/closed'));"
     "  out.push(await import(other + '/x.mjs').then("
     "      () => 'imported', error => error.name));"
     "  out.push(await import('/mod/away.mjs').then("
     "      () => 'imported', error => error.name));"
     "  postMessage(out);"
     "};"},
};
// clang-format on

class TestBrowserContext : public BrowserContext {
 public:
  explicit TestBrowserContext(NativePath path) : path_(std::move(path)) {}
  // The teardown runs here and not in a base destructor because path_ and the two overrides still
  // exist at this point; once this body has ended, a virtual call to GetPath no longer reaches
  // this class. The order is notice first, then the keyed services, then the storage partitions,
  // so the partitions outlast the services.
  ~TestBrowserContext() override {
    NotifyWillBeDestroyed();
    DestroyKeyedServices();
    ShutdownStoragePartitions();
  }
  NativePath GetPath() const override { return path_; }
  bool IsOffTheRecord() const override { return true; }

 private:
  const NativePath path_;
};

// Each RunPage call replaces the contents and the recorder, while the environment, the directory
// and the browser context stay for the whole test. A test that needs cookies calls UseCookies
// first; the others leave browser_context_ null.
class WebContentsWorkerScopeTest : public ::testing::Test {
 protected:
  // From here on pages keep cookies (in a partition of their own).
  void UseCookies() {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    // RunPage chooses its partition by whether this pointer is set, so a page loaded before this
    // call does not use the partition. The path is a child of the temporary directory and goes
    // away with it.
    browser_context_ = std::make_unique<TestBrowserContext>(
        temp_dir_.GetPath().Append("cookies"));
  }

  // Puts the whole script table on one server, so a page can name a script by path alone and
  // relative imports resolve among the entries: './lib.mjs' in /mod/main.mjs is /mod/lib.mjs. The
  // scripts also name /missing.js and /mod/missing.mjs, which have no route; tests count on those
  // loads failing, so do not add them.
  void AddWorkerScripts(test::LoopbackServer* server) {
    for (const auto& [path, text] : kWorkerScripts)
      server->AddRoute(path, Script(text));
  }

  // Loads `url` and waits for "done"; the page's "= " lines before it.
  std::vector<std::string> RunPage(const std::string& url) {
    WebContents::CreateParams params;
    // Contents and network loader factory must be given the same partition. A Set-Cookie header
    // arrives through the factory, and document.cookie reads from the contents' partition; with
    // two different partitions the page would not see the cookie.
    if (browser_context_) {
      params.storage_partition =
          browser_context_->GetDefaultStoragePartition();
      params.network_loader_factory =
          environment_.CreateNetworkLoaderFactoryFor(params.storage_partition);
    } else {
      params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    }
    // EXPECT and not ASSERT, here and at the load below, because an ASSERT macro returns without a
    // value and so does not compile in a function that returns a vector.
    EXPECT_TRUE(params.network_loader_factory);
    // From the second call on, this also ends the previous page's contents and with it any worker
    // that page left running. The "teardown" page relies on it: its second worker is still loading
    // when the next page of the table is opened.
    contents_ = WebContents::Create(params);
    // The recorder is attached before LoadUrl, so that nothing the page logs early in its load is
    // missed.
    recorder_ = std::make_unique<WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(CanonicalUrl(url)));
    std::vector<std::string> lines;
    for (const std::string& text : recorder_->WaitForConsoleTextsBefore("done")) {
      // rfind with position 0 matches only at the start of the text. "= echo x" gives "echo x",
      // while messages the browser itself writes to the console, such as one about a failed load,
      // are left out of the result.
      if (text.rfind("= ", 0) == 0)
        lines.push_back(text.substr(2));
    }
    return lines;
  }

  test::BrowserTestEnvironment environment_;
  // Declared before browser_context_ and so destroyed after it: the directory is still there while
  // the context, whose path lies inside it, shuts its partitions down.
  ScopedTempDir temp_dir_;
  // Destroyed before the environment's network service and after the
  // contents.
  std::unique_ptr<TestBrowserContext> browser_context_;
  std::unique_ptr<WebContents> contents_;
  // The last member is the first to be destroyed, so the recorder goes while the contents it was
  // made on still exists.
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// One row of a table of pages. The name serves both as the route and as the trace shown on
// failure, so "ports" is loaded from "/ports". It must not equal another route on the same server,
// such as "/slow". The expected lines are compared in order and without the "= " prefix.
struct Page {
  const char* name;
  const char* steps;
  std::vector<std::string> expected;
};

// All pages share one server but not their contents, so a late message from one page's worker
// cannot reach the next page. To add a case, add a row; a new worker script goes into
// kWorkerScripts.
TEST_F(WebContentsWorkerScopeTest, WorkersRunThePagesClasses) {
  // Two rows need care. In "port-order" the worker posts 0 to 4, closes the port and posts once
  // more. The page waits for five values, then for a round trip through the worker and a zero
  // timeout, so that a wrongly delivered sixth value has had its chance to show up in the list. In
  // "transfer-rules" a refused transfer must leave the buffer whole, so its length stays 8 after
  // the DataCloneError; the accepted transfer then leaves 0 in the page and 8 in the worker.
  const Page kPages[] = {
      {"ports",
       "const w = new Worker('/ports.js');"
       "const channel = new MessageChannel();"
       "const acked = next(w);"
       "w.postMessage('hello', [channel.port2]);"
       "const ack = await acked;"
       "log('ack ' + JSON.stringify(ack.data) + ' ' + ack.ports.length);"
       "const reply = next(channel.port1);"
       "channel.port1.postMessage('ping');"
       "log((await reply).data);"
       "const back = ack.ports[0];"
       "const echoed = next(back);"
       "back.postMessage('x');"
       "log((await echoed).data);",
       {"ack {\"ports\":1,\"isPort\":true} 1", "worker got ping", "echo x"}},
      {"port-order",
       "const w = new Worker('/burst.js');"
       "const channel = new MessageChannel();"
       "const heard = [];"
       "const five = new Promise(resolve => {"
       "  channel.port1.onmessage = e => {"
       "    heard.push(e.data); if (heard.length === 5) resolve(); }; });"
       "w.postMessage(0, [channel.port2]);"
       "await five;"
       "const synced = next(w);"
       "w.postMessage('sync');"
       "await synced;"
       "await new Promise(resolve => setTimeout(resolve, 0));"
       "log(heard.join(','));",
       {"0,1,2,3,4"}},
      {"worker-to-worker",
       "const a = new Worker('/relay-a.js');"
       "const b = new Worker('/relay-b.js');"
       "const channel = new MessageChannel();"
       "b.postMessage(0, [channel.port2]);"
       "const heard = next(a);"
       "a.postMessage(0, [channel.port1]);"
       "log((await heard).data);",
       {"a heard pong after ping"}},
      {"transfer-rules",
       "const w = new Worker('/idle.js');"
       "const closed = new MessageChannel(); closed.port1.close();"
       "const buffer = new ArrayBuffer(8);"
       "log('closed ' + thrown(() => w.postMessage(buffer,"
       "    [buffer, closed.port1])) + ' ' + buffer.byteLength);"
       "const channel = new MessageChannel();"
       "w.postMessage(1, [channel.port1]);"
       "log('again ' + thrown(() => w.postMessage(2, [channel.port1])));"
       "const echo = new Worker('/idle.js');"
       "const echoed = next(echo);"
       "echo.postMessage(buffer, [buffer]);"
       "log('moved ' + buffer.byteLength + ' ' + (await echoed).data.byteLength);"
       "const t = new Worker('/transfer.js');"
       "log('in worker ' + JSON.stringify((await next(t)).data));",
       {"closed DataCloneError 8", "again DataCloneError", "moved 0 8",
        "in worker [\"DataCloneError\",true,4]"}},
      {"data",
       "const w = new Worker('/data.js');"
       "log(JSON.stringify((await next(w)).data));",
       {"[3,\"text/plain\",\"abc\",true,\"abc\",\"TypeError\",\"?y=1\",\"2\","
        "\"h\xC3\xA9\",\"aGk=\",\"hi\",4,true,true,\"AbortError\",\"x\","
        "\"f.txt\"]"}},
      {"scope",
       "const w = new Worker('/scope.js', {name: 'helper'});"
       "const answer = next(w);"
       "w.postMessage('first'); w.postMessage('second');"
       "log(JSON.stringify((await answer).data));",
       {"[[\"Hfirst\",\"Hsecond\",\"Lfirst\"],true,true,\"helper\","
        "\"undefined\",\"undefined\",true,true,\"string\",true,true,true,"
        "true,false,\"/scope.js\",\"http:\",true]"}},
      {"uncaught",
       "const w = new Worker('/uncaught.js');"
       "const reported = next(w);"
       "const error = await failure(w);"
       "log(JSON.stringify((await reported).data));"
       "log([error instanceof ErrorEvent, error.message,"
       "     error.filename.endsWith('/uncaught.js'), error.lineno].join(' '));",
       {"[\"onerror\",\"Uncaught TypeError: Cannot read properties of null "
        "(reading 'x')\",true,1]",
        "true Uncaught TypeError: Cannot read properties of null (reading "
        "'x') true 1"}},
      // Loads and ports still open when a worker is terminated, and when
      // the page goes with a worker still running.
      {"teardown",
       "const w = new Worker('/slow-reader.js');"
       "const channel = new MessageChannel();"
       "const started = next(w);"
       "w.postMessage(0, [channel.port2]);"
       "log((await started).data);"
       "w.terminate();"
       "channel.port1.postMessage('after');"
       "const left = new Worker('/slow-reader.js');"
       "const leftStarted = next(left);"
       "left.postMessage(0, [new MessageChannel().port2]);"
       "log((await leftStarted).data);",
       {"head 200", "head 200"}},
      {"modules",
       "let w = new Worker('/mod/main.mjs', {type: 'module'});"
       "log('module ' + JSON.stringify((await next(w)).data));"
       "w = new Worker('/mod/broken.mjs', {type: 'module'});"
       "const heard = [];"
       "w.onmessage = e => heard.push(e.data);"
       "const error = await failure(w);"
       "log('broken ' + error.type + ' ' + (error instanceof ErrorEvent) +"
       "    ' ' + heard.length);"
       "w = new Worker('/mod/dynamic-fails.mjs', {type: 'module'});"
       "log((await next(w)).data);"
       "w = new Worker('/mod/missing.mjs', {type: 'module'});"
       "log('missing ' + (await failure(w)).type);"
       "w = new Worker('/mod/throws.mjs', {type: 'module'});"
       "const thrown = await failure(w);"
       "log([thrown instanceof ErrorEvent, thrown.message,"
       "     thrown.filename.endsWith('/mod/throws.mjs'), thrown.lineno].join(' '));"
       "w = new Worker('/classic-imports.js');"
       "log((await next(w)).data);"
       "w = new Worker('/mod/echo.mjs', {type: 'module'});"
       "w.postMessage('early');"
       "log((await next(w)).data);",
       {"module [\"static\",\"dynamic\",\"TypeError\",true]",
        "broken error false 0", "dynamic TypeError", "missing error",
        "true Uncaught Error: at the top true 2", "classic dynamic",
        "static module got early"}},
  };
  test::LoopbackServer server;
  AddWorkerScripts(&server);
  // One byte every 50 ms makes a body of 100 bytes last about 5 seconds. fetch settles as soon as
  // the response head is in, so a worker that has posted "head 200" still has almost all of the
  // body to come when it is ended.
  LoopbackRoute slow = Body("text/plain", std::string(100, 's'));
  slow.slow_piece_bytes = 1;
  slow.slow_pause_ms = 50;
  server.AddRoute("/slow", slow);
  for (const Page& page : kPages)
    server.AddRoute(std::string("/") + page.name, WorkerPage(page.steps));
  ASSERT_TRUE(server.Start());
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    // The match requires the same number of lines as well as the same text, so an extra "threw
    // ..." line fails the page even when all the expected lines are present.
    EXPECT_THAT(RunPage(server.UrlFor(std::string("/") + page.name)),
                ElementsAreArray(page.expected));
  }
}

// The page's next document ends a worker in the middle of its loads, and
// one waiting in importScripts for a body that does not end; the renderer
// lives on and runs the next document's worker.
TEST_F(WebContentsWorkerScopeTest, NextDocumentEndsBusyWorkers) {
  test::LoopbackServer server;
  AddWorkerScripts(&server);
  LoopbackRoute slow = Body("text/plain", std::string(100, 's'));
  slow.slow_piece_bytes = 1;
  slow.slow_pause_ms = 50;
  server.AddRoute("/slow", slow);
  // A body of spaces is valid script, so the import is held up by the pace alone. With 600000 ms
  // between single bytes, 100 bytes would take many hours, and the worker stays blocked in
  // importScripts for as long as the test runs.
  LoopbackRoute endless = Script(std::string(100, ' '));
  endless.slow_piece_bytes = 1;
  endless.slow_pause_ms = 600000;
  server.AddRoute("/endless", endless);
  // Neither worker is terminated by the page. Both have reported by the time "done" is logged: the
  // first has its response head, and the second posts "importing" before the call that blocks it.
  // The navigation below therefore meets one worker in the middle of its loads and one that cannot
  // return to its event loop.
  server.AddRoute("/busy",
                  WorkerPage("const w = new Worker('/slow-reader.js');"
                             "const started = next(w);"
                             "w.postMessage(0, [new MessageChannel().port2]);"
                             "log((await started).data);"
                             "log((await next(new Worker("
                             "    '/import-endless.js'))).data);"));
  server.AddRoute("/after", WorkerPage("const w = new Worker('/idle.js');"
                                       "const echoed = next(w);"
                                       "w.postMessage('still here');"
                                       "log((await echoed).data);"));
  ASSERT_TRUE(server.Start());
  EXPECT_THAT(RunPage(server.UrlFor("/busy")),
              ElementsAreArray({"head 200", "importing"}));
  // Drops what the first document logged, its "done" included, so that the wait below is for the
  // second document.
  recorder_->Clear();
  // Loads in the existing contents. RunPage would create a new one, and the workers would then end
  // with their contents and not because the page moved to another document.
  ASSERT_TRUE(contents_->LoadUrl(CanonicalUrl(server.UrlFor("/after"))));
  std::vector<std::string> lines;
  for (const std::string& text : recorder_->WaitForConsoleTextsBefore("done")) {
    if (text.rfind("= ", 0) == 0)
      lines.push_back(text.substr(2));
  }
  EXPECT_THAT(lines, ElementsAreArray({"still here"}));
  // No recorded entry may begin with "gone ", which is how the test checks that the renderer
  // survived. rfind gives 0 for a match at the start and npos for none, so the comparison passes
  // for unrelated entries. Only entries made since Clear are looked at.
  for (const std::string& line : recorder_->log())
    EXPECT_NE(line.rfind("gone ", 0), 0u) << line;
}

// A worker's fetch and XMLHttpRequest go out on its own channel with the
// page's origin: same-origin loads read, another origin's only with its
// consent, and a module import from another origin, or redirected to one,
// is refused.
TEST_F(WebContentsWorkerScopeTest, WorkerLoadsAreCheckedAsThePagesAre) {
  test::LoopbackServer other;
  LoopbackRoute open = Body("text/plain", "open");
  // This route consents to the asking origin and /closed does not. The difference shows in the
  // results: "open" is read by both fetch and XMLHttpRequest, while /closed gives a TypeError from
  // the one and an error event from the other.
  open.allow_request_origin = true;
  other.AddRoute("/open", open);
  other.AddRoute("/closed", Body("text/plain", "secret"));
  LoopbackRoute module = Script("export const x = 1;");
  // The modules carry the same consent as /open, so the refused imports cannot be put down to a
  // missing CORS header; what refuses them is the rule against modules from another origin. /x.mjs
  // is imported directly, and /y.mjs is the target of the redirect from /mod/away.mjs.
  module.allow_request_origin = true;
  other.AddRoute("/x.mjs", module);
  other.AddRoute("/y.mjs", module);
  // Started before the first server gets its routes, because the redirect and the page below both
  // have this server's URL written into them.
  ASSERT_TRUE(other.Start());

  test::LoopbackServer server;
  AddWorkerScripts(&server);
  server.AddRoute("/text", Body("text/plain", "hello"));
  // An empty path gives the bare origin without a slash at the end. That form lets "/y.mjs" here
  // and '/open' in /net.js be appended directly, and it is also the form of an Origin header, with
  // which the other server's log is compared below.
  const std::string at_other = other.UrlFor("");
  server.AddRoute("/mod/away.mjs", test::RedirectRoute(at_other + "/y.mjs"));
  server.AddRoute(
      "/page",
      WorkerPage("const w = new Worker('/net.js');"
                 "const answer = next(w);"
                 "w.postMessage('" +
                 at_other + "');"
                 "log(JSON.stringify((await answer).data));"));
  ASSERT_TRUE(server.Start());

  // The eight answers follow the order in /net.js: fetch of the same origin, of /open and of
  // /closed, the same three by XMLHttpRequest, then the direct import and the redirected one.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({"[\"hello\",\"open\",\"TypeError\","
                                "\"load 200 hello\",\"load 200 open\","
                                "\"error\",\"TypeError\",\"TypeError\"]"}));
  // The other server heard the page's origin; the module was never asked.
  bool origin_sent = false;
  for (const test::LoopbackRequest& request : other.RequestLog()) {
    EXPECT_NE(request.path, "/x.mjs");
    if (request.path != "/open")
      continue;
    for (const auto& [name, value] : request.headers) {
      // The header name is accepted in either spelling, since HTTP header names ignore case. /open
      // is asked for twice, by fetch and by XMLHttpRequest, and the last Origin header read
      // decides the flag.
      if (name == "Origin" || name == "origin")
        origin_sent = value == server.UrlFor("");
    }
  }
  EXPECT_TRUE(origin_sent);
}

// importScripts loads on the worker's own channel: while the page's thread
// runs one long task (reading its cookies until the worker's answer sets
// one), the worker imports two scripts, fails to import a missing one, one
// redirected to another origin, one that does not parse and an invalid
// URL, and answers with what it got.
TEST_F(WebContentsWorkerScopeTest, WorkerImportsWhileThePageIsBusy) {
  // Cookies are the way back here because the page's loop does not return to its event loop, so no
  // message event could be delivered, while document.cookie can be read again and again within the
  // same task.
  UseCookies();
  test::LoopbackServer other;
  other.AddRoute("/x.js", Script("var away = 1;"));
  ASSERT_TRUE(other.Start());
  test::LoopbackServer server;
  AddWorkerScripts(&server);
  server.AddRoute("/away.js", test::RedirectRoute(other.UrlFor("/x.js")));
  // Built as /busy-import.js joins its results: 42 from /lib.js, 43 because /lib2.js adds 1 to it,
  // then one entry for each failed import: missing, redirected away, unparsable, invalid URL. A
  // final D marks a DOMException; the SyntaxError has none, being the plain JavaScript error from
  // parsing.
  const std::string answer =
      "42-43-NetworkErrorD-NetworkErrorD-SyntaxError-NetworkErrorD";
  LoopbackRoute answered = Body("text/plain", "ok");
  // The route's path holds the full expected answer, so the cookie is set only when the worker got
  // all of it right. Any other result asks for a path that has no route, and the page goes on
  // without a cookie.
  answered.headers.push_back({"Set-Cookie", "answer=" + answer});
  server.AddRoute("/answer-" + answer, answered);
  // The page waits for "ready" before it starts the loop, so the worker's script is loaded and
  // running by then and needs nothing more from the page's thread than the 'go' already sent. The
  // limit of 30000 ms ends the loop when no cookie comes, and the page then logs a line that says
  // so.
  server.AddRoute(
      "/page",
      WorkerPage("const w = new Worker('/busy-import.js');"
                 "log((await next(w)).data);"
                 "w.postMessage('go');"
                 "const end = Date.now() + 30000;"
                 "let cookie = '';"
                 "while (!cookie.includes('answer=') && Date.now() < end)"
                 "  cookie = document.cookie;"
                 "log(cookie || 'no answer while the page was busy');"));
  ASSERT_TRUE(server.Start());
  // The second line is the complete document.cookie string, so the partition must hold no other
  // cookie for this server. The first element is spelled as std::string because both elements of
  // the braced list must have one type.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({std::string("ready"), "answer=" + answer}));
}

// A worker's script and its importScripts follow a redirect within the
// page's origin; one to another origin fails in the main process as an
// unsafe redirect, and the other origin is never asked.
TEST_F(WebContentsWorkerScopeTest, WorkerScriptsStopAtRedirectsToOtherOrigins) {
  test::LoopbackServer other;
  // Both scripts on the other origin would show themselves if they ran: the worker by posting "ran
  // away", the import by setting `imported` to "away" where /here.js sets "here".
  other.AddRoute("/w.js", Script("postMessage('ran away');"));
  other.AddRoute("/i.js", Script("var imported = 'away';"));
  ASSERT_TRUE(other.Start());
  test::LoopbackServer server;
  AddWorkerScripts(&server);
  server.AddRoute("/here.js", Script("var imported = 'here';"));
  server.AddRoute(
      "/importer.js",
      Script("onmessage = e => {"
             "  try { importScripts(e.data); postMessage(imported); }"
             "  catch (x) { postMessage(x.name); } };"));
  // The targets decide the outcome: a bare path stays on this server's origin, while a full URL
  // from the other server leaves it. Each kind is used once for a worker's own script and once for
  // importScripts.
  server.AddRoute("/worker-here", test::RedirectRoute("/idle.js"));
  server.AddRoute("/worker-away", test::RedirectRoute(other.UrlFor("/w.js")));
  server.AddRoute("/import-here", test::RedirectRoute("/here.js"));
  server.AddRoute("/import-away", test::RedirectRoute(other.UrlFor("/i.js")));
  struct Case {
    const char* steps;
    const char* expected;
  };
  // The /worker-away case must stay last, because the console check after the loop reads the
  // recorder of the most recent page. Its race between the error event and a message settles
  // whether the worker is refused or runs, so a script that did run would show up as "ran away"
  // and not as a page that hangs.
  const Case kCases[] = {
      {"const w = new Worker('/worker-here'); const echoed = next(w);"
       "w.postMessage('echo'); log((await echoed).data);",
       "echo"},
      {"const w = new Worker('/importer.js'); const answer = next(w);"
       "w.postMessage('/import-here'); log((await answer).data);",
       "here"},
      {"const w = new Worker('/importer.js'); const answer = next(w);"
       "w.postMessage('/import-away'); log((await answer).data);",
       "NetworkError"},
      {"const w = new Worker('/worker-away');"
       "const outcome = await Promise.race([failure(w).then(e => e.type),"
       "                                    next(w).then(e => e.data)]);"
       "log(outcome);",
       "error"},
  };
  for (size_t i = 0; i < std::size(kCases); ++i)
    server.AddRoute("/page" + std::to_string(i), WorkerPage(kCases[i].steps));
  ASSERT_TRUE(server.Start());
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].steps);
    EXPECT_THAT(RunPage(server.UrlFor("/page" + std::to_string(i))),
                ElementsAreArray({kCases[i].expected}));
  }
  // The worker that never ran (the last case) says why.
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ::testing::Contains(::testing::HasSubstr("ERR_UNSAFE_REDIRECT")));
  // Gathers the paths, not just a count, so that a failure prints which script was asked for.
  std::vector<std::string> asked_away;
  for (const test::LoopbackRequest& request : other.RequestLog())
    asked_away.push_back(request.path);
  // An empty list says more than the errors above: the redirect was stopped before any request
  // went to the other server, and the script was not fetched and then discarded.
  EXPECT_THAT(asked_away, ::testing::IsEmpty());
}

}  // namespace
}  // namespace engine
