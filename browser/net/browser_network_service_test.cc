// BrowserNetworkService: one network context per browser context for the
// browser's own requests, local loaders beside it, and nothing after the
// shutdown step.
#include "browser/net/browser_network_service.h"

#include <memory>
#include <string>

#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/browser_context.h"
#include "engine/net/net_errors.h"
#include "engine/net/test/loopback_server.h"
#include "engine/net/test/test_url_loader_client.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class TestBrowserContext : public engine::BrowserContext {
 public:
  explicit TestBrowserContext(engine::NativePath path)
      : path_(std::move(path)) {}
  engine::NativePath GetPath() const override { return path_; }
  bool IsOffTheRecord() const override { return true; }

 private:
  const engine::NativePath path_;
};

class BrowserNetworkServiceTest : public testing::Test {
 protected:
  // Runs a GET of |url| through |factory| to its end.
  std::unique_ptr<engine::test::TestClient> Fetch(
      engine::UrlLoaderFactory* factory,
      const std::string& url) {
    auto client = std::make_unique<engine::test::TestClient>();
    engine::ResourceRequestRecord request;
    request.url = engine::CanonicalUrl(url);
    std::unique_ptr<engine::UrlLoader> loader =
        factory->CreateLoaderAndStart(0, 0, std::move(request), client.get());
    EXPECT_TRUE(client->WaitForComplete());
    return client;
  }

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

  client = Fetch(service.GetDataUrlLoaderFactory().get(), "data:,data%20body");
  EXPECT_EQ(client->status.error_code, engine::kNetOk);
  EXPECT_EQ(client->body, "data body");
}

TEST_F(BrowserNetworkServiceTest, ShutdownEndsRequestsAndLeavesNoFactories) {
  engine::test::LoopbackServer server;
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
  ASSERT_TRUE(client.WaitUntil([&] { return !client.events.empty(); }));

  // The client hears the end during the shutdown step itself.
  service.Shutdown();
  EXPECT_TRUE(client.completed);
  EXPECT_EQ(client.status.error_code, engine::kNetErrorAborted);
  EXPECT_TRUE(service.is_shut_down());
  EXPECT_EQ(service.GetUrlLoaderFactory(&context), nullptr);
  EXPECT_EQ(service.GetFileUrlLoaderFactory(), nullptr);
  EXPECT_EQ(service.GetDataUrlLoaderFactory(), nullptr);
  EXPECT_EQ(service.GetNetworkTaskRunner(), nullptr);
}

}  // namespace
}  // namespace vornelle
