// Object URLs in real renderers: URL.createObjectURL files a Blob that
// fetch and XMLHttpRequest of the same origin read back; revoked URLs,
// other methods, other origins' URLs and non-Blobs fail.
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
  // The steps become part of an inline script as they are, so they must not contain a closing
  // script tag, nor a "//" comment, as the joined literals hold no line breaks.
  LoopbackRoute route;
  route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  // "done" is logged outside the try block, so a step that throws still ends RunPage's wait and
  // leaves its "threw" text in the result.
  route.body =
      "<!doctype html><script>(async () => {"
      "const log = (text) => console.log(String(text));"
      "try {" +
      steps +
      "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
      "log('done'); })();</script>";
  return route;
}

// Contents and recorders outlive the RunPage call that made them, which lets one test hold two
// pages of different origins open at once.
class WebContentsBlobUrlTest : public ::testing::Test {
 protected:
  // Loads `url` in a new WebContents and waits for its script's "done";
  // the console texts before it.
  std::vector<std::string> RunPage(const std::string& url) {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    // A null factory is only recorded as a failure here, because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(params.network_loader_factory);
    std::unique_ptr<WebContents> contents = WebContents::Create(params);
    // Recording has to start before the load, or early console texts could be lost.
    auto recorder = std::make_unique<WebContentsRecorder>(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    // The whole list is searched on each check, since the script's last text need not be the
    // newest one seen. A wait that fails still falls through to return the texts that did arrive.
    EXPECT_TRUE(recorder->WaitUntil([&] {
      std::vector<std::string> texts = recorder->ConsoleTexts();
      return std::find(texts.begin(), texts.end(), "done") != texts.end();
    }));
    std::vector<std::string> texts;
    for (std::string& text : recorder->ConsoleTexts()) {
      if (text == "done")
        break;
      texts.push_back(std::move(text));
    }
    // The page must stay open after the return: its document made the object URL that the test
    // later tries from another origin.
    contents_.push_back(std::move(contents));
    recorders_.push_back(std::move(recorder));
    return texts;
  }

  // Declared first and so destroyed last, after the recorders and then the contents that used its
  // loader factory.
  test::BrowserTestEnvironment environment_;
  std::vector<std::unique_ptr<WebContents>> contents_;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders_;
};

TEST_F(WebContentsBlobUrlTest, SameOriginReadsUntilRevoked) {
  test::LoopbackServer server;
  // "he" plus the bytes 108, 108, 111 spells "hello", 5 bytes long, which the fetch, fragment and
  // XMLHttpRequest checks all expect. The checks that need `url` live come before its revocation,
  // and the POST among them fails by its method alone. Only `kept` is left live on purpose for the
  // second page.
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
  // Guards the back() and pop_back() below, which need at least one text.
  ASSERT_FALSE(texts.empty());
  // This text carries a generated URL, so it cannot be part of the fixed list and is removed from
  // it first.
  const std::string kept = texts.back();
  texts.pop_back();
  // The null is the missing content-type of a Blob made without a type. Each value that
  // createObjectURL wrongly took would put "accepted" in place of one of the three closing
  // TypeErrors.
  EXPECT_THAT(texts,
              ElementsAreArray({"form true true",
                                "fetch 200 true true text/plain 5 hello",
                                "fragment hello", "bytes 0,255 null",
                                "xhr 200 hello", "post TypeError",
                                "revoked TypeError", "xhr revoked error",
                                "unknown TypeError", "TypeError", "TypeError",
                                "TypeError"}));

  // A page of another origin cannot read the first page's URL, even while
  // it is live.
  test::LoopbackServer other;
  // A prefix test: the match may only begin at position 0. Past it, substr(5) skips "kept " and
  // yields the bare URL to splice into the foreign script.
  ASSERT_EQ(kept.rfind("kept blob:", 0), 0u);
  other.AddRoute(
      "/foreign",
      ScriptPage("await fetch('" + kept.substr(5) +
                 "').then(r => r.text()).then(t => log('read ' + t),"
                 "    e => log('foreign ' + e.name));"));
  ASSERT_TRUE(other.Start());
  // Had the read worked, the text would be "read mine", so the refusal is told apart from a page
  // that logged nothing.
  EXPECT_THAT(RunPage(other.UrlFor("/foreign")),
              ElementsAreArray({"foreign TypeError"}));
}

}  // namespace
}  // namespace engine
