// Data sources and the pipe writer: a filter's hold on streamed bytes, file
// ranges, and the one status the writer reports.
#include "engine/ipc/data_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/ipc/data_pipe_source_writer.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "gtest/gtest.h"

namespace engine::ipc {
namespace {

// Releases what it has seen in whole units of |unit| bytes, and the rest at
// its done step unless told to keep it; counts its done steps in
// |done_calls|.
class UnitFilter : public DataSourceFilter {
 public:
  UnitFilter(uint64_t unit, bool release_at_end, int* done_calls)
      : unit_(unit), release_at_end_(release_at_end), done_calls_(done_calls) {}
  void OnRead(std::span<const char> buffer,
              const DataSourceReadResult& result) override {
    seen_ += result.bytes_read;
  }
  void OnDone() override {
    ++*done_calls_;
    if (release_at_end_)
      released_ = seen_;
  }
  uint64_t ReleasableByteCount() const override {
    return std::max(released_, seen_ / unit_ * unit_);
  }
  uint64_t seen() const { return seen_; }

 private:
  const uint64_t unit_;
  const bool release_at_end_;
  int* const done_calls_;
  uint64_t seen_ = 0;
  uint64_t released_ = 0;
};

class DataSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory_.CreateUniqueTempDir());
    path_ = directory_.GetPath().Append("data");
    for (int i = 0; i < 5000; ++i)
      data_ += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteFile(path_, data_));
  }

  std::unique_ptr<FileDataSource> OpenFile() {
    return std::make_unique<FileDataSource>(
        ScopedFd(open(path_.value().c_str(), O_RDONLY | O_CLOEXEC)));
  }

  // Reads the stream to its end in reads of |chunk| bytes; the failing
  // status, if any.
  static std::optional<DataSourceStatus> Drain(DataSource* source,
                                               size_t chunk,
                                               std::string* out) {
    for (;;) {
      std::string buffer(chunk, '\0');
      DataSourceReadResult result =
          source->ReadNext(std::span<char>(buffer.data(), buffer.size()));
      if (result.status != DataSourceStatus::kOk)
        return result.status;
      if (result.bytes_read == 0)
        return std::nullopt;
      out->append(buffer.data(), result.bytes_read);
    }
  }

  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::MainThreadType::kIO};
  ScopedTempDir directory_;
  NativePath path_;
  std::string data_;
};

TEST_F(DataSourceTest, AFilterHoldsStreamedBytesUntilItReleasesThem) {
  auto file = OpenFile();
  file->SetRange(1000, 3500);
  int done_calls = 0;
  auto filter_owner = std::make_unique<UnitFilter>(1024, true, &done_calls);
  UnitFilter* filter = filter_owner.get();
  FilteredDataSource source(std::move(file), std::move(filter_owner));

  // A look ahead is shown to the filter and returned at once.
  char ahead[100];
  EXPECT_EQ(source.ReadAt(900, ahead).bytes_read, 100u);
  EXPECT_EQ(std::string(ahead, 100), data_.substr(900, 100));

  // The first streamed bytes come out only once the filter's first unit is
  // complete (the look ahead counts towards it).
  char small[300];
  DataSourceReadResult first = source.ReadNext(small);
  EXPECT_EQ(first.status, DataSourceStatus::kOk);
  EXPECT_GE(filter->seen(), 1024u);
  std::string streamed(small, first.bytes_read);
  EXPECT_EQ(Drain(&source, 300, &streamed), std::nullopt);
  EXPECT_EQ(streamed, data_.substr(1000, 2500));
  EXPECT_EQ(done_calls, 1);
}

TEST_F(DataSourceTest, HeldPrefixesFailuresAndUnreleasedEnds) {
  {
    // Bytes the caller read ahead lead the stream, under the same hold.
    auto file = OpenFile();
    file->SetRange(1024, 2048);
    int done_calls = 0;
    FilteredDataSource source(std::move(file), std::make_unique<UnitFilter>(
                                                   1024, false, &done_calls));
    char ahead[1024];
    ASSERT_EQ(source.ReadAt(0, ahead).bytes_read, 1024u);
    source.PrependSeenBytes(std::string(ahead + 10, 1014), 1024);
    std::string streamed;
    EXPECT_EQ(Drain(&source, 4096, &streamed), std::nullopt);
    EXPECT_EQ(streamed, data_.substr(10, 2038));
  }
  {
    // What the filter never releases is no body: the stream fails.
    auto file = OpenFile();
    file->SetRange(0, 1500);
    int done_calls = 0;
    FilteredDataSource source(std::move(file), std::make_unique<UnitFilter>(
                                                   1024, false, &done_calls));
    std::string streamed;
    EXPECT_EQ(Drain(&source, 700, &streamed), DataSourceStatus::kFailed);
    EXPECT_EQ(streamed, data_.substr(0, 1024));
    EXPECT_EQ(done_calls, 1);
  }
  {
    // A source dropped unread still runs the filter's done step, once.
    int done_calls = 0;
    {
      FilteredDataSource source(
          OpenFile(), std::make_unique<UnitFilter>(1024, false, &done_calls));
    }
    EXPECT_EQ(done_calls, 1);
  }
  {
    // A file shorter than its range, and one that could not be opened.
    auto file = OpenFile();
    file->SetRange(4000, 6000);
    std::string streamed;
    EXPECT_EQ(Drain(file.get(), 4096, &streamed), DataSourceStatus::kFailed);
    EXPECT_EQ(streamed, data_.substr(4000));
    FileDataSource missing(ScopedFd(), DataSourceStatus::kNotFound);
    char byte;
    EXPECT_EQ(missing.ReadAt(0, std::span<char>(&byte, 1)).status,
              DataSourceStatus::kNotFound);
  }
}

TEST_F(DataSourceTest, TheWriterReportsOneStatus) {
  struct Case {
    const char* name;
    uint64_t range_end;
    bool close_consumer;
    bool cancel;
    DataSourceStatus status;
  } cases[] = {
      {"whole range", 5000, false, false, DataSourceStatus::kOk},
      {"file shorter than the range", 9000, false, false,
       DataSourceStatus::kFailed},
      {"consumer gone", 5000, true, false, DataSourceStatus::kAborted},
      {"cancelled", 5000, false, true, DataSourceStatus::kAborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DataPipe> pipe = CreateDataPipe(4096);
    ASSERT_TRUE(pipe);
    auto file = OpenFile();
    file->SetRange(0, c.range_end);
    if (c.close_consumer)
      pipe->consumer.Close();
    auto cancelled = std::make_shared<std::atomic<bool>>(c.cancel);
    std::optional<DataSourceStatus> status;
    RunLoop loop;
    DataPipeSourceWriter::Start(
        std::move(file), std::move(pipe->producer), cancelled,
        BindOnce(
            [](std::optional<DataSourceStatus>* out, RepeatingClosure quit,
               DataSourceStatus status) {
              *out = status;
              quit.Run();
            },
            &status, loop.QuitClosure()));
    std::string body;
    DataPipeWatcher watcher;
    if (!c.close_consumer) {
      watcher.Watch(
          pipe->consumer,
          BindRepeating(
              [](DataPipeConsumer* consumer, DataPipeWatcher* watcher,
                 std::string* body) {
                uint8_t buffer[1000];
                size_t read = 0;
                while (consumer->Read(buffer, &read) == DataPipeResult::kOk) {
                  body->append(reinterpret_cast<char*>(buffer), read);
                }
                watcher->Arm();
              },
              &pipe->consumer, &watcher, &body));
    }
    if (!status)
      loop.Run();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, c.status) << DataSourceStatusName(*status);
    if (c.close_consumer)
      continue;
    // The producer is closed by now: what is left reads out, then the end.
    watcher.Cancel();
    uint8_t buffer[1000];
    size_t read = 0;
    DataPipeResult result;
    while ((result = pipe->consumer.Read(buffer, &read)) == DataPipeResult::kOk)
      body.append(reinterpret_cast<char*>(buffer), read);
    EXPECT_EQ(result, DataPipeResult::kPeerClosed);
    if (c.status == DataSourceStatus::kOk) {
      EXPECT_EQ(body, data_);
    } else if (!c.cancel) {
      EXPECT_EQ(body, data_.substr(0, body.size()));
    }
  }
}

}  // namespace
}  // namespace engine::ipc
