// WebSocket in real renderers against loopback web-socket endpoints: echoes
// of text and binary both ways, the constructor's and close()'s checks, the
// ends a server or a failed handshake make, the handshake's cookies and
// Origin, forged requests, and sockets going with their document.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/interfaces/frame_web_socket.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "engine/net/test/loopback_server.h"
#include "engine/net/test/test_certificate_authority.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::LoopbackRoute;
using test::LoopbackWebSocket;
using test::WebContentsRecorder;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The default argument gives a plain echo endpoint, which is what the "/echo" routes below rely
// on; a test that needs another behaviour fills in a LoopbackWebSocket and passes it. The argument
// is taken by value and moved into the route.
LoopbackRoute SocketRoute(LoopbackWebSocket socket = LoopbackWebSocket()) {
  LoopbackRoute route;
  route.websocket = std::move(socket);
  return route;
}

// A page whose script runs `steps` (the body of an async function given
// `log`, `open(path, protocols)` resolving with an open socket, and
// `ended(socket)` resolving with "<events> <wasClean> <code> <reason>"),
// then logs "done".
LoopbackRoute ScriptPage(
    const std::string& steps,
    std::vector<std::pair<std::string, std::string>> headers = {}) {
  // `steps` is pasted between literals that hold no line breaks, so the whole script is one line:
  // a `//` comment in it would swallow the rest, and its last statement needs its semicolon or
  // brace. It runs inside the try, so an exception adds a "threw ..." line and "done" is still
  // logged; a broken step then shows as a wrong list of texts and not as a wait without end.
  LoopbackRoute route;
  route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  // Extra headers follow the Content-Type. `headers` is this function's own copy, so its pairs can
  // be moved out.
  for (auto& header : headers)
    route.headers.push_back(std::move(header));
  // `ended` adds the readyState after the reason, so a clean end reads "close true 1000 bye 3". An
  // empty reason leaves two spaces, as in "close true 1005  3". It sets onerror and onclose, which
  // replaces the rejecting onerror that `open` left, and it must be called before the events it is
  // to report, in practice before close().
  route.body =
      "<!doctype html><script>(async () => {"
      "const log = (text) => console.log(String(text));"
      "const at = (path) => 'ws://' + location.host + path;"
      "const open = (path, protocols) => new Promise((resolve, reject) => {"
      "  const ws = new WebSocket(at(path), protocols);"
      "  ws.onopen = () => resolve(ws);"
      "  ws.onerror = () => reject(new Error('no open'));"
      "});"
      "const ended = (ws) => new Promise((resolve) => {"
      "  const seen = [];"
      "  ws.onerror = () => seen.push('error');"
      "  ws.onclose = (e) => resolve([seen.concat('close').join('+'),"
      "      e.wasClean, e.code, e.reason, ws.readyState].join(' '));"
      "});"
      "try {" +
      steps +
      "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
      "log('done'); })();</script>";
  return route;
}

// Shared set-up for the tests: a network environment, and one contents with its recorder that
// RunPage fills. Tests that need a second renderer or another partition make their own contents
// through NewContents and leave these two alone.
class WebContentsWebSocketTest : public test::PageFilesTest {
 protected:
  std::unique_ptr<WebContents> NewContents(
      scoped_refptr<UrlLoaderFactory> loader = nullptr,
      scoped_refptr<WebSocketFactory> sockets = nullptr,
      StoragePartition* partition = nullptr) {
    // A null factory stands for the environment's shared one, while a null partition is passed on
    // as it is. A caller that gives a partition should give the loader and the socket factory made
    // for it as well, or the page and its handshakes would not share that partition's cookies.
    WebContents::CreateParams params;
    params.network_loader_factory =
        loader ? loader : environment_.GetNetworkLoaderFactory();
    params.network_websocket_factory =
        sockets ? sockets : environment_.GetNetworkWebSocketFactory();
    params.storage_partition = partition;
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this method
    // returns one.
    EXPECT_TRUE(params.network_loader_factory);
    EXPECT_TRUE(params.network_websocket_factory);
    return WebContents::Create(params);
  }

  // Loads `url` and waits for its script's "done"; the console texts before
  // it.
  std::vector<std::string> RunPage(const std::string& url) {
    // The recorder is attached before the load starts, so no console text can come before it
    // listens. A second call replaces the contents first, which also ends what the earlier page
    // held open, and then the recorder, so texts of an earlier page do not mix with the new ones.
    contents_ = NewContents();
    recorder_ = std::make_unique<WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(CanonicalUrl(url)));
    return recorder_->WaitForConsoleTextsBefore("done");
  }

  RenderFrameHostImpl* MainFrame(WebContents* contents) {
    // The cast is unchecked and gives access to the socket count and the process. Ask again after
    // each navigation or renderer end and don't keep the pointer, because the main frame's host
    // can change.
    return static_cast<RenderFrameHostImpl*>(contents->GetPrimaryMainFrame());
  }

  // Members are destroyed in reverse order: the recorder leaves the contents it watches, then the
  // contents goes, and the environment whose factories it uses goes last. Keep this order of
  // declaration.
  test::BrowserTestEnvironment environment_;
  std::unique_ptr<WebContents> contents_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// Text and binary messages go out and come back whole (binary as a Blob or
// an ArrayBuffer as binaryType says; ArrayBuffer, view and Blob sends), the
// chosen subprotocol and the attributes read as pages expect, and a close
// from the page ends cleanly with its code and reason.
TEST_F(WebContentsWebSocketTest, EchoesTextAndBinaryAndClosesCleanly) {
  test::LoopbackServer server;
  LoopbackWebSocket echo;
  // The page offers 'chat' and 'other', so the server's answer makes ws.protocol read "chat".
  echo.choose_first_offered_protocol = true;
  server.AddRoute("/echo", SocketRoute(echo));
  // The script keeps messages in `queue` and lets next() sleep on `wake`, so an echo that arrives
  // before it is asked for is not lost. Each send waits for its echo before the next one. That
  // matters for binaryType, which is changed between two messages and decides how the following
  // ones are delivered.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const ws = new WebSocket(at('/echo'), ['chat', 'other']);"
          "log(['made', ws.readyState, WebSocket.CONNECTING, ws.OPEN,"
          "     WebSocket.CLOSING, WebSocket.CLOSED, ws.binaryType,"
          "     ws.url === at('/echo'), ws.bufferedAmount].join(' '));"
          "const queue = []; let wake = null;"
          "ws.addEventListener('message', (e) => {"
          "  queue.push(e); if (wake) { wake(); wake = null; } });"
          "const next = async () => {"
          "  while (!queue.length) await new Promise((r) => wake = r);"
          "  return queue.shift(); };"
          "await new Promise((resolve, reject) => {"
          "  ws.onopen = resolve; ws.onerror = reject; });"
          "log(['open', ws.readyState, ws.protocol,"
          "     JSON.stringify(ws.extensions)].join(' '));"
          "ws.send('h\\u00e9llo');"
          "let e = await next();"
          "log(['text', typeof e.data, e.data, e instanceof MessageEvent,"
          "     e.origin === 'ws://' + location.host, e.isTrusted].join(' '));"
          "ws.send(new Uint8Array([1, 2, 255]).buffer);"
          "e = await next();"
          "log(['blob', e.data instanceof Blob, e.data.size,"
          "     new Uint8Array(await e.data.arrayBuffer()).join(',')]"
          "    .join(' '));"
          "ws.binaryType = 'arraybuffer'; ws.binaryType = 'nonsense';"
          "ws.send(new Uint8Array([9, 8, 7, 6]).subarray(1, 3));"
          "e = await next();"
          "log(['buffer', ws.binaryType, e.data instanceof ArrayBuffer,"
          "     new Uint8Array(e.data).join(',')].join(' '));"
          "ws.send(new Blob(['bl', 'ob']));"
          "e = await next();"
          "log('from blob ' + new TextDecoder().decode(e.data));"
          "const end = ended(ws);"
          "ws.close(1000, 'bye');"
          "log('closing ' + ws.readyState);"
          "ws.send('late');"
          "log('buffered after close ' + ws.bufferedAmount);"
          "log(await end);"
          "const event = new CloseEvent('close', {code: 4000, reason: 'r',"
          "    wasClean: true});"
          "log(['made event', event instanceof Event, event.code,"
          "     event.reason, event.wasClean, event.isTrusted].join(' '));"));
  ASSERT_TRUE(server.Start());

  // [9, 8, 7, 6].subarray(1, 3) is a view of two bytes, so "8,7" shows that the view's range is
  // sent and not its whole buffer. Setting binaryType to 'nonsense' is ignored and leaves
  // 'arraybuffer'. The send after close() raises bufferedAmount by the 4 bytes of 'late' although
  // the socket is already closing (2).
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({
                  "made 0 0 1 2 3 blob true 0",
                  "open 1 chat \"\"",
                  "text string h\u00e9llo true true true",
                  "blob true 3 1,2,255",
                  "buffer arraybuffer true 8,7",
                  "from blob blob",
                  "closing 2",
                  "buffered after close 4",
                  "close true 1000 bye 3",
                  "made event true 4000 r true false",
              }));
  EXPECT_THAT(server.WebSocketLog(),
              ElementsAre("text 6", "binary 3", "binary 2", "binary 4",
                          "close 1000 bye"));
}

// More than the main process lets the page leave untaken comes in one
// burst: it reads on as the page takes the messages, losing nothing; what
// the page sends counts as buffered until it reached the network.
TEST_F(WebContentsWebSocketTest, FlowControlLosesNothing) {
  constexpr int kMessages = 24;  // 1 MiB each: past the 16 MiB window
  // Each message is filled with its own letter, 'a' for the first up to 'x' for the 24th (i = 23),
  // so the page can tell which message it got and in which order. All the frames are joined into
  // one string, which the server sends right after the handshake.
  std::string burst;
  for (int i = 0; i < kMessages; ++i) {
    burst += test::LoopbackWebSocketFrame(
        0x82, std::string(1 << 20, static_cast<char>('a' + i)));
  }
  test::LoopbackServer server;
  LoopbackWebSocket bursting;
  bursting.after_handshake = burst;
  server.AddRoute("/burst", SocketRoute(bursting));
  server.AddRoute("/echo", SocketRoute());
  // A message is counted if its last byte equals its first: for 1 MiB, lastIndexOf gives 1048575
  // and adding 1 gives the length. One cut into the next letter would not be counted, and the
  // promise would stay open. In the second half `big` is 8 << 20 = 8388608 ASCII characters, so
  // its length equals its bytes, and bufferedAmount is read in the same task as send().
  server.AddRoute(
      "/page",
      ScriptPage("let ws = new WebSocket(at('/burst'));"
                 "ws.binaryType = 'arraybuffer';"
                 "const firsts = [];"
                 "await new Promise((resolve) => ws.onmessage = (e) => {"
                 "  const bytes = new Uint8Array(e.data);"
                 "  if (bytes.length === bytes.lastIndexOf(bytes[0]) + 1)"
                 "    firsts.push(String.fromCharCode(bytes[0]));"
                 "  if (firsts.length === " +
                 std::to_string(kMessages) +
                 ") resolve(); });"
                 "log('burst ' + firsts.join(''));"
                 "ws.close();"
                 "ws = await open('/echo');"
                 "const big = 'x'.repeat(8 << 20);"
                 "ws.send(big);"
                 "log('buffered ' + (ws.bufferedAmount === big.length));"
                 "const echo = await new Promise((r) => ws.onmessage = (e) => "
                 "r(e.data));"
                 "log('echoed ' + (echo === big) + ' then buffered ' +"
                 "    ws.bufferedAmount);"));
  ASSERT_TRUE(server.Start());

  // The joined letters prove both that all 24 messages came and that they kept their order. The
  // zero at the end shows that the amount falls again once the data has gone out.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAre("burst abcdefghijklmnopqrstuvwx", "buffered true",
                          "echoed true then buffered 0"));
}

// What the constructor, send() and close() refuse, each with the exception
// a browser throws; a socket closed while connecting fails (error, then a
// close with 1006); the codes a page may close with reach the server.
TEST_F(WebContentsWebSocketTest, ChecksArgumentsAndCloseCodes) {
  test::LoopbackServer server;
  LoopbackWebSocket held;
  // A handshake that gets no answer keeps the socket in CONNECTING for as long as the test needs
  // it. The checks of send() and close() before opening depend on that; with an echo endpoint they
  // would race with the open event.
  held.hold_handshake = true;
  server.AddRoute("/held", SocketRoute(held));
  server.AddRoute("/echo", SocketRoute());
  server.AddRoute(
      "/page",
      ScriptPage(
          "const t = (label, f) => {"
          "  try { f(); log(label + ' ok'); }"
          "  catch (e) { log(label + ' ' + e.name); } };"
          "t('no new', () => WebSocket(at('/held')));"
          "t('no url', () => new WebSocket());"
          "t('ftp', () => new WebSocket('ftp://127.0.0.1/'));"
          "t('fragment', () => new WebSocket(at('/held') + '#x'));"
          "t('invalid', () => new WebSocket('ws://[::1'));"
          "t('credentials', () => new WebSocket('ws://u:p@127.0.0.1/'));"
          "t('duplicate', () => new WebSocket(at('/held'), ['a', 'a']));"
          "t('not a token', () => new WebSocket(at('/held'), 'a b'));"
          "t('http is ws', () => {"
          "  const s = new WebSocket('http://' + location.host + '/held');"
          "  if (s.url !== at('/held')) throw new TypeError(s.url);"
          "  s.close(); });"
          "const ws = new WebSocket(at('/held'));"
          "t('send connecting', () => ws.send('x'));"
          "for (const code of [999, 1001, 1005, 2999, 5000])"
          "  t('close ' + code, () => ws.close(code));"
          "t('long reason', () => ws.close(1000, 'x'.repeat(124)));"
          "t('long utf8 reason', () => ws.close(1000, '\\u00e9'.repeat(62)));"
          "const end = ended(ws);"
          "t('close connecting', () => ws.close(4999, 'x'.repeat(123)));"
          "log('connecting closed: ' + await end);"
          "for (const [code, reason] of [[1000, ''], [3000, 'low'],"
          "                              [4999, 'y'.repeat(123)]]) {"
          "  const s = await open('/echo');"
          "  const done = ended(s);"
          "  s.close(code, reason);"
          "  log('closed: ' + await done);"
          "}"
          "const s = await open('/echo'); const done = ended(s);"
          "s.close(undefined, 'reason alone');"
          "log('reason alone: ' + await done);"));
  ASSERT_TRUE(server.Start());

  // Same length and letter as the reason the page sends with 4999, the longest one allowed.
  const std::string long_reason(123, 'y');
  // The vector type is spelled out because one element is a std::string and the others are
  // literals, a mix from which no common element type can be deduced. The socket closed with 4999
  // while connecting reports 1006 and an empty reason: the page's code is not used when no
  // connection was made.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray(std::vector<std::string>{
                  "no new TypeError",
                  "no url TypeError",
                  "ftp SyntaxError",
                  "fragment SyntaxError",
                  "invalid SyntaxError",
                  "credentials SyntaxError",
                  "duplicate SyntaxError",
                  "not a token SyntaxError",
                  "http is ws ok",
                  "send connecting InvalidStateError",
                  "close 999 InvalidAccessError",
                  "close 1001 InvalidAccessError",
                  "close 1005 InvalidAccessError",
                  "close 2999 InvalidAccessError",
                  "close 5000 InvalidAccessError",
                  "long reason SyntaxError",
                  "long utf8 reason SyntaxError",
                  "close connecting ok",
                  "connecting closed: error+close false 1006  3",
                  "closed: close true 1000  3",
                  "closed: close true 3000 low 3",
                  "closed: close true 4999 " + long_reason + " 3",
                  "reason alone: close true 1000 reason alone 3",
              }));
  // The four closes come from the sockets that opened; those on "/held" leave no entry. A reason
  // given with an undefined code goes out with 1000, unlike close() with no arguments at all,
  // which the page sees as 1005. The space after the first "close 1000" stands before an empty
  // reason.
  EXPECT_THAT(
      server.WebSocketLog(),
      ElementsAre("close 1000 ", "close 3000 low", "close 4999 " + long_reason,
                  "close 1000 reason alone"));
}

// The server's own close reaches the page as it was sent; a refused
// handshake and an over-size message from the server fail the socket: an
// error, then an unclean close with 1006.
TEST_F(WebContentsWebSocketTest, ServerClosesAndFailures) {
  test::LoopbackServer server;
  LoopbackWebSocket closing;
  closing.close_code = 4001;
  closing.close_reason = "server bye";
  server.AddRoute("/server-close", SocketRoute(closing));
  LoopbackWebSocket bad_accept;
  bad_accept.bad_accept = true;
  server.AddRoute("/bad-accept", SocketRoute(bad_accept));
  LoopbackWebSocket too_big;
  // One byte past the limit, so the smallest message that must be refused. It is sent after a good
  // handshake, which is why the page still sees the socket open first.
  too_big.after_handshake = test::LoopbackWebSocketFrame(
      0x82, std::string(kMaxPageWebSocketMessageBytes + 1, 'z'));
  server.AddRoute("/too-big", SocketRoute(too_big));
  // "/none" has no route, which makes the server refuse that handshake. The sockets run one after
  // another, each awaited to its end, so the order of the texts is fixed. The message counter
  // shows that the over-size message is not handed to the page, not even in part.
  server.AddRoute(
      "/page",
      ScriptPage(
          "log('server: ' + await ended(new WebSocket(at('/server-close'))));"
          "log('not found: ' + await ended(new WebSocket(at('/none'))));"
          "log('bad accept: ' + await ended(new WebSocket(at('/bad-accept'))));"
          "const big = new WebSocket(at('/too-big'));"
          "let messages = 0; big.onmessage = () => ++messages;"
          "big.addEventListener('open', () => log('big open'));"
          "log('too big: ' + await ended(big) + ' messages ' + messages);"));
  ASSERT_TRUE(server.Start());

  // A close that the server starts is clean and brings no error event, so it reads "close" alone.
  // The three failures read "error+close", with wasClean false and the server's reason, if any,
  // left out.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({
                  "server: close true 4001 server bye 3",
                  "not found: error+close false 1006  3",
                  "bad accept: error+close false 1006  3",
                  "big open",
                  "too big: error+close false 1006  3 messages 0",
              }));
  // The page's side answered the server's close.
  EXPECT_THAT(server.WebSocketLog(), Contains("close 4001 "));
}

// A secure page reaches wss: sockets (over TLS) and no ws: one.
TEST_F(WebContentsWebSocketTest, SecurePagesOpenOnlySecureSockets) {
  test::TestCertificateAuthority authority;
  const test::TestCertificateAuthority::Leaf leaf = authority.IssueLeaf(
      {"127.0.0.1"}, test::TestCertificateAuthority::LeafKind::kValid);
  ASSERT_TRUE(environment_.AddTrustedRootCertificates(
      authority.root_certificate_pem()));
  // A real, running ws: endpoint, so that the refusal comes from the page's own check and not from
  // a missing server. It starts before the page is built because its port is written into the
  // script.
  test::LoopbackServer plain;
  plain.AddRoute("/echo", SocketRoute());
  ASSERT_TRUE(plain.Start());
  test::LoopbackServer server(test::LoopbackServer::Protocol::kHttps,
                              leaf.certificate_pem, leaf.private_key_pem);
  server.AddRoute("/echo", SocketRoute());
  server.AddRoute(
      "/page",
      ScriptPage(
          "try { new WebSocket('ws://127.0.0.1:" +
          std::to_string(plain.port()) +
          "/echo'); log('insecure made'); }"
          "catch (e) { log('insecure ' + e.name); }"
          "const ws = new WebSocket('wss://' + location.host + '/echo');"
          "await new Promise((r) => ws.onopen = r);"
          "ws.send('over tls');"
          "log(await new Promise((r) => ws.onmessage = (e) => r(e.data)));"));
  ASSERT_TRUE(server.Start());

  // The constructor throws SecurityError at once, so "insecure made" is not logged; the wss: echo
  // then shows that the same page can still open a socket.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAre("insecure SecurityError", "over tls"));
  // The plain server has seen no socket traffic, in line with a refusal made before connecting.
  EXPECT_TRUE(plain.WebSocketLog().empty());
}

class TestBrowserContext : public BrowserContext {
 public:
  explicit TestBrowserContext(NativePath path) : path_(std::move(path)) {}
  // This teardown runs here and not in the base's destructor, since by then path_ and the
  // overrides below would be gone. The order matters too: notice is given first, then the keyed
  // services go while the storage partitions still exist, and the partitions go last.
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

// The handshake carries the cookies of the page's partition (none of
// another partition's) and the committed document's origin as Origin.
TEST_F(WebContentsWebSocketTest, HandshakeSendsPartitionCookiesAndOrigin) {
  test::LoopbackServer server;
  server.AddRoute("/socket", SocketRoute());
  // close() without arguments sends no code, which the page sees as a clean 1005 with an empty
  // reason.
  const std::string steps =
      "const ws = await open('/socket'); const end = ended(ws); ws.close();"
      "log(await end);";
  server.AddRoute("/with-cookie",
                  ScriptPage(steps, {{"Set-Cookie", "token=abc"}}));
  server.AddRoute("/plain", ScriptPage(steps));
  ASSERT_TRUE(server.Start());

  // The first partition gets the cookie with its page; the second, of the
  // same host, never does.
  for (const char* path : {"/with-cookie", "/plain"}) {
    SCOPED_TRACE(path);
    // `path + 1` skips the slash, so "/plain" gives the directory "plain" and each context has a
    // directory of its own. The context is declared before the factories and the contents, so it
    // is destroyed after them at the end of each round.
    TestBrowserContext context(temp_.GetPath().Append(path + 1));
    StoragePartition* partition = context.GetDefaultStoragePartition();
    scoped_refptr<WebSocketFactory> sockets;
    // One call gives both factories for the same partition: the loader returned, the socket
    // factory through `sockets`. The page's load stores the cookie in that partition, and the
    // handshake reads it from there.
    scoped_refptr<UrlLoaderFactory> loader =
        environment_.CreateNetworkLoaderFactoryFor(partition, &sockets);
    std::unique_ptr<WebContents> contents =
        NewContents(loader, sockets, partition);
    WebContentsRecorder recorder(contents.get());
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor(path))));
    EXPECT_THAT(recorder.WaitForConsoleTextsBefore("done"),
                ElementsAre("close true 1005  3"));
  }
  std::vector<std::string> cookies;
  std::vector<std::string> origins;
  // The log also holds the page loads, so it is filtered down to the handshakes. These stand in
  // the order of the loop, with-cookie first, and a handshake without a cookie gives an empty
  // string.
  for (const test::LoopbackRequest& request : server.RequestLog()) {
    if (request.path != "/socket")
      continue;
    cookies.push_back(request.GetHeader("Cookie"));
    origins.push_back(request.GetHeader("Origin"));
  }
  const std::string origin =
      "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_THAT(cookies, ElementsAre("token=abc", ""));
  EXPECT_THAT(origins, ElementsAre(origin, origin));

  // A document of an opaque origin (a file) sends "null".
  const std::string page = WriteFixture(
      "socket.html",
      "<script>const ws = new WebSocket('ws://127.0.0.1:" +
          std::to_string(server.port()) +
          "/socket'); ws.onopen = () => ws.close();"
          "ws.onclose = (e) => console.log('closed ' + e.code);</script>");
  // This page writes the host and port out, since a file's location.host is empty. Its own close
  // line serves as the mark to wait for, so the list of texts before it must be empty.
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  EXPECT_THAT(recorder.WaitForConsoleTextsBefore("closed 1005"), ElementsAre());
  // The file itself is not loaded from the server, so the last request logged is this page's
  // handshake.
  EXPECT_EQ(server.RequestLog().back().GetHeader("Origin"), "null");
}

// An embedder that takes pages' sockets over opens them itself, given the
// checked request with the committed origin; here it connects them to
// another endpoint, so the page talks to the embedder's choice, and a
// socket it gives no connection fails.
class InterceptingClient : public ContentBrowserClient {
 public:
  bool MayInterceptWebSocket(RenderFrameHost* frame) override {
    return intercept;
  }
  std::unique_ptr<WebSocket> ConnectWebSocket(
      RenderFrameHost* frame,
      WebSocketRequestRecord request,
      WebSocketClient* client) override {
    // The request is noted before the decision, so a refused one is listed too. The entry is
    // "<url> <origin> <first protocol>", and without a protocol it ends in a space.
    requests.push_back(request.url.spec() + " " + request.origin + " " +
                       (request.requested_protocols.empty()
                            ? std::string()
                            : request.requested_protocols[0]));
    // Sockets without a subprotocol it refuses.
    if (!factory || request.requested_protocols.empty())
      return nullptr;
    // The address alone is changed. The origin and the protocols stay as the page's request had
    // them, and `client` is handed on, so the new connection reports straight to the page's
    // socket.
    request.url = CanonicalUrl(redirect_to);
    return factory->CreateWebSocket(std::move(request), client, nullptr);
  }

  bool intercept = true;
  scoped_refptr<WebSocketFactory> factory;
  std::string redirect_to;
  std::vector<std::string> requests;
};

TEST_F(WebContentsWebSocketTest, TheEmbedderMayTakeSocketsOver) {
  test::LoopbackServer server;
  LoopbackWebSocket closing;
  closing.close_code = 4002;
  closing.close_reason = "from the embedder's endpoint";
  closing.choose_first_offered_protocol = true;
  server.AddRoute("/embedder", SocketRoute(closing));
  // "/asked" has no route on this server, so a socket that was not taken over would fail. The
  // first text, with the code 4002 of "/embedder", can therefore come only through the client.
  server.AddRoute("/page",
                  ScriptPage("log(await ended(new WebSocket(at('/asked'), "
                             "'chat')));"
                             "log(await ended(new WebSocket(at('/asked'))));"));
  ASSERT_TRUE(server.Start());
  InterceptingClient client;
  client.factory = environment_.GetNetworkWebSocketFactory();
  client.redirect_to =
      "ws://127.0.0.1:" + std::to_string(server.port()) + "/embedder";
  // The content client is global and points at these locals, so it is set just around the page's
  // run and cleared before they go out of scope. The client's factory and address are filled in
  // first, since the page opens its sockets during RunPage.
  ContentClient content;
  ContentClientInitializer::SetBrowser(&content, &client);
  SetContentClient(&content);
  const std::vector<std::string> texts = RunPage(server.UrlFor("/page"));
  SetContentClient(nullptr);

  // The second socket the embedder refuses (it answers null): it fails.
  EXPECT_THAT(texts,
              ElementsAre("close true 4002 from the embedder's endpoint 3",
                          "error+close false 1006  3"));
  const std::string origin =
      "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_THAT(
      client.requests,
      ElementsAre(
          server.UrlFor("/asked").replace(0, 4, "ws") + " " + origin + " chat",
          server.UrlFor("/asked").replace(0, 4, "ws") + " " + origin + " "));
}

// Requests past the page's checks end their renderer and nothing else: a
// page of another renderer keeps its open socket.
TEST_F(WebContentsWebSocketTest, ForgedRequestsEndOnlyTheirRenderer) {
  test::LoopbackServer server;
  server.AddRoute("/echo", SocketRoute());
  // The socket is kept on `window` so that the script run at the end of the test can reach it, and
  // its onmessage makes the echo visible in the console.
  server.AddRoute("/page",
                  ScriptPage("window.ws = await open('/echo');"
                             "ws.onmessage = (e) => log('echo ' + e.data);"));
  ASSERT_TRUE(server.Start());
  RunPage(server.UrlFor("/page"));

  // The fragment added to this page's URL, "#forge-" and a name, selects the forged request. Each
  // one runs in a new contents, so contents_ and its open socket are left alone.
  const std::string page =
      WriteFixture("forged.html", "<script>console.log('ready')</script>");
  for (const char* forgery :
       {"web-socket-bad-scheme", "web-socket-credentials",
        "web-socket-oversize-message", "web-socket-bad-close"}) {
    SCOPED_TRACE(forgery);
    std::unique_ptr<WebContents> forged = NewContents();
    WebContentsRecorder recorder(forged.get());
    ASSERT_TRUE(
        forged->LoadUrl(CanonicalUrl(page + "#forge-" + std::string(forgery))));
    ASSERT_TRUE(recorder.WaitForLine("gone "));
    // Checks how the renderer ended: it was killed by the host, and did not crash or exit by
    // itself.
    EXPECT_TRUE(recorder.Has(
        "gone " + std::to_string(int(TerminationStatus::kKilledByHost))));
  }
  // The count shows that the frame still holds its socket; the echo that follows shows that the
  // connection still carries data both ways.
  EXPECT_EQ(MainFrame(contents_.get())->web_socket_count_for_testing(), 1u);
  FrameScriptParams params;
  params.source = "ws.send('still here')";
  params.want_result = false;
  // The script's result is not wanted, so the callback drops it. The proof is the echo in the
  // console, which is waited for because it has to go to the server and back.
  contents_->ExecuteScript(params, BindOnce([](FrameScriptResult) {}));
  ASSERT_TRUE(recorder_->WaitUntil([&] {
    std::vector<std::string> texts = recorder_->ConsoleTexts();
    return std::find(texts.begin(), texts.end(), "echo still here") !=
           texts.end();
  }));
}

// A socket goes with its document: navigating away, the contents' end and
// the renderer's end each drop the connection (the server sees it end with
// no close frame), and the frame keeps none.
TEST_F(WebContentsWebSocketTest, SocketsGoWithTheirDocument) {
  test::LoopbackServer server;
  server.AddRoute("/echo", SocketRoute());
  server.AddRoute("/page", ScriptPage("window.ws = await open('/echo');"));
  server.AddRoute("/other", ScriptPage(""));
  ASSERT_TRUE(server.Start());

  // Navigating away.
  RunPage(server.UrlFor("/page"));
  EXPECT_EQ(MainFrame(contents_.get())->web_socket_count_for_testing(), 1u);
  // The first page's "done" is already recorded. Without clearing it, the next wait could end on
  // that one before the new page has replaced the old document.
  recorder_->Clear();
  ASSERT_TRUE(contents_->LoadUrl(CanonicalUrl(server.UrlFor("/other"))));
  recorder_->WaitForConsoleTextsBefore("done");
  // The one server serves all three parts, so the number waited for grows: 1, then 2, then 3. The
  // wait is needed because the server learns of the dropped connection some time after the page
  // has gone.
  ASSERT_TRUE(server.WaitForWebSocketLog(1));
  EXPECT_EQ(MainFrame(contents_.get())->web_socket_count_for_testing(), 0u);

  // The contents closing.
  RunPage(server.UrlFor("/page"));
  // The recorder goes before the contents it watches.
  recorder_.reset();
  contents_.reset();
  ASSERT_TRUE(server.WaitForWebSocketLog(2));

  // The renderer ending.
  RunPage(server.UrlFor("/page"));
  // After the kill, the wait for "gone " makes sure that the browser side has handled the end
  // before the frame's count is read.
  ASSERT_TRUE(MainFrame(contents_.get())->GetProcess()->Kill());
  ASSERT_TRUE(recorder_->WaitForLine("gone "));
  ASSERT_TRUE(server.WaitForWebSocketLog(3));
  EXPECT_EQ(MainFrame(contents_.get())->web_socket_count_for_testing(), 0u);
  // Each entry is "end" and not "close ...", so none of the three ways sent a close frame.
  EXPECT_THAT(server.WebSocketLog(), ElementsAre("end", "end", "end"));
}

// A sub-frame's open socket goes with the sub-frame when its element leaves
// the page (the page itself stays).
TEST_F(WebContentsWebSocketTest, ASubFramesSocketGoesWithIt) {
  test::LoopbackServer server;
  server.AddRoute("/echo", SocketRoute());
  LoopbackRoute frame;
  frame.headers = {{"Content-Type", "text/html"}};
  frame.body =
      "<script>const ws = new WebSocket('ws://' + location.host + '/echo');"
      "ws.onopen = () => parent.postMessage('open', '*');</script>";
  server.AddRoute("/frame", frame);
  // The script runs up to its first await while the document has no body yet, so the frame is
  // added to documentElement. The message listener is set before the frame starts to load, and the
  // frame is removed only after its socket has reported open; otherwise there might be no
  // connection to drop.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const iframe = document.createElement('iframe');"
          "const opened = new Promise((r) => addEventListener("
          "    'message', (e) => r(e.data)));"
          "iframe.src = '/frame'; document.documentElement.append(iframe);"
          "log('frame ' + await opened);"
          "iframe.remove();"));
  ASSERT_TRUE(server.Start());
  EXPECT_THAT(RunPage(server.UrlFor("/page")), ElementsAre("frame open"));
  // "done" is logged right after the removal, perhaps before the server has noticed, hence the
  // wait. contents_ is still alive here, so the end comes from the frame's removal and not from
  // the page going.
  ASSERT_TRUE(server.WaitForWebSocketLog(1));
  EXPECT_THAT(server.WebSocketLog(), ElementsAre("end"));
}

}  // namespace
}  // namespace engine
