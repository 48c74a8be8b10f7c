// A contents' own user agent and a load's extra headers as the loopback
// server receives them: the override goes with the navigations whose entry
// uses it (a load that asks for it, or one that inherits it from the
// committed entry), and the header lines a load adds go with it; every
// request the page makes then carries the page's user agent.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/navigation_load_params.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;

TEST(WebContentsUserAgentTest, NavigationsSendTheOverrideAndTheExtraHeaders) {
  test::BrowserTestEnvironment environment;
  test::LoopbackServer server;
  for (const char* path : {"/1", "/2", "/3", "/4"}) {
    server.AddRoute(
        path, test::LoopbackRoute{.headers = {{"Content-Type", "text/html"}},
                                  .body = "<title>page</title>"});
  }
  ASSERT_TRUE(server.Start());
  WebContents::CreateParams create;
  create.network_loader_factory = environment.GetNetworkLoaderFactory();
  std::unique_ptr<WebContents> contents = WebContents::Create(create);
  contents->SetUserAgentOverride("Override/1.0");

  struct Case {
    const char* path;
    UserAgentOverrideOption option;
    const char* extra_headers;
    bool overridden;
    const char* x_one;
  };
  const Case cases[] = {
      // Lines that are no headers are skipped; the override wins over a
      // User-Agent line.
      {"/1", UserAgentOverrideOption::kOverride,
       "X-One: 1\r\nnot a header\r\nUser-Agent: mine\r\nX-Two:  2  \n", true,
       "1"},
      // Inherited from the committed entry, which used it.
      {"/2", UserAgentOverrideOption::kInherit, "", true, ""},
      {"/3", UserAgentOverrideOption::kDoNotOverride, "X-One: 3", false, "3"},
      // The committed entry did not use it.
      {"/4", UserAgentOverrideOption::kInherit, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NavigationLoadParams params{CanonicalUrl(server.UrlFor(c.path))};
    params.override_user_agent = c.option;
    params.extra_headers = c.extra_headers;
    WebContentsRecorder recorder(contents.get());
    ASSERT_TRUE(contents->LoadUrlWithParams(params));
    ASSERT_TRUE(recorder.WaitForLoadStop());
    const test::LoopbackRequest request = server.RequestLog().back();
    ASSERT_EQ(request.path, c.path);
    const std::string agent = request.GetHeader("User-Agent");
    if (c.overridden) {
      EXPECT_EQ(agent, "Override/1.0");
    } else {
      EXPECT_NE(agent, "Override/1.0");
      EXPECT_NE(agent, "mine");
    }
    EXPECT_EQ(request.GetHeader("X-One"), c.x_one);
  }
  EXPECT_EQ(server.RequestLog().front().GetHeader("X-Two"), "2");
}

test::LoopbackRoute Served(const char* content_type, std::string body) {
  return test::LoopbackRoute{.headers = {{"Content-Type", content_type}},
                             .body = std::move(body)};
}

// A page that asks for each kind of sub-resource: a style sheet, a script
// and an image from its markup, fetch and XHR, a worker's script and the
// worker's own fetch, a web socket's handshake, a sub-frame's document and
// its script; a fetch that sets its own User-Agent keeps it.
TEST(WebContentsUserAgentTest, EveryRequestOfThePageCarriesItsUserAgent) {
  test::BrowserTestEnvironment environment;
  test::LoopbackServer server;
  server.AddRoute(
      "/page",
      Served("text/html",
             "<link rel=stylesheet href=/style.css>"
             "<script src=/script.js></script><img src=/image.png>"
             "<script>(async () => {"
             "  await fetch('/fetch');"
             "  await fetch('/own', {headers: {'User-Agent': 'Mine/2'}});"
             "  await new Promise((done) => {"
             "    const xhr = new XMLHttpRequest();"
             "    xhr.open('GET', '/xhr'); xhr.onloadend = done; xhr.send();"
             "  });"
             "  await new Promise((done) => {"
             "    new Worker('/worker.js').onmessage = done;"
             "  });"
             "  await new Promise((done) => {"
             "    const ws = new WebSocket('ws://' + location.host + '/socket');"
             "    ws.onopen = () => { ws.close(); done(); };"
             "    ws.onerror = done;"
             "  });"
             "  await new Promise((done) => {"
             "    const frame = document.createElement('iframe');"
             "    addEventListener('message', done, {once: true});"
             "    frame.src = '/frame';"
             "    document.body.appendChild(frame);"
             "  });"
             "  if (document.readyState !== 'complete')"
             "    await new Promise((done) => addEventListener('load', done));"
             "  console.log('done');"
             "})();</script>"));
  server.AddRoute("/style.css", Served("text/css", "p {}"));
  server.AddRoute("/script.js", Served("text/javascript", ""));
  server.AddRoute("/image.png", Served("image/png", ""));
  for (const char* path : {"/fetch", "/own", "/xhr", "/from-worker"})
    server.AddRoute(path, Served("text/plain", "x"));
  server.AddRoute("/worker.js",
                  Served("text/javascript",
                         "fetch('/from-worker').then(() => postMessage(1),"
                         "                          () => postMessage(0));"));
  test::LoopbackRoute socket;
  socket.websocket = test::LoopbackWebSocket();
  server.AddRoute("/socket", socket);
  server.AddRoute("/frame",
                  Served("text/html", "<script src=/frame.js></script>"));
  server.AddRoute("/frame.js",
                  Served("text/javascript", "parent.postMessage('ran', '*');"));
  ASSERT_TRUE(server.Start());
  const std::vector<std::string> kSubresources = {
      "/style.css", "/script.js", "/image.png", "/fetch",  "/xhr",
      "/worker.js", "/from-worker", "/socket",  "/frame", "/frame.js"};

  struct Case {
    UserAgentOverrideOption option;
    bool overridden;
  };
  const Case cases[] = {
      {UserAgentOverrideOption::kOverride, true},
      {UserAgentOverrideOption::kDoNotOverride, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overridden ? "overridden" : "not overridden");
    WebContents::CreateParams create;
    create.network_loader_factory = environment.GetNetworkLoaderFactory();
    create.network_websocket_factory = environment.GetNetworkWebSocketFactory();
    std::unique_ptr<WebContents> contents = WebContents::Create(create);
    contents->SetUserAgentOverride("Override/1.0");
    WebContentsRecorder recorder(contents.get());
    const size_t logged_before = server.RequestLog().size();
    NavigationLoadParams params{CanonicalUrl(server.UrlFor("/page"))};
    params.override_user_agent = c.option;
    ASSERT_TRUE(contents->LoadUrlWithParams(params));
    ASSERT_TRUE(recorder.WaitForLine("console 1 done"));

    std::vector<test::LoopbackRequest> log = server.RequestLog();
    log.erase(log.begin(), log.begin() + logged_before);
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.front().path, "/page");
    // The page's user agent is the one its navigation sent.
    const std::string page_agent = log.front().GetHeader("User-Agent");
    ASSERT_FALSE(page_agent.empty());
    EXPECT_EQ(page_agent == "Override/1.0", c.overridden);
    std::vector<std::string> seen;
    for (const test::LoopbackRequest& request : log) {
      seen.push_back(request.path);
      EXPECT_EQ(request.GetHeader("User-Agent"),
                request.path == "/own" ? "Mine/2" : page_agent)
          << request.path;
    }
    for (const std::string& path : kSubresources) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), path), seen.end())
          << path << " was not asked for";
    }
  }
}

}  // namespace
}  // namespace engine
