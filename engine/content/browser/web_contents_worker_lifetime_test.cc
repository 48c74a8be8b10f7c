// A dedicated worker lives as long as the document that made it, in real
// renderers against a loopback server: an iframe's worker ends when the
// element is removed and when the iframe goes on to another document, and
// the worker's loader channel goes with the worker, so a page may start and
// end far more workers than the main process keeps channels for. A worker
// holds a port whose other end the top page keeps: the worker's end is
// gone with its isolate, and the top page hears "close".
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
using ::testing::ElementsAreArray;

LoopbackRoute Body(std::string content_type, std::string body) {
  return BodyRoute(std::move(content_type), std::move(body));
}

LoopbackRoute Html(const std::string& script) {
  return Body("text/html; charset=utf-8",
              "<!doctype html><body><script>" + script + "</script>");
}

// The top page: `steps` run in an async function with `log`,
// `framePort(frame)` (the port a frame's worker holds the other end of,
// once the worker has it) and `closed(port)` (settles when the port's
// other end is gone).
LoopbackRoute TopPage(const std::string& steps) {
  return Html(
      "const log = (text) => console.log('= ' + text);"
      "const framePort = (frame) => new Promise(resolve => {"
      "  addEventListener('message', function heard(e) {"
      "    if (e.source !== frame.contentWindow) return;"
      "    removeEventListener('message', heard);"
      "    resolve(e.ports[0]);"
      "  });"
      "});"
      "const closed = (port) => new Promise(resolve => {"
      "  port.onclose = () => resolve('closed'); port.start(); });"
      "(async () => { try {" +
      steps +
      "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
      "console.log('done'); })();");
}

class WebContentsWorkerLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A frame's page: its worker takes one end of a channel, and the
    // other end goes to the top page once the worker answers on it.
    server_.AddRoute("/holder",
                     Html("const channel = new MessageChannel();"
                          "var worker = new Worker('/holds.js');"
                          "channel.port1.onmessage = e => {"
                          "  channel.port1.onmessage = null;"
                          "  parent.postMessage(e.data, '*', [channel.port1]);"
                          "};"
                          "worker.postMessage(0, [channel.port2]);"));
    server_.AddRoute("/plain", Html("document.title = 'plain';"));
    server_.AddRoute("/holds.js", Body("text/javascript",
                                       "onmessage = e => {"
                                       "  self.held = e.ports[0];"
                                       "  self.held.postMessage('holding');"
                                       "};"));
    server_.AddRoute("/text", Body("text/plain", "loaded"));
    server_.AddRoute("/fetches.js",
                     Body("text/javascript",
                          "fetch('/text').then(r => r.text()).then("
                          "  text => postMessage(text),"
                          "  error => postMessage(error.name));"));
  }

  // Loads the top page at `path` in a new contents and waits for "done";
  // its "= " lines.
  std::vector<std::string> RunTop(const std::string& path) {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    EXPECT_TRUE(params.network_loader_factory);
    contents_ = WebContents::Create(params);
    recorder_ = std::make_unique<WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(CanonicalUrl(server_.UrlFor(path))));
    std::vector<std::string> lines;
    for (const std::string& text :
         recorder_->WaitForConsoleTextsBefore("done")) {
      if (text.rfind("= ", 0) == 0)
        lines.push_back(text.substr(2));
    }
    return lines;
  }

  test::BrowserTestEnvironment environment_;
  test::LoopbackServer server_;
  std::unique_ptr<WebContents> contents_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// How the frame's document ends, after which its worker's port is closed.
struct DocumentEnd {
  const char* name;
  const char* ending;
};

TEST_F(WebContentsWorkerLifetimeTest, AFramesWorkerEndsWithItsDocument) {
  const DocumentEnd kEnds[] = {
      {"removed", "frame.remove();"},
      {"navigated", "frame.src = '/plain';"},
  };
  for (const DocumentEnd& end : kEnds) {
    server_.AddRoute(
        std::string("/top/") + end.name,
        TopPage(std::string("const frame = document.createElement('iframe');"
                            "const arrived = framePort(frame);"
                            "frame.src = '/holder';"
                            "document.body.appendChild(frame);"
                            "const port = await arrived;"
                            "const ended = closed(port);"
                            "log('holding');") +
                end.ending + "log(await ended);"));
  }
  ASSERT_TRUE(server_.Start());
  for (const DocumentEnd& end : kEnds) {
    SCOPED_TRACE(end.name);
    EXPECT_THAT(RunTop(std::string("/top/") + end.name),
                ElementsAreArray({"holding", "closed"}));
  }
}

// Each worker loads through a channel of its own; ended workers give theirs
// back, so the last of many workers, one after another, still loads.
TEST_F(WebContentsWorkerLifetimeTest, EndedWorkersReleaseTheirLoaderChannels) {
  server_.AddRoute("/top",
                   TopPage("const answers = new Set();"
                           "for (let i = 0; i < 80; ++i) {"
                           "  const worker = new Worker('/fetches.js');"
                           "  answers.add(await new Promise(resolve => {"
                           "    worker.onmessage = e => resolve(e.data); }));"
                           "  worker.terminate();"
                           "}"
                           "log([...answers].join(' '));"));
  ASSERT_TRUE(server_.Start());
  EXPECT_THAT(RunTop("/top"), ElementsAreArray({"loaded"}));
}

}  // namespace
}  // namespace engine
