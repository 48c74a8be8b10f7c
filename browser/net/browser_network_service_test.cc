// BrowserNetworkService: one network context per browser context for the
// browser's own requests, local loaders beside it, and nothing after the
// shutdown step.
#include "browser/net/browser_network_service.h"

#include <memory>
#include <string>

#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/cookie_manager.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/net/net_errors.h"
#include "engine/net/test/loopback_server.h"
#include "engine/net/test/test_url_loader_client.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Runs the service against a loopback HTTP server and checks what the client received and which
// cookies the server saw. Fetch() drives one request to its end on the test's own thread, and the
// server's request log shows what was really sent. The tests rely on scopes: a service is declared
// after its browser context, so it shuts down first, except in the first test, where the contexts
// are declared after it. The cookie test nests such scopes to restart the service and then the
// context on one folder.
class TestBrowserContext : public engine::BrowserContext {
 public:
  explicit TestBrowserContext(engine::NativePath path, bool in_memory = true)
      : path_(std::move(path)), in_memory_(in_memory) {}
  engine::NativePath GetPath() const override { return path_; }
  bool IsOffTheRecord() const override { return in_memory_; }

  // Waits until the partition's cookie changes are on disk.
  void FlushCookies() {
    engine::RunLoop run_loop;
    // The quit closure ends the loop once the flush reports back. Without this wait a new context
    // on the same folder could open the store before the last changes are written.
    GetDefaultStoragePartition()
        ->GetCookieManagerForBrowserProcess()
        ->FlushCookieStore(run_loop.QuitClosure());
    run_loop.Run();
  }

 private:
  const engine::NativePath path_;
  const bool in_memory_;
};

class BrowserNetworkServiceTest : public testing::Test {
 protected:
  // Runs a GET of |url| through |factory| to its end, following redirects.
  std::unique_ptr<engine::test::TestClient> Fetch(
      engine::UrlLoaderFactory* factory,
      const std::string& url,
      engine::CredentialsMode credentials = engine::CredentialsMode::kInclude) {
    // The loader keeps a raw pointer to the client. The client is on the heap, so returning the
    // unique_ptr does not move it, and it is declared before the loader, so the loader is
    // destroyed first.
    auto client = std::make_unique<engine::test::TestClient>();
    engine::ResourceRequestRecord request;
    request.url = engine::CanonicalUrl(url);
    // The request counts as made from its own site, so the partition's cookies apply to it as
    // first-party ones.
    request.site_for_cookies = request.url;
    request.credentials_mode = credentials;
    std::unique_ptr<engine::UrlLoader> loader =
        factory->CreateLoaderAndStart(0, 0, std::move(request), client.get());
    size_t followed = 0;
    // Each round waits for a redirect not yet followed or for the end. For /hop the first wait
    // sees one redirect against followed = 0 and follows it; the second ends on completion with 1
    // against 1, and the loop stops. A wait that fails without a new redirect also leaves the
    // loop. EXPECT is used because ASSERT needs a function returning void.
    while (true) {
      EXPECT_TRUE(client->WaitUntil([&] {
        return client->redirects.size() > followed || client->completed;
      }));
      if (client->redirects.size() <= followed)
        break;
      ++followed;
      loader->FollowRedirect({});
    }
    EXPECT_TRUE(client->WaitForComplete());
    return client;
  }

  // A fixture member, so it exists before the test body starts and outlives the services and
  // contexts declared there.
  engine::test::TaskEnvironment task_environment_{
      engine::test::TaskEnvironment::MainThreadType::kIO};
};

TEST_F(BrowserNetworkServiceTest, EachContextHasItsOwnFactoryThatLoads) {
  engine::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  engine::test::LoopbackServer server;
  server.AddRoute("/hello", {.body = "hello"});
  ASSERT_TRUE(server.Start());

  BrowserNetworkService service;
  // Both contexts use the same folder, so the differing factories below show that entries are kept
  // by context object, not by path.
  TestBrowserContext first(folder.GetPath());
  TestBrowserContext second(folder.GetPath());
  engine::scoped_refptr<engine::UrlLoaderFactory> factory =
      service.GetUrlLoaderFactory(&first);
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory, service.GetUrlLoaderFactory(&first));
  EXPECT_NE(factory, service.GetUrlLoaderFactory(&second));
  EXPECT_EQ(service.GetUrlLoaderFactory(nullptr), nullptr);

  std::unique_ptr<engine::test::TestClient> client =
      Fetch(factory.get(),
            "http://127.0.0.1:" + std::to_string(server.port()) + "/hello");
  EXPECT_EQ(client->status.error_code, engine::kNetOk);
  EXPECT_EQ(client->head.status_code, 200);
  EXPECT_EQ(client->body, "hello");

  // The data loader needs no browser context and no server; the %20 in the URL arrives as a space
  // in the body.
  client = Fetch(service.GetDataUrlLoaderFactory().get(), "data:,data%20body");
  EXPECT_EQ(client->status.error_code, engine::kNetOk);
  EXPECT_EQ(client->body, "data body");
}

TEST_F(BrowserNetworkServiceTest, ShutdownEndsRequestsAndLeavesNoFactories) {
  engine::test::LoopbackServer server;
  // 2000 bytes in pieces of 10 make 200 pieces, and 100 ms between them stretches the body to
  // about 20 seconds, so the request is still running when the service shuts down.
  server.AddRoute("/slow", {.body = std::string(2000, 's'),
                            .slow_piece_bytes = 10,
                            .slow_pause_ms = 100});
  ASSERT_TRUE(server.Start());
  BrowserNetworkService service;
  TestBrowserContext context(engine::NativePath("/nonexistent"));
  engine::scoped_refptr<engine::UrlLoaderFactory> factory =
      service.GetUrlLoaderFactory(&context);
  ASSERT_TRUE(factory);
  engine::test::TestClient client;
  engine::ResourceRequestRecord request;
  request.url = engine::CanonicalUrl(
      "http://127.0.0.1:" + std::to_string(server.port()) + "/slow");
  std::unique_ptr<engine::UrlLoader> loader =
      factory->CreateLoaderAndStart(0, 0, std::move(request), &client);
  // The first event proves that the request is under way; shutting down earlier could test a
  // request that never began.
  ASSERT_TRUE(client.WaitUntil([&] { return !client.events.empty(); }));

  // The client hears the end during the shutdown step itself.
  service.Shutdown();
  // There is no wait before this check: Shutdown() itself runs the tasks that the stopping service
  // posted to this thread.
  EXPECT_TRUE(client.completed);
  EXPECT_EQ(client.status.error_code, engine::kNetErrorAborted);
  EXPECT_TRUE(service.is_shut_down());
  EXPECT_EQ(service.GetUrlLoaderFactory(&context), nullptr);
  EXPECT_EQ(service.GetFileUrlLoaderFactory(), nullptr);
  EXPECT_EQ(service.GetDataUrlLoaderFactory(), nullptr);
  EXPECT_EQ(service.GetNetworkTaskRunner(), nullptr);
}

// Requests of a browser context send and keep its partition's cookies,
// redirects included; credentials "omit" does neither; the cookies outlive
// the service (a restart re-creates the network context) and, for a
// persistent partition only, the browser context itself.
TEST_F(BrowserNetworkServiceTest, RequestsUseThePartitionsCookieStore) {
  engine::test::LoopbackServer server;
  server.AddRoute("/set",
                  {.headers = {{"Set-Cookie", "kept=1; Path=/; Max-Age=3600"},
                               {"Set-Cookie", "session=2; Path=/"}},
                   .body = "set"});
  server.AddRoute("/hop",
                  {.status = 302,
                   .headers = {{"Location", "/land"},
                               {"Set-Cookie", "hop=3; Path=/; Max-Age=3600"}}});
  server.AddRoute("/land", {.body = "landed"});
  server.AddRoute("/omit", {.headers = {{"Set-Cookie", "omitted=4; Path=/"}},
                            .body = "omit"});
  server.AddRoute("/echo", {.body = "echo"});
  ASSERT_TRUE(server.Start());
  std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  // Reads the newest request in the log, so it must be called right after the fetch it checks.
  // After /hop that is the request for /land, not the redirect itself.
  auto last_cookie = [&] {
    return server.RequestLog().back().GetHeader("Cookie");
  };

  struct Case {
    const char* name;
    bool in_memory;
    // What a new browser context on the same folder sends.
    const char* after_restart;
  };
  // clang-format off
  const Case kCases[] = {
      {"persistent", false, "kept=1; hop=3"},
      {"in memory",  true,  ""},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    // A new folder for each case, so the persistent round's cookies cannot reach the in-memory
    // round and the first /echo sends none.
    engine::ScopedTempDir folder;
    ASSERT_TRUE(folder.CreateUniqueTempDir());
    {
      auto context = std::make_unique<TestBrowserContext>(folder.GetPath(),
                                                          test.in_memory);
      {
        // The inner block ends the service while the browser context, and with it the cookie
        // store, lives on.
        BrowserNetworkService service;
        engine::scoped_refptr<engine::UrlLoaderFactory> factory =
            service.GetUrlLoaderFactory(context.get());
        ASSERT_TRUE(factory);
        Fetch(factory.get(), origin + "/echo");
        EXPECT_EQ(last_cookie(), "");
        Fetch(factory.get(), origin + "/set");
        Fetch(factory.get(), origin + "/echo");
        EXPECT_EQ(last_cookie(), "kept=1; session=2");

        // The redirect's own Set-Cookie is kept, and the next hop sends it.
        std::unique_ptr<engine::test::TestClient> hop =
            Fetch(factory.get(), origin + "/hop");
        EXPECT_EQ(hop->body, "landed");
        EXPECT_EQ(last_cookie(), "kept=1; session=2; hop=3");

        // "omit" neither sends nor keeps.
        Fetch(factory.get(), origin + "/omit", engine::CredentialsMode::kOmit);
        // The newest request here is /omit itself, which carried no cookies. The /echo after it
        // shows the other half: omitted=4 was not stored.
        EXPECT_EQ(last_cookie(), "");
        Fetch(factory.get(), origin + "/echo");
        EXPECT_EQ(last_cookie(), "kept=1; session=2; hop=3");
      }
      // A service started again makes a new network context on the same
      // store: nothing is lost, session cookies included.
      BrowserNetworkService restarted;
      Fetch(restarted.GetUrlLoaderFactory(context.get()).get(),
            origin + "/echo");
      EXPECT_EQ(last_cookie(), "kept=1; session=2; hop=3");
      // Must come before the block ends, since the context and its store go there and the next
      // context has only the folder to read from.
      context->FlushCookies();
    }
    auto again =
        std::make_unique<TestBrowserContext>(folder.GetPath(), test.in_memory);
    BrowserNetworkService service;
    Fetch(service.GetUrlLoaderFactory(again.get()).get(), origin + "/echo");
    // In the persistent case session=2 is gone because it was set without Max-Age, while kept and
    // hop, with 3600 seconds each, come back from disk. The in-memory case sends nothing.
    EXPECT_EQ(last_cookie(), test.after_restart);
  }
}

}  // namespace
}  // namespace vornelle
