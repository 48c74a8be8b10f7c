// A data source streamed into a pipe on an IO thread.
#include "engine/ipc/data_pipe_source_writer.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/data_pipe_watcher.h"

namespace engine::ipc {

namespace {

// Pumps a data source into a pipe, one chunk in memory at a time. Start sets up the watcher and
// calls Pump, which reads and writes until the pipe is full, then arms the watcher and returns;
// the watcher calls Pump again when there is room. Position is kept in buffer_ and offset_ between
// calls. Each way out goes through Finish, which reports the status and schedules the job's
// deletion.
constexpr size_t kChunkBytes = 64 * 1024;

class SourceWriterJob {
 public:
  SourceWriterJob(std::unique_ptr<DataSource> source,
                  DataPipeProducer producer,
                  std::shared_ptr<const std::atomic<bool>> cancelled,
                  DataPipeSourceWriter::DoneCallback done)
      : source_(std::move(source)),
        producer_(std::move(producer)),
        cancelled_(std::move(cancelled)),
        done_(std::move(done)) {}

  void Start() {
    // The callback is bound to a weak pointer, so a call still queued when Finish runs is dropped.
    if (!watcher_.Watch(producer_, BindRepeating(&SourceWriterJob::Pump,
                                                 weak_factory_.GetWeakPtr()))) {
      return Finish(DataSourceStatus::kResourceExhausted);
    }
    Pump();
  }

 private:
  void Pump() {
    for (;;) {
      if (cancelled_ && *cancelled_)
        return Finish(DataSourceStatus::kAborted);
      // The chunk is fully written, or nothing has been read yet (both are 0). After a partial
      // write, say 50000 of 65536 bytes, this is skipped and the write resumes at 50000.
      if (offset_ == buffer_.size()) {
        buffer_.resize(kChunkBytes);
        DataSourceReadResult result =
            source_->ReadNext(std::span<char>(buffer_.data(), buffer_.size()));
        if (result.status != DataSourceStatus::kOk)
          return Finish(result.status);
        buffer_.resize(static_cast<size_t>(result.bytes_read));
        offset_ = 0;
        // A successful read of no bytes is the end of the stream.
        if (result.bytes_read == 0)
          return Finish(DataSourceStatus::kOk);
      }
      size_t written = 0;
      DataPipeResult result = producer_.Write(
          std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(buffer_.data()) + offset_,
              buffer_.size() - offset_),
          &written);
      if (result == DataPipeResult::kPeerClosed)
        return Finish(DataSourceStatus::kAborted);
      if (result == DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      offset_ += written;
    }
  }

  // The job goes in a task of its own: Pump may be running inside the
  // watcher's callback.
  void Finish(DataSourceStatus status) {
    // Stops further Pump calls before source_ and producer_ are torn down; Pump would use both.
    watcher_.Cancel();
    weak_factory_.InvalidateWeakPtrs();
    // The source goes first: its end (a filter's last check) belongs before
    // the report, and the producer closes with it.
    source_.reset();
    producer_.Close();
    std::move(done_).Run(status);
    // Ownership passes to the task here, so callers return at once after Finish.
    SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
        FROM_HERE, std::unique_ptr<SourceWriterJob>(this));
  }

  std::unique_ptr<DataSource> source_;
  DataPipeProducer producer_;
  const std::shared_ptr<const std::atomic<bool>> cancelled_;
  DataPipeSourceWriter::DoneCallback done_;
  DataPipeWatcher watcher_;
  std::string buffer_;
  size_t offset_ = 0;
  WeakPtrFactory<SourceWriterJob> weak_factory_{this};
};

}  // namespace

void DataPipeSourceWriter::Start(
    std::unique_ptr<DataSource> source,
    DataPipeProducer producer,
    std::shared_ptr<const std::atomic<bool>> cancelled,
    DoneCallback done) {
  (new SourceWriterJob(std::move(source), std::move(producer),
                       std::move(cancelled), std::move(done)))
      ->Start();
}

}  // namespace engine::ipc
