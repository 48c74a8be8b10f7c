// What page script changes from any task of a real renderer reaches the
// main process when that task ends: titles set from port, window and
// socket messages, network replies, promise reactions and input handlers.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::ElementsAre;

// The body comes first and the content type second; both are strings, so swapped arguments would
// still compile.
LoopbackRoute Text(std::string body, std::string type) {
  LoopbackRoute route;
  route.headers = {{"Content-Type", std::move(type)}};
  route.body = std::move(body);
  return route;
}

// Keeps log order and repeats, so a test can check the whole sequence of titles and not just the
// latest one.
std::vector<std::string> Titles(const WebContentsRecorder& recorder) {
  std::vector<std::string> titles;
  for (const std::string& line : recorder.log()) {
    // Searching backwards from position 0 matches only at the start of the line. The prefix is six
    // characters long, so "title loaded" yields "loaded".
    if (line.rfind("title ", 0) == 0)
      titles.push_back(line.substr(6));
  }
  return titles;
}

class WebContentsPageTasksTest : public ::testing::Test {
 protected:
  // The caller owns the result. A test holds it in a local variable, which is destroyed before the
  // fixture's environment_ that supplied its loader factory.
  std::unique_ptr<WebContents> NewContents() {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    EXPECT_TRUE(params.network_loader_factory);
    return WebContents::Create(params);
  }

  test::BrowserTestEnvironment environment_;
};

// Each step sets the title from one kind of task and starts the next: a
// title no one reported when its task ended is overwritten unseen, and the
// last one never arrives.
TEST_F(WebContentsPageTasksTest, TitlesSetFromAnyTaskAreReportedWhenItEnds) {
  test::LoopbackServer server;
  // Requested twice by the page, first through fetch and then through XMLHttpRequest, which gives
  // the titles "fetch data" and "xhr data".
  server.AddRoute("/data", Text("data", "text/plain"));
  // The window's load event starts the chain: port message, fetch, XMLHttpRequest, window message.
  // There it stops until the test sends a mouse press, whose handler goes through a promise
  // reaction and a timer to a microtask.
  server.AddRoute("/page", Text(R"(<title>loaded</title><script>
const channel = new MessageChannel();
channel.port1.onmessage = () => {
  document.title = 'port message';
  fetch('/data').then(response => response.text()).then(text => {
    document.title = 'fetch ' + text;
    const xhr = new XMLHttpRequest();
    xhr.onload = () => {
      document.title = 'xhr ' + xhr.responseText;
      window.postMessage('next', '*');
    };
    xhr.open('GET', '/data');
    xhr.send();
  });
};
window.onmessage = () => {
  document.title = 'window message';
  console.log('waiting for input');
};
document.addEventListener('mousedown', () => {
  document.title = 'input';
  Promise.resolve().then(() => setTimeout(() => {
    queueMicrotask(() => { document.title = 'microtask of a timer'; });
  }, 0));
});
window.onload = () => channel.port2.postMessage('go');
</script>)", "text/html"));
  ASSERT_TRUE(server.Start());

  std::unique_ptr<WebContents> contents = NewContents();
  // Attached before the load so that the first title, "loaded", is in the log too.
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/page"))));
  recorder.WaitForConsoleTextsBefore("waiting for input");
  // The handler sets the title before it logs, but the title is reported when the task ends, so
  // the console line alone does not show that it has arrived.
  ASSERT_TRUE(recorder.WaitUntil(
      [&] { return contents->GetTitle() == "window message"; }));

  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  MouseEvent press;
  press.type = InputEvent::kMouseDown;
  press.button = MouseEvent::kLeftButton;
  press.click_count = 1;
  ASSERT_TRUE(widget->ForwardMouseEvent(press));
  ASSERT_TRUE(recorder.WaitUntil(
      [&] { return contents->GetTitle() == "microtask of a timer"; }));
  // GetTitle gives only the current title; the log shows that each one before it was reported as
  // well.
  EXPECT_THAT(Titles(recorder),
              ElementsAre("loaded", "port message", "fetch data", "xhr data",
                          "window message", "input", "microtask of a timer"));
}

// Rejections nobody handles reach a real page's window and a worker's
// global as events before the console: preventDefault keeps the line away.
TEST_F(WebContentsPageTasksTest, UnhandledRejectionsAreEventsFirst) {
  test::LoopbackServer server;
  // The worker's handler posts what it saw to the page, whose onmessage logs it, so the result can
  // be read from the page's console.
  server.AddRoute("/worker.js", Text(R"(
self.onunhandledrejection = e => {
  e.preventDefault();
  postMessage('worker saw ' + e.reason + ' ' + (e instanceof PromiseRejectionEvent));
};
Promise.reject('in worker');
)", "text/javascript"));
  // Both rejections raise the event, but only 'quiet' is cancelled, so 'loud' alone goes on to an
  // "Uncaught" line.
  server.AddRoute("/page", Text(R"(<script>
addEventListener('unhandledrejection', e => {
  console.log('event ' + e.reason.message + ' ' + (e.promise instanceof Promise));
  if (e.reason.message === 'quiet')
    e.preventDefault();
});
Promise.reject(new Error('quiet'));
Promise.reject(new Error('loud'));
const worker = new Worker('/worker.js');
worker.onmessage = e => console.log(e.data);
</script>)", "text/html"));
  ASSERT_TRUE(server.Start());

  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/page"))));
  // The worker's message arrives in a later task than the page script's own rejections, so it
  // serves as the end mark.
  ASSERT_TRUE(recorder.WaitUntil([&] {
    for (const std::string& text : recorder.ConsoleTexts()) {
      if (text.rfind("worker saw", 0) == 0)
        return true;
    }
    return false;
  }));
  // The exact match also proves absence: no "Uncaught" line for 'quiet' or for the worker's
  // rejection up to that point.
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("event quiet true", "event loud true",
                          "Uncaught (in promise) Error: loud",
                          "worker saw in worker true"));
}

}  // namespace
}  // namespace engine
