// Blobs and bodies in real renderers: object URLs (URL.createObjectURL files
// a Blob that fetch and XMLHttpRequest of the same origin read back; revoked
// URLs, other methods, other origins' URLs and non-Blobs fail) and bodies
// read as ReadableStreams (Response.body, Blob.stream(), streams script
// makes).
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

using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::ElementsAreArray;

// A page whose script runs `steps` (the body of an async function given
// `log`) and then logs "done".
LoopbackRoute ScriptPage(const std::string& steps) {
  // The steps are spliced in unescaped, and adjacent C++ literals join without newlines, so the
  // whole script is one line. A "//" comment inside the steps would swallow everything after it,
  // and a literal closing script tag would end the script early.
  LoopbackRoute route;
  route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  // The catch turns a step that throws or rejects unhandled into a "threw Name: message" text, and
  // "done" is logged after the try block either way. A broken step therefore shows up as a wrong
  // list of texts instead of a wait for a "done" that never comes.
  route.body =
      "<!doctype html><script>(async () => {"
      "const log = (text) => console.log(String(text));"
      "try {" +
      steps +
      "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
      "log('done'); })();</script>";
  return route;
}

// Each RunPage call makes its own contents and recorder but shares the environment. Both are kept
// until the test ends, so a test can load a second page while the first is still open and its
// object URLs are still live.
class WebContentsBlobTest : public ::testing::Test {
 protected:
  // Loads `url` in a new WebContents and waits for its script's "done";
  // the console texts before it.
  std::vector<std::string> RunPage(const std::string& url) {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    // EXPECT is used here because the ASSERT macros return from the function without a value,
    // which does not compile in a function that returns a vector.
    EXPECT_TRUE(params.network_loader_factory);
    std::unique_ptr<WebContents> contents = WebContents::Create(params);
    // The recorder is attached before LoadUrl, so no console text of the page can come before
    // there is something to record it.
    auto recorder = std::make_unique<WebContentsRecorder>(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    // The predicate fetches the list again on each check and compares whole texts, so a longer
    // text that merely contains "done" does not end the wait. If the wait fails, the failure is
    // recorded and the texts gathered so far are still returned, which shows how far the script
    // came.
    EXPECT_TRUE(recorder->WaitUntil([&] {
      std::vector<std::string> texts = recorder->ConsoleTexts();
      return std::find(texts.begin(), texts.end(), "done") != texts.end();
    }));
    std::vector<std::string> texts;
    for (std::string& text : recorder->ConsoleTexts()) {
      // "done" itself is left out, so the expected lists name only what the steps logged.
      if (text == "done")
        break;
      texts.push_back(std::move(text));
    }
    // Moving the contents into the fixture keeps the page open after this returns. Were it
    // destroyed here, the object URL that SameOriginReadsUntilRevoked hands to its second page
    // could fail merely because its document was gone.
    contents_.push_back(std::move(contents));
    recorders_.push_back(std::move(recorder));
    return texts;
  }

  // Members are destroyed in reverse order: the recorders, which were given raw pointers to the
  // contents, go first, then the contents, and last the environment whose loader factory the
  // contents were created with. Keep this order when adding members.
  test::BrowserTestEnvironment environment_;
  std::vector<std::unique_ptr<WebContents>> contents_;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders_;
};

TEST_F(WebContentsBlobTest, SameOriginReadsUntilRevoked) {
  test::LoopbackServer server;
  // The Blob joins the string "he" with the bytes 108, 108, 111 ("llo"), so the reads give "hello"
  // and a content-length of 5. The order of the steps matters: every successful read of `url`
  // comes before revokeObjectURL, and the same fetch and XMLHttpRequest are then repeated to fail.
  // The second revocation and the one of "not a url" must pass silently, since a throw there would
  // skip the remaining steps. The last Blob's URL is never revoked, because the foreign page needs
  // it live.
  server.AddRoute(
      "/page",
      ScriptPage(
          "const blob = new Blob(['he', new Uint8Array([108, 108, 111])],"
          "                      {type: 'text/plain'});"
          "const url = URL.createObjectURL(blob);"
          "log('form ' + url.startsWith('blob:' + location.origin + '/') +"
          "    ' ' + (url !== URL.createObjectURL(blob)));"
          "let r = await fetch(url);"
          "log(['fetch', r.status, r.ok, r.url === url,"
          "     r.headers.get('content-type'), r.headers.get('content-length'),"
          "     await r.text()].join(' '));"
          "r = await fetch(url + '#part');"
          "log('fragment ' + await r.text());"
          "const bytes = URL.createObjectURL(new Blob([new Uint8Array([0, "
          "255])]));"
          "r = await fetch(bytes);"
          "log('bytes ' + new Uint8Array(await r.arrayBuffer()).join(',') +"
          "    ' ' + r.headers.get('content-type'));"
          "const xhr = await new Promise((resolve) => {"
          "  const x = new XMLHttpRequest(); x.open('GET', url);"
          "  x.onload = () => resolve(x.status + ' ' + x.responseText);"
          "  x.onerror = () => resolve('xhr error'); x.send(); });"
          "log('xhr ' + xhr);"
          "await fetch(url, {method: 'POST', body: 'x'}).catch("
          "    e => log('post ' + e.name));"
          "URL.revokeObjectURL(url);"
          "await fetch(url).catch(e => log('revoked ' + e.name));"
          "const failed = await new Promise((resolve) => {"
          "  const x = new XMLHttpRequest(); x.open('GET', url);"
          "  x.onload = () => resolve('loaded'); x.onerror = () =>"
          "  resolve('error'); x.send(); });"
          "log('xhr revoked ' + failed);"
          "URL.revokeObjectURL('not a url'); URL.revokeObjectURL(url);"
          "await fetch('blob:' + location.origin + '/made-up').catch("
          "    e => log('unknown ' + e.name));"
          "for (const bad of [() => URL.createObjectURL('text'),"
          "                   () => URL.createObjectURL({}),"
          "                   () => URL.createObjectURL()]) {"
          "  try { bad(); log('accepted'); } catch (e) { log(e.name); }"
          "}"
          "window.kept = URL.createObjectURL(new Blob(['mine']));"
          "log('kept ' + kept);"));
  ASSERT_TRUE(server.Start());

  std::vector<std::string> texts = RunPage(server.UrlFor("/page"));
  // back() and pop_back() on an empty vector are undefined, so a page that logged nothing has to
  // stop the test here.
  ASSERT_FALSE(texts.empty());
  // The last text holds a URL that differs from run to run, so it is taken off before the rest is
  // compared with fixed strings.
  const std::string kept = texts.back();
  texts.pop_back();
  // "form true true" means that the URL starts with the page's origin and that a second
  // createObjectURL of the same Blob gives a different URL. "bytes 0,255 null" comes from a Blob
  // made without a type, which yields no content-type header. The last three TypeErrors answer a
  // string, a plain object and a call without arguments; a value let through would log "accepted"
  // instead.
  EXPECT_THAT(
      texts, ElementsAreArray(
                 {"form true true", "fetch 200 true true text/plain 5 hello",
                  "fragment hello", "bytes 0,255 null", "xhr 200 hello",
                  "post TypeError", "revoked TypeError", "xhr revoked error",
                  "unknown TypeError", "TypeError", "TypeError", "TypeError"}));

  // A page of another origin cannot read the first page's URL, even while
  // it is live.
  test::LoopbackServer other;
  // rfind with position 0 matches only at the start, so this is a prefix test. It also stops the
  // test when the script threw before its last step, as the last text would then begin with
  // "threw". "kept " is 5 characters long, so substr(5) below leaves the URL from "blob:" on.
  ASSERT_EQ(kept.rfind("kept blob:", 0), 0u);
  // This route can only be built after the first page has run, because its script contains the URL
  // that page logged. The second server runs beside the first and so gives its page a different
  // origin.
  other.AddRoute("/foreign",
                 ScriptPage("await fetch('" + kept.substr(5) +
                            "').then(r => r.text()).then(t => log('read ' + t),"
                            "    e => log('foreign ' + e.name));"));
  ASSERT_TRUE(other.Start());
  // Both a refused fetch and a failing text() reach the second handler of the last then(), while a
  // successful read would log "read mine".
  EXPECT_THAT(RunPage(other.UrlFor("/foreign")),
              ElementsAreArray({"foreign TypeError"}));
}

// Bodies as streams: a fetched body in chunks of at most 64 KiB, the lock a
// reader takes, a body read one way only, async iteration, and streams made
// by script from a source with start and cancel.
TEST_F(WebContentsBlobTest, BodiesReadAsStreams) {
  test::LoopbackServer server;
  LoopbackRoute big;
  big.headers = {{"Content-Type", "application/octet-stream"}};
  // Each byte follows from its offset, so the script can check where a chunk starts without
  // keeping the whole body: the first byte must be 97 + total % 26. The second chunk starts at
  // 65536, and 65536 % 26 is 16, so it must begin with 'q' (113).
  for (int i = 0; i < 200000; ++i)
    big.body.push_back(char('a' + i % 26));
  server.AddRoute("/big", big);
  // The script reuses two variables, so its steps cannot be reordered freely. `r` is replaced by a
  // new Response for each group of checks, and `later` holds the controller of whichever stream
  // was made last: first `made`, then `source`, then `failing`. Every enqueue, close or error
  // through `later` has to come before the next stream takes it over. The read called `waiting`
  // starts while the queue is empty and is answered by the timer's enqueue, which covers a read
  // that comes before its data.
  server.AddRoute(
      "/page",
      ScriptPage(
          "let r = await fetch('/big');"
          "const body = r.body;"
          "log('same ' + (body === r.body) + ' ' + (body instanceof "
          "ReadableStream) + ' ' + r.bodyUsed);"
          "const reader = body.getReader();"
          "log('locked ' + body.locked + ' ' + (reader instanceof "
          "ReadableStreamDefaultReader));"
          "try { body.getReader(); } catch (e) { log('second ' + e.name); }"
          "const sizes = []; let total = 0, ok = true;"
          "for (;;) { const {value, done} = await reader.read();"
          "  if (done) break;"
          "  ok = ok && value instanceof Uint8Array &&"
          "       value[0] === 97 + total % 26;"
          "  sizes.push(value.length); total += value.length; }"
          "log('chunks ' + sizes.join(',') + ' ' + ok + ' ' + r.bodyUsed);"
          "await reader.closed; log('closed');"
          "await r.text().catch(e => log('text after ' + e.name));"
          "reader.releaseLock(); log('released ' + body.locked);"
          "await reader.read().catch(e => log('read released ' + e.name));"
          "r = new Response('abc');"
          "log('text first ' + await r.text() + ' ' + r.bodyUsed + ' ' +"
          "    JSON.stringify(await r.body.getReader().read()));"
          "r = new Response('held'); const held = r.body.getReader();"
          "await r.text().catch(e => log('locked text ' + e.name));"
          "try { r.clone(); } catch (e) { log('locked clone ' + e.name); }"
          "await r.body.cancel().catch(e => log('locked cancel ' + e.name));"
          "const request = new Request('/big', {method: 'POST', body: 'sent'});"
          "log('request body ' + (request.body === request.body) + ' ' +"
          "    new Request('/big').body);"
          "const requestReader = request.body.getReader();"
          "log('request read ' + new TextDecoder().decode("
          "    (await requestReader.read()).value) + ' ' + request.bodyUsed);"
          "await request.text().catch(e => log('request text ' + e.name));"
          "await fetch(request).catch(e => log('request fetch ' + e.name));"
          "const sent = new Request('/big', {method: 'POST', body: 'x'});"
          "const unread = sent.body; await sent.text();"
          "log('request after text ' + JSON.stringify("
          "    await unread.getReader().read()));"
          "let text = '';"
          "for await (const chunk of new Blob(['bl', 'ob']).stream())"
          "  text += new TextDecoder().decode(chunk);"
          "log('blob ' + text);"
          "const seen = []; let cancelled = 'no';"
          "let later;"
          "const made = new ReadableStream({"
          "  start(c) { c.enqueue('a'); c.enqueue('b'); later = c; },"
          "  cancel(reason) { cancelled = reason; }});"
          "const madeReader = made.getReader();"
          "seen.push((await madeReader.read()).value,"
          "          (await madeReader.read()).value);"
          "const waiting = madeReader.read();"
          "setTimeout(() => later.enqueue('c'), 0);"
          "seen.push((await waiting).value);"
          "madeReader.releaseLock(); later.enqueue('d');"
          "for await (const chunk of made) { seen.push(chunk); break; }"
          "try { later.enqueue('e'); } catch (e) { log('enqueue ' + e.name); }"
          "log('made ' + seen.join('') + ' cancelled ' + cancelled + ' ' +"
          "    made.locked);"
          "const bytesOf = (t) => new TextEncoder().encode(t);"
          "const source = new ReadableStream({start(c) {"
          "  c.enqueue(bytesOf('str')); later = c; }});"
          "const gathered = new Response(source).text();"
          "later.enqueue(bytesOf('eam')); later.close();"
          "log('response of stream ' + await gathered + ' ' + source.locked);"
          "await new Response(new ReadableStream({start(c) {"
          "  c.enqueue('text'); c.close(); }})).text().catch("
          "    e => log('not bytes ' + e.name));"
          "try { new Response(source); } catch (e) { log('used ' + e.name); }"
          "const failing = new ReadableStream({start(c) { later = c; }});"
          "const failingRead = failing.getReader().read();"
          "later.error(new RangeError('broken'));"
          "await failingRead.catch(e => log('errored ' + e.message));"
          "const closing = new ReadableStream({start(c) { c.close(); }});"
          "for await (const chunk of closing) log('never ' + chunk);"
          "log('empty ' + closing.locked);"
          "const bad = [() => new ReadableStream(5),"
          "  () => new ReadableStream({type: 'other'}),"
          "  () => new ReadableStream({start: 1}),"
          "  () => new ReadableStream({start() { throw new SyntaxError(); }}),"
          "  () => new ReadableStream().getReader({mode: 'byob'}),"
          "  () => ReadableStream(),"
          "  () => new ReadableStreamDefaultReader({}),"
          "  () => ReadableStream.prototype.getReader.call({})];"
          "for (const f of bad) {"
          "  try { f(); log('accepted'); } catch (e) { log(e.name); } }"));
  ASSERT_TRUE(server.Start());

  // The chunk sizes add up to the body: 3 * 65536 + 3392 = 200000. In "made abcd", a and b are
  // queued by start, c answers the waiting read, and d is queued after releaseLock and read by the
  // loop. Its break cancels the stream with no reason, hence "undefined", and the later enqueue
  // fails. {"done":true} shows no value because JSON.stringify drops undefined members. The last
  // eight texts follow the order of `bad`; the SyntaxError is the one start() threw, passed on
  // unchanged.
  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({"same true true false",
                                "locked true true",
                                "second TypeError",
                                "chunks 65536,65536,65536,3392 true true",
                                "closed",
                                "text after TypeError",
                                "released false",
                                "read released TypeError",
                                "text first abc true {\"done\":true}",
                                "locked text TypeError",
                                "locked clone TypeError",
                                "locked cancel TypeError",
                                "request body true null",
                                "request read sent true",
                                "request text TypeError",
                                "request fetch TypeError",
                                "request after text {\"done\":true}",
                                "blob blob",
                                "enqueue TypeError",
                                "made abcd cancelled undefined false",
                                "response of stream stream true",
                                "not bytes TypeError",
                                "used TypeError",
                                "errored broken",
                                "empty false",
                                "TypeError",
                                "TypeError",
                                "TypeError",
                                "SyntaxError",
                                "TypeError",
                                "TypeError",
                                "TypeError",
                                "TypeError"}));
}

// A fetch settles at the head and its body comes in the stream as it
// arrives: the first chunk is read while the rest is still on its way; a
// clone gets the whole body too, and a cancelled body ends the load.
TEST_F(WebContentsBlobTest, FetchedBodiesStreamAsTheyArrive) {
  test::LoopbackServer server;
  LoopbackRoute slow;
  slow.headers = {{"Content-Type", "text/plain"}};
  // Twelve bytes with a piece size of 4 divide into aaaa, bbbb and cccc. The script only checks
  // that the first chunk is shorter than 12 and that more than one chunk came, so pieces that are
  // joined on the way do not fail the test as long as the body is not delivered whole.
  slow.body = "aaaabbbbcccc";
  slow.slow_piece_bytes = 4;
  slow.slow_pause_ms = 300;
  server.AddRoute("/slow", slow);
  // The clone is taken before either body is read, since a used body cannot be cloned. Later `r`
  // is fetched and left unread while another fetch of the same route runs to its end, and only
  // then is one chunk read and the rest cancelled; the read after the cancel must report the end
  // instead of waiting for more pieces.
  server.AddRoute(
      "/page",
      ScriptPage(
          "let r = await fetch('/slow');"
          "log('head ' + r.status + ' ' + r.headers.get('content-type'));"
          "const reader = r.body.getReader();"
          "const first = await reader.read();"
          "const decoder = new TextDecoder();"
          "let text = decoder.decode(first.value), chunks = 1;"
          "log('first ' + (first.value.length < 12) + ' ' + text[0]);"
          "for (;;) { const {value, done} = await reader.read();"
          "  if (done) break; chunks++; text += decoder.decode(value); }"
          "log('rest ' + text + ' ' + (chunks > 1));"
          "r = await fetch('/slow'); const copy = r.clone();"
          "log('clone ' + await r.text() + ' ' + await copy.text());"
          "r = await fetch('/slow');"
          "const json = await fetch('/slow').then(x => x.json()).catch("
          "    e => 'json ' + e.name);"
          "log(json);"
          "const partial = r.body.getReader(); await partial.read();"
          "await partial.cancel('enough');"
          "log('cancelled ' + JSON.stringify(await partial.read()));"
          "const blob = await (await fetch('/slow')).blob();"
          "log('blob ' + blob.type + ' ' + await blob.text());"));
  ASSERT_TRUE(server.Start());

  // "aaaabbbbcccc" is not JSON, so json() rejects with a SyntaxError once it has the body. The
  // Blob takes its type from the response's Content-Type header.
  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray(
          {"head 200 text/plain", "first true a", "rest aaaabbbbcccc true",
           "clone aaaabbbbcccc aaaabbbbcccc", "json SyntaxError",
           "cancelled {\"done\":true}", "blob text/plain aaaabbbbcccc"}));
}

}  // namespace
}  // namespace engine
