// File URLs answered from vpak archives: whole entries, ranges, types,
// missing entries and directories, unpacked files, paths outside archives,
// and entries checked block by block as they stream.
#include "browser/net/vpak_file_url_loader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/archive/archive_test_util.h"
#include "common/archive/integrity_payload.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "engine/net/test/test_url_loader_client.h"
#include "gtest/gtest.h"
#include "tools/vpak/archive_packer.h"

namespace vornelle {
namespace {

using engine::test::TestClient;

// Bytes that differ along the whole entry, so a slice from the wrong place
// never passes for the right one.
std::string Pattern(size_t size, size_t seed = 0) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 31 + i / 251 + seed) & 0xFF);
  return bytes;
}

std::string ContentTypeLine(const engine::LoaderResponseHead& head) {
  std::string found;
  for (const engine::ResponseHeaderBlock::Line& line : head.headers.lines()) {
    if (line.name == "Content-Type")
      found += line.value;
  }
  return found;
}

class VpakFileUrlLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(io_thread_.StartWithOptions(
        {.message_pump_type = engine::MessagePumpType::kIO}));
    file_factory_ = engine::MakeRefCounted<engine::FileUrlLoaderFactory>(
        io_thread_.task_runner(), engine::FileAccessPolicy());
    factory_ = VpakFileUrlLoaderFactory::Create(io_thread_.task_runner(),
                                                file_factory_);
  }

  // Packs |files| (path inside the archive -> bytes; a trailing '/' makes a
  // directory) into dir/app.vpak, with "*.unpacked.txt" files beside it.
  void PackArchive(
      const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string source = directory_.Child("src");
    for (const auto& [name, bytes] : files) {
      if (!name.empty() && name.back() == '/')
        std::filesystem::create_directories(source + "/" + name);
      else
        test::WriteBytes(source + "/" + name, bytes);
    }
    tools::PackOptions options;
    options.unpack_patterns = {"*.unpacked.txt"};
    std::string error;
    ASSERT_TRUE(tools::PackDirectory(source, archive_path(), options, &error))
        << error;
  }

  std::string archive_path() const { return directory_.Child("app.vpak"); }
  std::string ArchiveUrl(const std::string& inner) const {
    return "file://" + archive_path() + "/" + inner;
  }

  engine::ResourceRequestRecord Request(const std::string& url,
                                        const std::string& range = "") {
    engine::ResourceRequestRecord request;
    request.url = engine::CanonicalUrl(url);
    if (!range.empty()) {
      EXPECT_TRUE(request.headers.SetHeader("Range", range));
    }
    return request;
  }

  std::unique_ptr<TestClient> Load(const std::string& url,
                                   const std::string& range = "") {
    auto client = std::make_unique<TestClient>();
    std::unique_ptr<engine::UrlLoader> loader =
        factory_->CreateLoaderAndStart(1, 0, Request(url, range), client.get());
    EXPECT_TRUE(client->WaitForComplete()) << url;
    return client;
  }

  engine::test::TaskEnvironment task_environment_{
      engine::test::TaskEnvironment::MainThreadType::kIO};
  // Bodies stream here, away from the reading test thread, as they do on
  // the Network thread.
  engine::Thread io_thread_{"ArchiveLoaderIO"};
  test::TempDir directory_;
  engine::scoped_refptr<engine::UrlLoaderFactory> file_factory_;
  engine::scoped_refptr<engine::UrlLoaderFactory> factory_;
};

TEST_F(VpakFileUrlLoaderTest, ServesEntriesRangesAndErrors) {
  const std::string page = "<p>archived page</p>";
  const std::string data = Pattern(2000);
  const std::string large = Pattern(3 * 1024 * 1024 + 17);
  const std::string html_without_extension =
      "<!DOCTYPE html><html><body>sniffed</body></html>";
  PackArchive({{"index.html", page},
               {"data.zzq", data},
               {"large.zzq", large},
               {"sniff", html_without_extension},
               {"empty.txt", ""},
               {"sub/", ""},
               {"sub/nested.css", "p{}"},
               {"native.unpacked.txt", "from the unpacked directory"}});
  test::WriteBytes(directory_.Child("outside.txt"), "outside the archive");

  struct Case {
    std::string url;
    std::string range;
    int error;
    std::string body;
    std::string mime;
    bool sniffed = false;
  } cases[] = {
      {ArchiveUrl("index.html"), "", engine::kNetOk, page, "text/html"},
      {ArchiveUrl("sub/nested.css"), "", engine::kNetOk, "p{}", "text/css"},
      {ArchiveUrl("large.zzq"), "", engine::kNetOk, large,
       "application/octet-stream", true},
      {ArchiveUrl("sniff"), "", engine::kNetOk, html_without_extension,
       "text/html", true},
      {ArchiveUrl("empty.txt"), "", engine::kNetOk, "", "text/plain"},
      {ArchiveUrl("native.unpacked.txt"), "", engine::kNetOk,
       "from the unpacked directory", "text/plain"},
      // Ranges: part from the first read, part streamed; suffixes; ends past
      // the entry clamped.
      {ArchiveUrl("data.zzq"), "bytes=100-", engine::kNetOk, data.substr(100),
       "application/octet-stream", true},
      {ArchiveUrl("data.zzq"), "bytes=-500", engine::kNetOk, data.substr(1500),
       "application/octet-stream", true},
      {ArchiveUrl("data.zzq"), "bytes=1500-99999", engine::kNetOk,
       data.substr(1500), "application/octet-stream", true},
      {ArchiveUrl("data.zzq"), "bytes=10-19", engine::kNetOk,
       data.substr(10, 10), "application/octet-stream", true},
      {ArchiveUrl("large.zzq"), "bytes=2000000-2100000", engine::kNetOk,
       large.substr(2000000, 100001), "application/octet-stream", true},
      {ArchiveUrl("data.zzq"), "bytes=2000-",
       engine::kNetErrorRequestedRangeNotSatisfiable},
      {ArchiveUrl("data.zzq"), "bytes=0-1,5-6",
       engine::kNetErrorRequestedRangeNotSatisfiable},
      {ArchiveUrl("data.zzq"), "pages=1",
       engine::kNetErrorRequestedRangeNotSatisfiable},
      {ArchiveUrl("empty.txt"), "bytes=0-",
       engine::kNetErrorRequestedRangeNotSatisfiable},
      // What is not a file of the archive.
      {ArchiveUrl("missing.txt"), "", engine::kNetErrorFileNotFound},
      {ArchiveUrl("sub"), "", engine::kNetErrorFileNotFound},
      {ArchiveUrl("index.html/below"), "", engine::kNetErrorFileNotFound},
      {"file://" + directory_.Child("other.vpak/index.html"), "",
       engine::kNetErrorFileNotFound},
      // Dot segments cannot climb out of the archive: the URL resolves them
      // first, and a path that leaves the archive is no entry of it.
      {ArchiveUrl("sub/../index.html"), "", engine::kNetOk, page, "text/html"},
      {ArchiveUrl("../outside.txt"), "", engine::kNetOk, "outside the archive",
       "text/plain"},
      {ArchiveUrl("sub/%2e%2e/%2E%2E/outside.txt"), "", engine::kNetOk,
       "outside the archive", "text/plain"},
      // Outside archives, and the archive file itself: the engine's loader.
      {"file://" + directory_.Child("outside.txt"), "", engine::kNetOk,
       "outside the archive", "text/plain"},
      {"file://" + archive_path(), "", engine::kNetOk,
       test::ReadBytes(archive_path()), ""},
      // No local path.
      {"file://otherhost" + archive_path() + "/index.html", "",
       engine::kNetErrorFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.range);
    std::unique_ptr<TestClient> client = Load(c.url, c.range);
    ASSERT_TRUE(client->completed);
    EXPECT_EQ(client->status.error_code, c.error)
        << engine::NetErrorToString(client->status.error_code);
    if (c.error != engine::kNetOk) {
      EXPECT_EQ(client->events.size(), 1u);
      continue;
    }
    EXPECT_EQ(client->body.size(), c.body.size());
    EXPECT_TRUE(client->body == c.body);
    EXPECT_EQ(client->head.mime_type, c.mime);
    EXPECT_EQ(client->head.content_length, static_cast<int64_t>(c.body.size()));
    EXPECT_EQ(client->status.decoded_body_length,
              static_cast<int64_t>(c.body.size()));
    if (c.url.find("app.vpak/") != std::string::npos &&
        c.url.find("outside") == std::string::npos) {
      EXPECT_EQ(client->head.did_mime_sniff, c.sniffed);
      EXPECT_EQ(ContentTypeLine(client->head), c.mime);
    }
  }
}

TEST_F(VpakFileUrlLoaderTest, ACallersHeaderBlockGainsTheContentType) {
  PackArchive({{"index.html", "<p>hi</p>"}});
  engine::ResponseHeaderBlock extra;
  ASSERT_TRUE(extra.AddHeader("X-Answered-By", "protocol handler"));
  struct Case {
    std::optional<engine::ResponseHeaderBlock> headers;
    size_t lines;
  } cases[] = {{extra, 2}, {std::nullopt, 0}};
  for (const Case& c : cases) {
    TestClient client;
    std::unique_ptr<engine::UrlLoader> loader =
        VpakFileUrlLoader::CreateAndStart(
            Request(ArchiveUrl("index.html")), &client, c.headers,
            io_thread_.task_runner(), file_factory_);
    ASSERT_TRUE(client.WaitForComplete());
    EXPECT_EQ(client.body, "<p>hi</p>");
    ASSERT_EQ(client.head.headers.lines().size(), c.lines);
    if (c.lines) {
      EXPECT_EQ(client.head.headers.lines()[0].name, "X-Answered-By");
      EXPECT_EQ(client.head.headers.lines()[1].name, "Content-Type");
      EXPECT_EQ(client.head.headers.lines()[1].value, "text/html");
    }
  }
}

TEST_F(VpakFileUrlLoaderTest, ACancelledLoadTellsItsClientNothing) {
  PackArchive({{"large.zzq", Pattern(2 * 1024 * 1024)}, {"a.txt", "a"}});
  TestClient cancelled;
  cancelled.read_body = false;
  std::unique_ptr<engine::UrlLoader> loader = factory_->CreateLoaderAndStart(
      1, 0, Request(ArchiveUrl("large.zzq")), &cancelled);
  ASSERT_TRUE(cancelled.WaitUntil([&] { return !cancelled.events.empty(); }));
  loader.reset();
  cancelled.StartReading();
  // The pipe closes early; a later load on the same sequences completes
  // after anything the cancelled one could still have sent.
  ASSERT_TRUE(cancelled.WaitUntil([&] { return cancelled.body_closed; }));
  std::unique_ptr<TestClient> later = Load(ArchiveUrl("a.txt"));
  EXPECT_EQ(later->body, "a");
  EXPECT_EQ(cancelled.events, std::vector<std::string>{"response 200"});
  EXPECT_LT(cancelled.body.size(), 2u * 1024 * 1024);
}

TEST_F(VpakFileUrlLoaderTest, TheRegisteredFactoryAsksTheAccessPolicy) {
  PackArchive({{"index.html", "<p>hi</p>"}, {"secret.txt", "private"}});
  SchemeLoaderFactoryMap factories;
  RegisterFileSchemeLoaderFactory(
      &factories, io_thread_.task_runner(), file_factory_,
      engine::BindRepeating([](const engine::NativePath& path) {
        return path.value().find("secret") == std::string::npos;
      }));
  ASSERT_EQ(factories.size(), 1u);
  ASSERT_NE(dynamic_cast<VpakFileUrlLoaderFactory*>(factories["file"].get()),
            nullptr);
  factory_ = factories["file"];
  EXPECT_EQ(Load(ArchiveUrl("index.html"))->body, "<p>hi</p>");
  std::unique_ptr<TestClient> refused = Load(ArchiveUrl("secret.txt"));
  EXPECT_EQ(refused->status.error_code, engine::kNetErrorAccessDenied);
  EXPECT_EQ(refused->events.size(), 1u);
}

// Entries with integrity data, as the reader gives them out for an archive
// the executable vouches for: an entry at an offset inside a file.
class VpakCheckedEntryTest : public VpakFileUrlLoaderTest {
 protected:
  static constexpr uint64_t kEntryOffset = 333;

  // Writes |on_disk| at kEntryOffset of a file and describes it with the
  // hashes of |expected| in blocks of |block_size|.
  ArchiveFileInfo WriteEntry(const std::string& expected,
                             const std::string& on_disk,
                             uint32_t block_size) {
    test::WriteBytes(file_path(),
                     std::string(kEntryOffset, 'h') + on_disk + "trailer");
    ArchiveFileInfo entry;
    entry.size = static_cast<uint32_t>(expected.size());
    entry.offset = kEntryOffset;
    IntegrityPayload payload;
    payload.algorithm = IntegrityAlgorithm::kSha256;
    payload.hash = Sha256HexDigest(expected);
    payload.block_size = block_size;
    for (size_t at = 0; at < expected.size(); at += block_size) {
      payload.block_hashes.push_back(
          Sha256HexDigest(expected.substr(at, block_size)));
    }
    entry.integrity = payload;
    return entry;
  }

  std::string file_path() const { return directory_.Child("checked.vpak"); }

  std::unique_ptr<TestClient> LoadEntry(const ArchiveFileInfo& entry,
                                        const std::string& range) {
    auto client = std::make_unique<TestClient>();
    std::unique_ptr<engine::UrlLoader> loader =
        VpakFileUrlLoader::CreateAndStartForEntryForTesting(
            Request("file:///app.vpak/entry.bin", range), client.get(),
            io_thread_.task_runner(), entry, engine::NativePath(file_path()));
    EXPECT_TRUE(client->WaitForComplete());
    return client;
  }
};

TEST_F(VpakCheckedEntryTest, StreamsCheckedBlocksOfAnyRange) {
  constexpr uint32_t kBlock = 4096;
  // Many blocks and a short last one.
  const std::string data = Pattern(300 * kBlock + kBlock / 2, 5);
  const ArchiveFileInfo entry = WriteEntry(data, data, kBlock);
  struct Case {
    std::string range;
    size_t first;
    size_t length;
  } cases[] = {
      {"", 0, data.size()},
      {"bytes=0-99", 0, 100},
      {"bytes=1000-1100", 1000, 101},
      {"bytes=2000-", 2000, data.size() - 2000},
      {"bytes=" + std::to_string(3 * kBlock + 100) + "-", 3 * kBlock + 100,
       data.size() - 3 * kBlock - 100},
      {"bytes=" + std::to_string(kBlock) + "-" +
           std::to_string(kBlock + kBlock / 2),
       kBlock, kBlock / 2 + 1},
      {"bytes=" + std::to_string(2 * kBlock) + "-" +
           std::to_string(4 * kBlock - 1),
       2 * kBlock, 2 * kBlock},
      {"bytes=-10", data.size() - 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    std::unique_ptr<TestClient> client = LoadEntry(entry, c.range);
    EXPECT_EQ(client->status.error_code, engine::kNetOk);
    EXPECT_EQ(client->body.size(), c.length);
    EXPECT_TRUE(client->body == data.substr(c.first, c.length));
    EXPECT_EQ(client->status.decoded_body_length,
              static_cast<int64_t>(c.length));
  }
  // A bad range never checks half a block, and the process goes on.
  EXPECT_EQ(LoadEntry(entry, "bytes=99999999-")->status.error_code,
            engine::kNetErrorRequestedRangeNotSatisfiable);

  // A range from block 3 on checks block 0 and blocks 3 to the last only:
  // changed bytes in blocks 1 and 2 are neither read nor checked.
  std::string changed = data;
  changed[kBlock + 1] ^= 1;
  changed[2 * kBlock + 2] ^= 1;
  const ArchiveFileInfo skipping = WriteEntry(data, changed, kBlock);
  const size_t from = 3 * kBlock + 100;
  std::unique_ptr<TestClient> client =
      LoadEntry(skipping, "bytes=" + std::to_string(from) + "-");
  EXPECT_EQ(client->status.error_code, engine::kNetOk);
  EXPECT_TRUE(client->body == data.substr(from));
}

TEST_F(VpakCheckedEntryTest, RefusesBlocksSmallerThanTheFirstRead) {
  const std::string data = Pattern(5000);
  std::unique_ptr<TestClient> client =
      LoadEntry(WriteEntry(data, data, 512), "");
  EXPECT_EQ(client->status.error_code, engine::kNetErrorFailed);
  EXPECT_EQ(client->events.size(), 1u);
}

// A client that writes the body it reads to a file at once, so what reached
// it is still known after the process has stopped.
class RecordingClient : public engine::UrlLoaderClient {
 public:
  explicit RecordingClient(const char* path)
      : out_(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
  ~RecordingClient() override { close(out_); }

  void OnReceiveRedirect(const engine::UrlRedirectRecord&,
                         const engine::LoaderResponseHead&) override {}
  void OnReceiveResponse(engine::LoaderResponseHead head,
                         engine::ipc::DataPipeConsumer body) override {
    body_ = std::move(body);
    watcher_.Watch(body_, engine::BindRepeating(&RecordingClient::Read,
                                                engine::Unretained(this)));
  }
  void OnUploadProgress(int64_t, int64_t) override {}
  void OnComplete(const engine::LoadCompletionStatus&) override {}

 private:
  void Read() {
    for (;;) {
      uint8_t buffer[65536];
      size_t read = 0;
      engine::ipc::DataPipeResult result = body_.Read(buffer, &read);
      if (result != engine::ipc::DataPipeResult::kOk) {
        if (result == engine::ipc::DataPipeResult::kShouldWait)
          watcher_.Arm();
        return;
      }
      EXPECT_EQ(write(out_, buffer, read), static_cast<ssize_t>(read));
    }
  }

  const int out_;
  engine::ipc::DataPipeConsumer body_;
  engine::ipc::DataPipeWatcher watcher_;
};

TEST_F(VpakCheckedEntryTest, AChangedBlockStopsTheLoadBeforeAnyOfItsBytes) {
  constexpr uint32_t kBlock = 256 * 1024;  // several stream reads per block
  const std::string data = Pattern(6 * kBlock, 9);
  struct Case {
    const char* name;
    size_t changed_at;
    std::string range;
    size_t first;  // where the body starts in the entry
  } cases[] = {
      {"block 0, in its first bytes", 10, "", 0},
      {"block 0, after the first read", 3000, "", 0},
      {"block 2, near its end", 3 * kBlock - 5, "", 0},
      {"block 2, behind a range that ends inside it",
       2 * kBlock + kBlock / 2 + 1000,
       "bytes=0-" + std::to_string(2 * kBlock + kBlock / 2), 0},
      {"block 3, for a range that starts in it", 3 * kBlock + 1,
       "bytes=" + std::to_string(3 * kBlock + 5000) + "-", 3 * kBlock + 5000},
  };
  // The death test's child runs this test again in a directory of its own;
  // it records into the parent's file, named in its inherited environment
  // (not overwritten by the child's own run of this line).
  setenv("VORNELLE_TEST_BODY_RECORD", directory_.Child("received.bin").c_str(),
         /*overwrite=*/0);
  const std::string record = getenv("VORNELLE_TEST_BODY_RECORD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string on_disk = data;
    on_disk[c.changed_at] ^= 0x40;
    const ArchiveFileInfo entry = WriteEntry(data, on_disk, kBlock);
    const size_t block = c.changed_at / kBlock;
    EXPECT_DEATH(
        {
          RecordingClient client(record.c_str());
          std::unique_ptr<engine::UrlLoader> loader =
              VpakFileUrlLoader::CreateAndStartForEntryForTesting(
                  Request("file:///app.vpak/entry.bin", c.range), &client,
                  io_thread_.task_runner(), entry,
                  engine::NativePath(file_path()));
          TestClient waiter;
          waiter.WaitUntil([] { return false; });
        },
        "block " + std::to_string(block) + " does not match its hash");
    if (record.rfind(directory_.path(), 0) != 0)
      continue;  // the child's own run: the parent checks
    // What arrived is the entry's own bytes, from blocks before the changed
    // one only.
    const std::string received = test::ReadBytes(record);
    const size_t block_start = block * kBlock;
    ASSERT_LE(c.first + received.size(), std::max(block_start, c.first))
        << received.size();
    EXPECT_TRUE(received == data.substr(c.first, received.size()));
  }
  unsetenv("VORNELLE_TEST_BODY_RECORD");
}

}  // namespace
}  // namespace vornelle
