// A contents' own user agent and a load's extra headers as the loopback
// server receives them: the override goes with the navigations whose entry
// uses it (a load that asks for it, or one that inherits it from the
// committed entry), and the header lines a load adds go with it.
#include <memory>
#include <string>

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

}  // namespace
}  // namespace engine
