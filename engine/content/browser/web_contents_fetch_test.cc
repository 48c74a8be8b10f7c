// fetch, Headers, Response, Blob and AbortController in real renderers
// against loopback servers: bodies read every way, headers both ways, the
// CORS check with and without a preflight, opaque no-cors responses,
// aborted loads and bodies over the renderer's limit.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Each test builds its answers here. The route comes back by value, so a test can still change
// fields such as status or allow_request_origin before AddRoute is called with it. `extra` holds
// further response headers as name and value pairs, none by default.
LoopbackRoute Body(
    std::string content_type,
    std::string body,
    std::vector<std::pair<std::string, std::string>> extra = {}) {
  return BodyRoute(std::move(content_type), std::move(body), std::move(extra));
}

// A page whose script runs `steps` (the body of an async function given
// `log`) and then logs "done".
LoopbackRoute ScriptPage(const std::string& steps) {
  // The steps sit inside a try, so an exception they let out becomes a "threw ..." text and "done"
  // is still logged; without that RunPage would wait for a text that does not come. Adjacent
  // literals join with no line break between them, so the steps need their semicolons and must not
  // use a // comment, which would swallow the rest of the script. They must not contain a closing
  // script tag either.
  return Body("text/html; charset=utf-8",
              "<!doctype html><script>(async () => {"
              "const log = (text) => console.log(String(text));"
              "try {" +
                  steps +
                  "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
                  "log('done'); })();</script>");
}

// Copies the logged requests whose path equals `path` exactly, in the order of the log. A CORS
// preflight has the same path as the request it precedes, so it counts too: a preflighted PUT
// gives two entries.
std::vector<test::LoopbackRequest> RequestsFor(
    const test::LoopbackServer& server,
    const std::string& path) {
  std::vector<test::LoopbackRequest> found;
  for (const test::LoopbackRequest& request : server.RequestLog()) {
    if (request.path == path)
      found.push_back(request);
  }
  return found;
}

// Every test follows one course: add routes, start the server, run one page with RunPage and
// compare its console texts, then look at what the server's request log holds. The texts show what
// script saw, the log what really went over the wire.
class WebContentsFetchTest : public ::testing::Test {
 protected:
  // Loads `url` and waits for its script's "done"; the console texts before
  // it.
  std::vector<std::string> RunPage(const std::string& url) {
    // The server must be started before its URL is passed in, as the tests do with
    // ASSERT_TRUE(server.Start()). Each call makes a new contents and recorder and leaves them in
    // the fixture, so a test can still query recorder_ afterwards.
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    // EXPECT and not ASSERT, here and below: a fatal gtest assertion returns from its function
    // without a value, which does not compile in one that returns a vector.
    EXPECT_TRUE(params.network_loader_factory);
    contents_ = WebContents::Create(params);
    // The recorder is attached before LoadUrl so that no text the page logs early, "done"
    // included, can be missed.
    recorder_ = std::make_unique<WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(CanonicalUrl(url)));
    // Refusals the console reports are checked on their own.
    std::vector<std::string> texts =
        recorder_->WaitForConsoleTextsBefore("done");
    // rfind with position 0 looks at the start of the text alone, so this is a prefix test. The
    // tests compare the whole list in order, and one extra report line between the page's own
    // texts would fail them.
    std::erase_if(texts, [](const std::string& text) {
      return text.rfind("CORS refused", 0) == 0;
    });
    return texts;
  }

  // Members go in reverse order of declaration: the recorder first, then the contents it was made
  // for, then the environment whose network loader factory the contents was given. Keep this order
  // when adding members.
  test::BrowserTestEnvironment environment_;
  std::unique_ptr<WebContents> contents_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// Same-origin fetches: each way of reading a body, status and headers of
// the response, a body read once only, redirects, data: URLs and network
// failures as TypeErrors; a POST carries its method, body and headers
// (forbidden ones dropped) to the server.
TEST_F(WebContentsFetchTest, FetchReadsBodiesAndSendsRequests) {
  test::LoopbackServer server;
  server.AddRoute("/text", Body("text/plain", "hello"));
  server.AddRoute("/json", Body("application/json", "{\"a\": [1, 2]}"));
  // The length is given because the first byte is NUL, at which a plain C string would end. 0xff
  // cannot occur in valid UTF-8, so a body that went through text decoding on the way would not
  // come out as 0,1,255.
  server.AddRoute("/bytes", Body("application/octet-stream",
                                 std::string("\x00\x01\xff", 3)));
  server.AddRoute("/bad-json", Body("application/json", "{nope"));
  // Status, reason and an extra header all differ from the plain routes, so the page's "post 201
  // Made 42 made" shows that each came from this answer. The page asks for the header as x-answer,
  // in another case than it is sent.
  LoopbackRoute created = Body("text/plain", "made", {{"X-Answer", "42"}});
  created.status = 201;
  created.reason = "Made";
  server.AddRoute("/post", created);
  server.AddRoute("/redirect", test::RedirectRoute("/text"));
  // There is no route for /missing: the 404 must arrive as a normal response with ok false, as an
  // HTTP error does not reject a fetch. Failures that are expected have their own catch and log
  // the error's name, so the steps after them still run.
  server.AddRoute(
      "/page",
      ScriptPage(
          "let r = await fetch('/text');"
          "log(['text', r.status, r.ok, r.type, r.headers.get('Content-Type'),"
          "     r.bodyUsed, await r.text(), r.bodyUsed].join(' '));"
          "await r.text().catch(e => log('read again: ' + e.name));"
          "r = await fetch('/json'); log('json ' + JSON.stringify(await "
          "r.json()));"
          "r = await fetch('/bad-json');"
          "await r.json().catch(e => log('bad json: ' + e.name));"
          "r = await fetch('/bytes');"
          "log('bytes ' + new Uint8Array(await r.arrayBuffer()).join(','));"
          "const blob = await (await fetch('/text')).blob();"
          "log(['blob', blob instanceof Blob, blob.size, blob.type,"
          "     await blob.text()].join(' '));"
          "r = await fetch('/post', {method: 'post', body: '{\"x\":1}',"
          "  headers: {'Content-Type': 'application/json', 'X-Custom': 'a',"
          "            'Cookie': 'forbidden'}});"
          "log(['post', r.status, r.statusText, r.headers.get('x-answer'),"
          "     await r.text()].join(' '));"
          "r = await fetch('/missing'); log('missing ' + r.status + ' ' + "
          "r.ok);"
          "r = await fetch('/redirect');"
          "log('redirect ' + r.redirected + ' ' + r.url.endsWith('/text'));"
          "r = await fetch('data:text/plain,abc'); log('data ' + await "
          "r.text());"
          "await fetch('http://127.0.0.1:1/').catch(e => log('refused ' + "
          "e.name));"
          "await fetch('/text', {method: 'TRACE'}).catch("
          "    e => log('trace ' + e.name));"
          "await fetch('/text', {body: 'x'}).catch(e => log('get body ' + "
          "e.name));"
          "await fetch('/text', {signal: {}}).catch(e => log('signal ' + "
          "e.name));"));
  ASSERT_TRUE(server.Start());

  // An array literal is evaluated from left to right, so in the first text bodyUsed is read before
  // the awaited text() and again after it: "false hello true". The last three fail on their
  // arguments: TRACE is a forbidden method, a GET may not have a body, and a plain object is not
  // an AbortSignal.
  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray({"text 200 true basic text/plain false hello true",
                        "read again: TypeError", "json {\"a\":[1,2]}",
                        "bad json: SyntaxError", "bytes 0,1,255",
                        "blob true 5 text/plain hello", "post 201 Made 42 made",
                        "missing 404 false", "redirect true true", "data abc",
                        "refused TypeError", "trace TypeError",
                        "get body TypeError", "signal TypeError"}));
  std::vector<test::LoopbackRequest> posts = RequestsFor(server, "/post");
  // Exactly one request: the page and /post share an origin, so neither the JSON content type nor
  // X-Custom causes a preflight. The ASSERT also guards the posts[0] reads below from an empty
  // vector.
  ASSERT_EQ(posts.size(), 1u);
  // The script wrote the method as 'post'; fetch upper-cases the common methods before sending.
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].body, "{\"x\":1}");
  EXPECT_EQ(posts[0].GetHeader("Content-Type"), "application/json");
  EXPECT_EQ(posts[0].GetHeader("X-Custom"), "a");
  // Cookie is a forbidden request header: the script's value is dropped without an error and the
  // fetch goes on, so the server must not see "forbidden".
  EXPECT_EQ(posts[0].GetHeader("Cookie"), "");
  // The body {"x":1} is seven ASCII characters, hence seven bytes.
  EXPECT_EQ(posts[0].GetHeader("Content-Length"), "7");
}

// Headers: names in any case, values of one name combined, iteration in
// name order, a Headers of another as init, bad names and values refused,
// a response's headers immutable; Response made by script.
TEST_F(WebContentsFetchTest, HeadersAndResponsesMadeByScript) {
  test::LoopbackServer server;
  server.AddRoute("/text", Body("text/plain", "x"));
  // h starts with B as "1" and a as " 2 ", whose outer blanks are trimmed. Appending b gives "1,
  // 3" under one lower-case name, and iteration puts a before b although B was given first. In the
  // loop of bad calls the value holds a real line break by the time script sees it, the
  // one-element pair lacks a value, and the last calls the constructor without new.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const h = new Headers({'B': '1', 'a': ' 2 '});"
          "h.append('b', '3');"
          "log('get ' + h.get('b') + ' ' + h.get('A') + ' ' + h.get('c'));"
          "log('has ' + h.has('B') + ' ' + h.has('z'));"
          "log('entries ' + JSON.stringify([...h]));"
          "log('keys ' + [...h.keys()].join(','));"
          "h.set('B', 'only'); h.delete('a');"
          "log('after ' + JSON.stringify([...h.entries()]));"
          "const copy = new Headers(h); copy.append('c', '4');"
          "log('copy ' + [...copy.values()].join(',') + ' ' + h.has('c'));"
          "const seen = []; h.forEach((v, k) => seen.push(k + '=' + v));"
          "log('forEach ' + seen.join(';'));"
          "log('pairs ' + new Headers([['x', 'y']]).get('x'));"
          "for (const bad of [() => h.append('bad name', 'v'),"
          "                   () => h.set('x', 'a\\nb'),"
          "                   () => new Headers([['only-one']]),"
          "                   () => Headers()]) {"
          "  try { bad(); log('accepted'); } catch (e) { log(e.name); }"
          "}"
          "const r = await fetch('/text');"
          "try { r.headers.set('x', 'y'); log('mutable'); }"
          "catch (e) { log('immutable ' + e.name); }"
          "const made = new Response('made body', {status: 202,"
          "    statusText: 'Fine', headers: {'X-A': 'b'}});"
          "log(['made', made.status, made.ok, made.statusText,"
          "     made.headers.get('x-a'), made.headers.get('content-type'),"
          "     await made.clone().text(), await made.text()].join(' '));"
          "try { new Response('', {status: 99}); } catch (e) { log(e.name); }"
          "const bytes = new Response(new Uint8Array([104, 105]));"
          "log('bytes ' + await bytes.text());"));
  ASSERT_TRUE(server.Start());

  // After the set and delete h holds b alone; the copy gains c while h does not, hence "copy
  // only,4 false". The response is cloned before either body is read, so both reads give "made
  // body". Its content type was not set by the script but follows from the string body. Status 99
  // is outside the range a Response accepts (200 to 599), and bytes 104 and 105 are "hi".
  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray(
          {"get 1, 3 2 null", "has true false",
           "entries [[\"a\",\"2\"],[\"b\",\"1, 3\"]]", "keys a,b",
           "after [[\"b\",\"only\"]]", "copy only,4 false", "forEach b=only",
           "pairs y", "TypeError", "TypeError", "TypeError", "TypeError",
           "immutable TypeError",
           "made 202 true Fine b text/plain;charset=UTF-8 made body made body",
           "RangeError", "bytes hi"}));
}

// Request: its values as made (URL resolved, method normalised, headers
// guarded, body kept), fetch sending them with its own init over them, a
// body used once, and bad values refused.
TEST_F(WebContentsFetchTest, RequestsMadeByScript) {
  test::LoopbackServer server;
  server.AddRoute("/target", Body("text/plain", "reached"));
  // The clone is taken before the first fetch uses up the request's body, so it can still be sent
  // later. The second fetch passes a body of its own, which leaves the clone's body unread:
  // copy.text() still gives "first" after the PUT.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const request = new Request('/target', {method: 'post',"
          "    body: 'first', headers: {'X-Kind': 'made', 'Host': 'no'}});"
          "log(['request', request.url.endsWith('/target'), request.method,"
          "     request.headers.get('x-kind'), request.headers.get('host'),"
          "     request.headers.get('content-type'), request.mode,"
          "     request.credentials, request.signal].join(' '));"
          "const copy = request.clone();"
          "let r = await fetch(request);"
          "log('sent ' + await r.text() + ' ' + request.bodyUsed);"
          "await fetch(request).catch(e => log('again ' + e.name));"
          "r = await fetch(copy, {method: 'PUT', body: 'second'});"
          "log('override ' + r.status + ' ' + await copy.text().catch(e => "
          "e.name));"
          "log('from request ' + new Request(new Request('/target'), "
          "    {method: 'DELETE'}).method);"
          "for (const bad of [() => new Request('/t', {method: 'TRACE'}),"
          "                   () => new Request('/t', {body: 'x'}),"
          "                   () => new Request('/t', {mode: 'navigate'}),"
          "                   () => Request('/t')]) {"
          "  try { bad(); log('accepted'); } catch (e) { log(e.name); }"
          "}"));
  ASSERT_TRUE(server.Start());

  // join() writes null and undefined as nothing. The two blanks after "made" surround the value of
  // the dropped Host header, and the blank at the end of the first text stands before
  // request.signal. The four TypeErrors are a forbidden method, a GET with a body, a mode script
  // may not ask for and a call without new.
  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray({"request true POST made  text/plain;charset=UTF-8 cors "
                        "same-origin ",
                        "sent reached true", "again TypeError",
                        "override 200 first", "from request DELETE",
                        "TypeError", "TypeError", "TypeError", "TypeError"}));
  std::vector<test::LoopbackRequest> sent = RequestsFor(server, "/target");
  // The fetch that logs "again TypeError" fails on the used body before anything is sent, and
  // constructing a Request sends nothing, which leaves the POST and the PUT.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, "first");
  EXPECT_EQ(sent[0].GetHeader("X-Kind"), "made");
  // Not set by the script: a string body brings this type when the headers name none.
  EXPECT_EQ(sent[0].GetHeader("Content-Type"), "text/plain;charset=UTF-8");
  EXPECT_EQ(sent[1].method, "PUT");
  EXPECT_EQ(sent[1].body, "second");
  // The PUT's init has no headers, so those of the cloned request still apply; the init replaces
  // just what it names, here the method and the body.
  EXPECT_EQ(sent[1].GetHeader("X-Kind"), "made");
}

// Blob and File: parts of every kind joined, slices with negative and
// clamped positions, reads as text and bytes.
TEST_F(WebContentsFetchTest, BlobsAndFiles) {
  test::LoopbackServer server;
  // The parts make "ab", "cd" from the inner blob, bytes 101 and 102 ("ef"), byte 103 ("g") and
  // the number 7 turned into the string "7": eight bytes, "abcdefg7". The given type 'Text/Plain'
  // is lower-cased.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const inner = new Blob(['cd']);"
          "const b = new Blob(['ab', inner, new Uint8Array([101, 102]),"
          "                    new Uint8Array([103]).buffer, 7],"
          "                   {type: 'Text/Plain'});"
          "log(['blob', b.size, b.type, await b.text()].join(' '));"
          "log('slice ' + await b.slice(1, 3).text() + ' ' +"
          "    await b.slice(-3).text() + ' ' + await b.slice(5, 2).text() +"
          "    '|' + b.slice(0, 100, 'x/y').type + ' ' + b.slice(0, 100).size);"
          "log('bytes ' + new Uint8Array(await b.arrayBuffer()).join(','));"
          "log('empty ' + new Blob().size + ' ' + JSON.stringify(new "
          "Blob().type));"
          "const f = new File(['hi'], 'a.txt', {type: 'text/plain',"
          "                                    lastModified: 1234});"
          "log(['file', f instanceof Blob, f.name, f.size, f.lastModified,"
          "     await f.text()].join(' '));"
          "try { new Blob('not a list'); } catch (e) { log(e.name); }"
          "try { new File(['x']); } catch (e) { log(e.name); }"
          "const posted = await fetch('/echo', {method: 'POST', body: b});"
          "log('posted ' + posted.status);"));
  // Despite its path this route answers a fixed "ok"; what the page posted is read from the
  // request log at the end of the test.
  server.AddRoute("/echo", Body("text/plain", "ok"));
  ASSERT_TRUE(server.Start());

  // On "abcdefg7", slice(1, 3) is "bc", slice(-3) counts from the end and is "fg7", slice(5, 2)
  // ends before it starts and is empty, and slice(0, 100) is clamped to 8 bytes. The empty slice
  // is why a blank stands right before the bar. The two TypeErrors are a string where a list of
  // parts is needed and a File without a name.
  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray({"blob 8 text/plain abcdefg7", "slice bc fg7 |x/y 8",
                        "bytes 97,98,99,100,101,102,103,55", "empty 0 \"\"",
                        "file true a.txt 2 1234 hi", "TypeError", "TypeError",
                        "posted 200"}));
  std::vector<test::LoopbackRequest> echoes = RequestsFor(server, "/echo");
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_EQ(echoes[0].body, "abcdefg7");
  // The blob's own type goes out as it is, with no charset added, unlike the type a string body
  // brings.
  EXPECT_EQ(echoes[0].GetHeader("Content-Type"), "text/plain");
}

// Requests to another origin: read when the server allows the page's
// origin (only the exposed headers), refused otherwise; a PUT with an
// author header goes out only after its preflight allowed both; no-cors
// responses are opaque; same-origin mode refuses other origins unsent.
TEST_F(WebContentsFetchTest, CrossOriginRequestsNeedTheServersConsent) {
  test::LoopbackServer other;
  LoopbackRoute allowed = Body("text/plain", "allowed body",
                               {{"X-Shown", "1"},
                                {"X-Hidden", "2"},
                                {"Access-Control-Expose-Headers", "X-Shown"}});
  // /refused is left without this, which makes the pair: the page may read /allowed in cors mode
  // and not /refused.
  allowed.allow_request_origin = true;
  other.AddRoute("/allowed", allowed);
  other.AddRoute("/refused", Body("text/plain", "secret"));
  // The same route answers the preflight and the PUT after it, so its headers must satisfy both:
  // the page's origin, the method PUT and the header X-Custom.
  LoopbackRoute put_allowed =
      Body("text/plain", "put done",
           {{"Access-Control-Allow-Methods", "GET, PUT"},
            {"Access-Control-Allow-Headers", "X-Custom"}});
  put_allowed.allow_request_origin = true;
  other.AddRoute("/put-allowed", put_allowed);
  // The origin is allowed but no method is named. PUT is not among the methods CORS lets through
  // unnamed (GET, HEAD, POST), so the preflight must fail on the method alone.
  LoopbackRoute put_refused = Body("text/plain", "never");
  put_refused.allow_request_origin = true;
  other.AddRoute("/put-refused", put_refused);
  // The reverse case: PUT is allowed and X-Custom is not, so the preflight must fail on the header
  // alone.
  LoopbackRoute header_refused =
      Body("text/plain", "never", {{"Access-Control-Allow-Methods", "PUT"}});
  header_refused.allow_request_origin = true;
  other.AddRoute("/header-refused", header_refused);
  // A redirect is not an acceptable answer to a preflight. The target would allow the PUT, so
  // following it would show up as a success here and as extra requests in the log of /put-allowed.
  other.AddRoute("/preflight-redirected", test::RedirectRoute("/put-allowed"));
  // Started before the page is written, because the page's script contains this server's URL with
  // its port.
  ASSERT_TRUE(other.Start());
  const std::string at_other = other.UrlFor("");

  test::LoopbackServer server;
  server.AddRoute(
      "/page",
      ScriptPage(
          "const other = '" + at_other +
          "';"
          "let r = await fetch(other + '/allowed');"
          "log(['allowed', r.status, r.type, await r.text(),"
          "     r.headers.get('x-shown'), r.headers.get('x-hidden'),"
          "     r.headers.get('content-type')].join(' '));"
          "await fetch(other + '/refused').catch("
          "    e => log('refused ' + e.name));"
          "r = await fetch(other + '/put-allowed', {method: 'PUT', body: 'up',"
          "    headers: {'X-Custom': 'v'}});"
          "log('put allowed ' + r.status + ' ' + await r.text());"
          "await fetch(other + '/put-refused', {method: 'PUT', body: 'up'})"
          "    .catch(e => log('put refused ' + e.name));"
          "await fetch(other + '/header-refused', {method: 'PUT',"
          "    headers: {'X-Custom': 'v'}})"
          "    .catch(e => log('header refused ' + e.name));"
          "await fetch(other + '/preflight-redirected', {method: 'PUT'})"
          "    .catch(e => log('preflight redirected ' + e.name));"
          "r = await fetch(other + '/refused', {mode: 'no-cors'});"
          "log(['opaque', r.type, r.status, r.ok, JSON.stringify(r.url),"
          "     [...r.headers].length, JSON.stringify(await r.text())].join(' "
          "'));"
          "await fetch(other + '/refused', {mode: 'same-origin'})"
          "    .catch(e => log('same-origin ' + e.name));"
          "await fetch(other + '/allowed', {mode: 'no-cors', method: 'PUT'})"
          "    .catch(e => log('no-cors put ' + e.name));"));
  ASSERT_TRUE(server.Start());
  // Written as the browser serializes an origin: scheme, host and port with no slash at the end.
  // It is compared with the Origin headers the other server received.
  const std::string origin =
      "http://127.0.0.1:" + std::to_string(server.port());

  // X-Hidden is not exposed and reads as null, which join() leaves blank between "1" and
  // "text/plain"; Content-Type needs no exposing to be read. The no-cors response succeeds but
  // shows nothing: status 0, ok false, empty URL, no headers and an empty body. A PUT is refused
  // in no-cors mode, which takes just GET, HEAD and POST.
  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray({"allowed 200 cors allowed body 1  text/plain",
                        "refused TypeError", "put allowed 200 put done",
                        "put refused TypeError", "header refused TypeError",
                        "preflight redirected TypeError",
                        "opaque opaque 0 false \"\" 0 \"\"",
                        "same-origin TypeError", "no-cors put TypeError"}));
  // RunPage takes these reports out of the texts it returns, so they are looked for in the
  // recorder. One match is enough.
  EXPECT_THAT(recorder_->console_sources(),
              Contains(HasSubstr("CORS refused")));

  std::vector<test::LoopbackRequest> put = RequestsFor(other, "/put-allowed");
  // The preflight and the PUT it cleared, in that order. A third entry would mean that the
  // redirected preflight was followed.
  ASSERT_EQ(put.size(), 2u);
  EXPECT_EQ(put[0].method, "OPTIONS");
  EXPECT_EQ(put[0].GetHeader("Origin"), origin);
  EXPECT_EQ(put[0].GetHeader("Access-Control-Request-Method"), "PUT");
  // Names in this header are lower-cased. The content type that the string body brings is not
  // listed, as text/plain is a type that needs no permission.
  EXPECT_EQ(put[0].GetHeader("Access-Control-Request-Headers"), "x-custom");
  // The preflight asks about the PUT without carrying its body; "up" arrives with the second
  // request alone.
  EXPECT_EQ(put[0].body, "");
  EXPECT_EQ(put[1].method, "PUT");
  EXPECT_EQ(put[1].body, "up");
  EXPECT_EQ(put[1].GetHeader("X-Custom"), "v");
  EXPECT_EQ(put[1].GetHeader("Origin"), origin);
  // In each of these cases the server saw the question and not the PUT: a refused preflight must
  // stop the request itself, not just hide its answer from the page.
  for (const char* path :
       {"/put-refused", "/header-refused", "/preflight-redirected"}) {
    std::vector<test::LoopbackRequest> refused = RequestsFor(other, path);
    ASSERT_EQ(refused.size(), 1u) << path;
    EXPECT_EQ(refused[0].method, "OPTIONS") << path;
  }
  // A simple request needs no preflight; same-origin mode sends nothing.
  std::vector<test::LoopbackRequest> simple = RequestsFor(other, "/refused");
  // The cors fetch and the no-cors fetch. Both reach the server: without a preflight, a missing
  // permission keeps the answer from the page but does not stop the request.
  ASSERT_EQ(simple.size(), 2u);
  EXPECT_EQ(simple[0].method, "GET");
  EXPECT_EQ(simple[0].GetHeader("Origin"), origin);
}

// An abort rejects the pending fetch (here its body, the head having come)
// with an AbortError and fires the signal's handlers once; an aborted signal fails new fetches at once with
// its reason.
TEST_F(WebContentsFetchTest, AbortRejectsPendingFetches) {
  test::LoopbackServer server;
  // 64 bytes sent one at a time with pauses of 500 ms take about half a minute, so the abort after
  // 50 ms comes while the body is still on its way.
  LoopbackRoute slow = Body("text/plain", std::string(64, 'x'));
  slow.slow_piece_bytes = 1;
  slow.slow_pause_ms = 500;
  server.AddRoute("/slow", slow);
  server.AddRoute("/text", Body("text/plain", "fine"));
  // The listeners run inside abort() itself, while the rejection reaches its handler in a later
  // microtask; that is why "event abort" comes before "aborted AbortError". The second abort()
  // finds the signal already aborted and does nothing, so `handled` stays 1.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const controller = new AbortController();"
          "const signal = controller.signal;"
          "log('before ' + signal.aborted + ' ' + (signal instanceof "
          "AbortSignal));"
          "let handled = 0;"
          "signal.onabort = () => handled++;"
          "signal.addEventListener('abort', (e) => log('event ' + e.type));"
          "const pending = fetch('/slow', {signal});"
          "setTimeout(() => controller.abort(), 50);"
          "await pending.then(r => r.text()).then(() => log('loaded'),"
          "                   e => log('aborted ' + e.name + ' ' + e.code));"
          "controller.abort();"
          "log('handled ' + handled + ' ' + signal.aborted + ' ' +"
          "    signal.reason.name);"
          "await fetch('/text', {signal}).catch(e => log('again ' + e.name));"
          "try { signal.throwIfAborted(); } catch (e) { log('throw ' + "
          "e.name); }"
          "try { new AbortSignal(); } catch (e) { log('constructor ' + "
          "e.name); }"
          "const reasoned = new AbortController(); reasoned.abort('why');"
          "await fetch('/text', {signal: reasoned.signal}).catch("
          "    e => log('reason ' + e));"
          "log('still ' + await (await fetch('/text')).text());"));
  ASSERT_TRUE(server.Start());

  // 20 is the code DOMException keeps for AbortError. "reason why" logs the rejection value itself
  // and not its name, because abort('why') makes the bare string the reason and fetch rejects with
  // exactly that. The last text shows that a fetch without the aborted signal still works.
  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray({"before false true", "event abort",
                        "aborted AbortError 20", "handled 1 true AbortError",
                        "again AbortError", "throw AbortError",
                        "constructor TypeError", "reason why", "still fine"}));
}

// XMLHttpRequest: the states and events in order, each response type,
// request headers sent and response headers read, errors and refusals as
// error events, timeouts, aborts, and a synchronous open refused.
TEST_F(WebContentsFetchTest, XhrEventsAndResponseTypes) {
  // Started first, as its URL goes into the page's script. The route allows no origin, so the
  // request to it must end as an error event with status 0.
  test::LoopbackServer other;
  other.AddRoute("/refused", Body("text/plain", "secret"));
  ASSERT_TRUE(other.Start());
  test::LoopbackServer server;
  server.AddRoute("/json", Body("application/json", "{\"a\": 1}",
                                {{"X-One", "1"}, {"X-Two", "2"}}));
  server.AddRoute("/bytes",
                  Body("application/octet-stream", std::string("\x01\x02", 2)));
  // Serves two cases: the 50 ms timeout and the abort() right after send() must both strike long
  // before the 64 bytes are through.
  LoopbackRoute slow = Body("text/plain", std::string(64, 'x'));
  slow.slow_piece_bytes = 1;
  slow.slow_pause_ms = 500;
  server.AddRoute("/slow", slow);
  server.AddRoute("/post", Body("text/plain", "posted"));
  // run() attaches its listeners before `setup` calls open(), so state1 is recorded too. It
  // resolves on loadend, which follows load, error, timeout and abort alike; a request that ended
  // any of these ways cannot leave the page hanging. `send` replaces the plain xhr.send() where a
  // case needs a body or an abort.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const run = (setup, send) => new Promise(resolve => {"
          "  const xhr = new XMLHttpRequest(); const seen = [];"
          "  xhr.onreadystatechange = () => seen.push('state' + "
          "xhr.readyState);"
          "  for (const type of ['loadstart', 'progress', 'load', 'error',"
          "                      'timeout', 'abort'])"
          "    xhr.addEventListener(type, () => seen.push(type));"
          "  xhr.onloadend = () => resolve([xhr, seen.join(',')]);"
          "  setup(xhr); (send || (() => xhr.send()))(xhr);"
          "});"
          "let [x, seen] = await run(x => { x.open('GET', '/json');"
          "    x.setRequestHeader('X-Asked', 'a');"
          "    x.setRequestHeader('x-asked', 'b'); });"
          "log(seen);"
          "log(['text', x.status, x.statusText, x.responseText,"
          "     x.getResponseHeader('x-one'), x.getResponseHeader('nope'),"
          "     x.responseURL.endsWith('/json')].join(' '));"
          "log('all ' + JSON.stringify(x.getAllResponseHeaders()));"
          "[x] = await run(x => { x.open('GET', '/json');"
          "    x.responseType = 'json'; });"
          "log('json ' + x.response.a + ' ' + (x.response === x.response));"
          "try { x.responseText; } catch (e) { log('responseText ' + e.name); }"
          "[x] = await run(x => { x.open('GET', '/bytes');"
          "    x.responseType = 'arraybuffer'; });"
          "log('arraybuffer ' + new Uint8Array(x.response).join(','));"
          "[x] = await run(x => { x.open('GET', '/json');"
          "    x.responseType = 'blob'; });"
          "log('blob ' + x.response.size + ' ' + x.response.type + ' ' +"
          "    await x.response.text());"
          "[x] = await run(x => { x.open('POST', '/post'); },"
          "                x => x.send('the body'));"
          "log('post ' + x.responseText);"
          "[x, seen] = await run(x => x.open('GET', '" +
          other.UrlFor("/refused") +
          "'));"
          "log('refused ' + seen + ' ' + x.status);"
          "[x, seen] = await run(x => { x.open('GET', '/slow');"
          "    x.timeout = 50; });"
          "log('timeout ' + seen);"
          "[x, seen] = await run(x => x.open('GET', '/slow'),"
          "    x => { x.send(); x.abort(); });"
          "log('abort ' + seen + ' ' + x.readyState);"
          "const sync = new XMLHttpRequest();"
          "try { sync.open('GET', '/json', false); } catch (e) { log(e.name); }"
          "try { sync.send(); } catch (e) { log(e.name); }"
          "try { sync.open('TRACE', '/json'); } catch (e) { log(e.name); }"
          "log('constants ' + XMLHttpRequest.DONE + ' ' + sync.OPENED);"));
  ASSERT_TRUE(server.Start());

  // The header dump is lower-cased and sorted by name, and {"a": 1} is 8 bytes. The missing header
  // 'nope' leaves the blank before "true". After an abort the state passes through 4 and then
  // falls back to 0 with no event, so the list ends at state4 while readyState reads 0. The
  // synchronous open is refused, so the send() after it finds the object unopened:
  // InvalidStateError.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray(
                  {"state1,loadstart,state2,state3,progress,state4,load",
                   "text 200 OK {\"a\": 1} 1  true",
                   "all \"content-length: 8\\r\\ncontent-type: application/json"
                   "\\r\\nx-one: 1\\r\\nx-two: 2\\r\\n\"",
                   "json 1 true", "responseText InvalidStateError",
                   "arraybuffer 1,2", "blob 8 application/json {\"a\": 1}",
                   "post posted", "refused state1,loadstart,state4,error 0",
                   "timeout state1,loadstart,state4,timeout",
                   "abort state1,loadstart,state4,abort 0", "NotSupportedError",
                   "InvalidStateError", "SecurityError", "constants 4 1"}));
  std::vector<test::LoopbackRequest> json = RequestsFor(server, "/json");
  // Several cases load /json; the first entry is the one whose script set X-Asked. It was set
  // twice in different case, and the values are combined in the order given rather than replaced.
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json[0].GetHeader("X-Asked"), "a, b");
  std::vector<test::LoopbackRequest> posts = RequestsFor(server, "/post");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, "the body");
  EXPECT_EQ(posts[0].GetHeader("Content-Type"), "text/plain;charset=UTF-8");
}

// FormData: entries kept in order (strings and files), set and delete by
// name, iteration; sent by fetch and XHR as a multipart body with one part
// per entry, file parts named and typed.
TEST_F(WebContentsFetchTest, FormDataGoesAsMultipartBodies) {
  test::LoopbackServer server;
  server.AddRoute("/form", Body("text/plain", "got it"));
  // set('tag', 'c') puts the new value where the first tag stood and removes the second, so the
  // order of the keys holds. A Blob appended with a file name comes back as a File of that name.
  // The XHR part logs nothing: it waits for onload, so that its request is in the server's log
  // before the page says "done".
  server.AddRoute(
      "/page",
      ScriptPage(
          "const form = new FormData();"
          "form.append('name', 'Ada');"
          "form.append('tag', 'a'); form.append('tag', 'b');"
          "form.append('file', new File(['file text'], 'notes.txt',"
          "                             {type: 'text/plain'}));"
          "form.append('blob', new Blob([new Uint8Array([1, 2])]), 'raw.bin');"
          "form.append('quoted\"name', 'v');"
          "log('get ' + form.get('name') + ' ' + form.getAll('tag').join('+') +"
          "    ' ' + form.get('nope') + ' ' + form.has('tag'));"
          "const file = form.get('file');"
          "log('file ' + (file instanceof File) + ' ' + file.name + ' ' + "
          "file.size);"
          "log('blob ' + form.get('blob').name + ' ' + (form.get('blob') "
          "instanceof File));"
          "form.set('tag', 'c');"
          "log('keys ' + [...form.keys()].join(','));"
          "form.delete('quoted\"name');"
          "log('entries ' + [...form].map(([k, v]) => k + '=' +"
          "    (typeof v === 'string' ? v : v.name)).join('&'));"
          "form.append('quoted\"name', 'v');"
          "let r = await fetch('/form', {method: 'POST', body: form});"
          "log('fetch ' + await r.text());"
          "await new Promise(resolve => { const x = new XMLHttpRequest();"
          "  x.open('POST', '/form'); x.onload = resolve;"
          "  const small = new FormData(); small.append('k', 'v'); "
          "x.send(small); });"
          "try { new FormData(document.body); } catch (e) { log(e.name); }"));
  ASSERT_TRUE(server.Start());

  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray(
                  {"get Ada a+b null true", "file true notes.txt 9",
                   "blob raw.bin true", "keys name,tag,file,blob,quoted\"name",
                   "entries name=Ada&tag=c&file=notes.txt&blob=raw.bin",
                   "fetch got it", "TypeError"}));
  std::vector<test::LoopbackRequest> posts = RequestsFor(server, "/form");
  // The script awaits the fetch before it opens the XMLHttpRequest, so posts[0] is the fetch with
  // the full form and posts[1] the small one.
  ASSERT_EQ(posts.size(), 2u);
  const std::string type = posts[0].GetHeader("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  // The engine picks the boundary, so the test reads it from the header and builds the expected
  // body from it. The prefix is asserted first because substr below would cut a wrong string, or
  // throw on one shorter than the prefix.
  ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
  const std::string boundary = type.substr(prefix.size());
  const std::string dash = "--" + boundary;
  // Compared byte for byte: each part is the dashed boundary, its headers, an empty line and the
  // value, and the boundary with two more dashes closes the body. The quote in a name is written
  // %22, as a bare one would end the quoted name. The blob has no type and goes as
  // application/octet-stream.
  EXPECT_EQ(posts[0].body,
            dash +
                "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n"
                "Ada\r\n" +
                dash +
                "\r\nContent-Disposition: form-data; name=\"tag\"\r\n\r\n"
                "c\r\n" +
                dash +
                "\r\nContent-Disposition: form-data; name=\"file\"; "
                "filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\n"
                "file text\r\n" +
                dash +
                "\r\nContent-Disposition: form-data; name=\"blob\"; "
                "filename=\"raw.bin\"\r\nContent-Type: "
                "application/octet-stream\r\n\r\n" +
                std::string("\x01\x02", 2) + "\r\n" + dash +
                "\r\nContent-Disposition: form-data; name=\"quoted%22name\""
                "\r\n\r\nv\r\n" +
                dash + "--\r\n");
  // A second body may have another boundary, so just the type's prefix and the one part are
  // checked here.
  EXPECT_THAT(posts[1].GetHeader("Content-Type"), HasSubstr(prefix));
  EXPECT_THAT(posts[1].body, HasSubstr("name=\"k\"\r\n\r\nv\r\n"));
}

// A body over the renderer's limit (256 MiB), sent or received, fails with
// a TypeError (an error event for XMLHttpRequest), and the page goes on.
TEST_F(WebContentsFetchTest, OversizedBodiesFailCleanly) {
  test::LoopbackServer server;
  server.AddRoute("/text", Body("text/plain", "fine"));
  // 256 << 20 is 268,435,456 bytes, the limit itself; the one byte more makes this the smallest
  // body that must fail. The page's own array has the same size for the sending side.
  server.AddRoute("/huge", Body("application/octet-stream",
                                std::string((256u << 20) + 1, 'x')));
  // Each step logs a text on success as well where it could pass wrongly ("blob made", "xhr
  // loaded"), and the XMLHttpRequest resolves on either outcome, so a limit that did not hold
  // shows as a wrong text and not as a hang.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const big = new Uint8Array(256 * 1024 * 1024 + 1);"
          "await fetch('/text', {method: 'POST', body: big}).catch("
          "    e => log('request ' + e.name));"
          "try { new Blob([big]); log('blob made'); }"
          "catch (e) { log('blob ' + e.name); }"
          "await fetch('/huge').then(r => r.arrayBuffer()).catch("
          "    e => log('response ' + e.name));"
          "await new Promise(resolve => { const x = new XMLHttpRequest();"
          "  x.open('GET', '/huge');"
          "  x.onerror = () => { log('xhr error ' + x.status); resolve(); };"
          "  x.onload = () => { log('xhr loaded'); resolve(); }; x.send(); });"
          "log('still ' + await (await fetch('/text')).text());"));
  ASSERT_TRUE(server.Start());

  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({"request TypeError", "blob TypeError",
                                "response TypeError", "xhr error 0",
                                "still fine"}));
  // The one request is the small GET at the end. The oversized POST to the same path must fail in
  // the renderer, before anything reaches the server.
  EXPECT_EQ(RequestsFor(server, "/text").size(), 1u);
}

}  // namespace
}  // namespace engine
