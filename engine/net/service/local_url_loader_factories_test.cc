// The file: and data: loaders, with their work on a thread of its own.
#include "engine/net/service/local_url_loader_factories.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/net/net_errors.h"
#include "engine/net/test/test_url_loader_client.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::TestClient;

// Each test gets a running IO thread for the loaders' work and a fresh directory to put files in,
// while the client's reports arrive on the main test thread. Members are destroyed in reverse
// order, so the directory goes first, then the IO thread, and the task environment last.
class LocalUrlLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(io_thread_.StartWithOptions(
        {.message_pump_type = MessagePumpType::kIO}));
    ASSERT_TRUE(directory_.CreateUniqueTempDir());
  }

  // Blocks until the load has completed, successfully or not. The loader dies on return, but the
  // client lives on the heap and is handed back, so a test can look at its status, head and body
  // afterwards.
  std::unique_ptr<TestClient> Load(UrlLoaderFactory* factory,
                                   const std::string& url) {
    auto client = std::make_unique<TestClient>();
    ResourceRequestRecord request;
    request.url = CanonicalUrl(url);
    std::unique_ptr<UrlLoader> loader =
        factory->CreateLoaderAndStart(1, 0, std::move(request), client.get());
    EXPECT_TRUE(client->WaitForComplete()) << url;
    return client;
  }

  // The name is pasted in unescaped, so a test writes its own percent-escapes and may add a query
  // or "..". An empty name gives the directory itself with a trailing slash.
  std::string FileUrl(const std::string& name) {
    return "file://" + directory_.GetPath().value() + "/" + name;
  }

  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  Thread io_thread_{"LocalLoaderIO"};
  ScopedTempDir directory_;
};

TEST_F(LocalUrlLoaderTest, FilesDirectoriesAndThePolicy) {
  const NativePath& root = directory_.GetPath();
  // 700 * 1024 is 716,800 bytes, which the loop below expects both as content_length and as the
  // exact body.
  std::string large(700 * 1024, 'z');
  ASSERT_TRUE(WriteFile(root.Append("page.html"), "<p>hi</p>"));
  ASSERT_TRUE(WriteFile(root.Append("big.bin"), large));
  ASSERT_TRUE(WriteFile(root.Append("a <b>&.txt"), "odd name"));
  ASSERT_TRUE(WriteFile(root.Append("secret.txt"), "no"));
  ASSERT_TRUE(CreateDirectory(root.Append("sub")));
  // The policy searches the whole path, so it refuses "secret.txt" here and "secret-dir" further
  // down alike.
  auto factory = MakeRefCounted<FileUrlLoaderFactory>(
      io_thread_.task_runner(), BindRepeating([](const NativePath& path) {
        return path.value().find("secret") == std::string::npos;
      }));

  // A failed case expects an empty MIME type and body. A success may have an empty type too, as
  // "big.bin" does. A query or fragment is not part of the file name, and a path that goes below a
  // plain file counts as missing.
  struct Case {
    std::string url;
    int error;
    const char* mime;
    std::string body;
  } cases[] = {
      {FileUrl("page.html"), kNetOk, "text/html", "<p>hi</p>"},
      {FileUrl("page.html?query#ref"), kNetOk, "text/html", "<p>hi</p>"},
      {FileUrl("big.bin"), kNetOk, "", large},
      {FileUrl("a%20%3Cb%3E%26.txt"), kNetOk, "text/plain", "odd name"},
      {FileUrl("missing.txt"), kNetErrorFileNotFound, "", ""},
      {FileUrl("page.html/below"), kNetErrorFileNotFound, "", ""},
      {FileUrl("secret.txt"), kNetErrorAccessDenied, "", ""},
      {"file://otherhost/etc/hostname", kNetErrorInvalidUrl, "", ""},
      {FileUrl("nul%00byte"), kNetErrorInvalidUrl, "", ""},
      {"http://127.0.0.1/", kNetErrorUnknownUrlScheme, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto client = Load(factory.get(), c.url);
    EXPECT_EQ(client->status.error_code, c.error)
        << NetErrorToString(client->status.error_code);
    // A file has no HTTP status, so a success is given 200, and 0 is the value left when no head
    // arrived.
    EXPECT_EQ(client->head.status_code, c.error == kNetOk ? 200 : 0);
    EXPECT_EQ(client->head.mime_type, c.mime);
    // Compared inside EXPECT_TRUE so that a mismatch prints the body's size and not 700 KiB of it.
    EXPECT_TRUE(client->body == c.body) << client->body.size();
    if (c.error == kNetOk) {
      EXPECT_EQ(client->head.content_length,
                static_cast<int64_t>(c.body.size()));
    }
  }

  // A directory lists its entries, names escaped, links relative to it.
  for (const std::string& url : {FileUrl(""), FileUrl("sub/../")}) {
    // Both spellings name the root directory and must give the same links.
    auto listing = Load(factory.get(), url);
    EXPECT_EQ(listing->status.error_code, kNetOk);
    EXPECT_EQ(listing->head.mime_type, "text/html");
    const std::string& html = listing->body;
    EXPECT_NE(html.find("<a href=\"page.html\">page.html</a>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<a href=\"a%20%3Cb%3E%26.txt\">a &lt;b&gt;&amp;.txt"),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"sub/\">sub/</a>"), std::string::npos);
    // A raw tag would mean that a file name had reached the page as markup.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
  }
  // A link resolves against the part of the URL up to its last slash. From ".../sub" a plain "../"
  // would climb one level too far, while "sub/../" lands in the parent of "sub".
  auto without_slash = Load(factory.get(), FileUrl("sub"));
  EXPECT_NE(without_slash->body.find("<a href=\"sub/../\">"),
            std::string::npos);

  // The policy is asked for directories too.
  ASSERT_TRUE(CreateDirectory(root.Append("secret-dir")));
  EXPECT_EQ(Load(factory.get(), FileUrl("secret-dir/"))->status.error_code,
            kNetErrorAccessDenied);
}

TEST_F(LocalUrlLoaderTest, CancelledFileLoadsSayNothingMore) {
  std::string large(2 * 1024 * 1024, 'q');
  ASSERT_TRUE(WriteFile(directory_.GetPath().Append("big"), large));
  // The null policy allows all paths.
  auto factory =
      MakeRefCounted<FileUrlLoaderFactory>(io_thread_.task_runner(), nullptr);
  auto client = std::make_unique<TestClient>();
  // The client leaves the body unread, so the load is cancelled with data still waiting.
  client->read_body = false;
  ResourceRequestRecord request;
  request.url = CanonicalUrl(FileUrl("big"));
  std::unique_ptr<UrlLoader> loader =
      factory->CreateLoaderAndStart(1, 0, std::move(request), client.get());
  ASSERT_TRUE(client->WaitUntil([&] { return client->head.status_code != 0; }));
  std::vector<std::string> before = client->events;
  loader.reset();
  // The order matters: the IO thread finishes first, and only then does the main thread run
  // whatever was posted to it. The other way round, a late report could go unnoticed.
  io_thread_.FlushForTesting();
  task_environment_.RunUntilIdle();
  EXPECT_EQ(client->events, before);
}

TEST_F(LocalUrlLoaderTest, DataUrls) {
  auto factory = MakeRefCounted<DataUrlLoaderFactory>(io_thread_.task_runner());
  // Percent-decoding comes before Base64, so "AAEC%2F%2F8=" becomes "AAEC//8=" and then the bytes
  // 00 01 02 ff ff. Decoded spaces and newlines are skipped and missing padding is accepted, but
  // "=" in the middle is refused. The expected bytes need an explicit length of 5, since they
  // begin with NUL.
  struct Case {
    const char* url;
    int error;
    const char* mime;
    const char* charset;
    std::string body;
  } cases[] = {
      {"data:,Hello%2C%20World!", kNetOk, "text/plain", "US-ASCII",
       "Hello, World!"},
      {"data:text/html,<p>x</p>", kNetOk, "text/html", "", "<p>x</p>"},
      {"data:text/plain;charset=utf-8;base64,SGVsbG8=", kNetOk, "text/plain",
       "utf-8", "Hello"},
      {"data:;base64,SGVsbG8", kNetOk, "text/plain", "US-ASCII", "Hello"},
      {"data:;base64,SGV%20sb%0AG8=", kNetOk, "text/plain", "US-ASCII",
       "Hello"},
      {"data:application/octet-stream;base64,AAEC%2F%2F8=", kNetOk,
       "application/octet-stream", "", std::string("\x00\x01\x02\xff\xff", 5)},
      {"data:image/png;base64,SGV*bG8=", kNetErrorInvalidUrl, "", "", ""},
      {"data:text/plain,with space", kNetOk, "text/plain", "", "with space"},
      {"no scheme at all", kNetErrorInvalidUrl, "", "", ""},
      {"data:;base64,SG=VsbG8=", kNetErrorInvalidUrl, "", "", ""},
      {"data:text/plain", kNetErrorInvalidUrl, "", "", ""},
      {"data:text/plain,a#fragment", kNetOk, "text/plain", "", "a"},
      {"file:///etc/hostname", kNetErrorUnknownUrlScheme, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto client = Load(factory.get(), c.url);
    EXPECT_EQ(client->status.error_code, c.error)
        << NetErrorToString(client->status.error_code);
    EXPECT_EQ(client->head.mime_type, c.mime);
    EXPECT_EQ(client->head.charset, c.charset);
    EXPECT_TRUE(client->body == c.body) << client->body;
  }
}

}  // namespace
}  // namespace engine
