// Local bodies written into data pipes on an IO thread.
#include "engine/net/service/pipe_body_job.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "engine/base/bind.h"
#include "engine/net/net_errors.h"

namespace engine {

namespace {

// Feeds a local body to a loader's client through a data pipe. StartPipeBodyJob() gives the caller
// a LocalLoader and posts a PipeBodyJob to the IO thread; the two share an atomic flag, which the
// loader sets when destroyed and the job checks before each chunk. The job opens its BodySource,
// passes the pipe's consumer to the sink with the response head, then moves bytes from source to
// pipe until the source ends, an error comes or the peer closes. StringBodySource serves a string
// held in memory.
constexpr size_t kPipeCapacity = 256 * 1024;
constexpr size_t kChunkBytes = 64 * 1024;

class PipeBodyJob {
 public:
  PipeBodyJob(std::unique_ptr<BodySource> source,
              std::unique_ptr<TransferSink> sink,
              std::shared_ptr<std::atomic<bool>> cancelled)
      : source_(std::move(source)),
        sink_(std::move(sink)),
        cancelled_(std::move(cancelled)) {}

  void Start() {
    if (*cancelled_)
      return Done();
    LoaderResponseHead head;
    // Opened before the pipe is made, so a source that fails here leads to OnComplete() alone,
    // with no response head before it.
    int error = source_->Open(&head);
    if (error != kNetOk)
      return Complete(error);
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe(kPipeCapacity);
    if (!pipe)
      return Complete(kNetErrorInsufficientResources);
    producer_ = std::move(pipe->producer);
    sink_->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    if (!watcher_.Watch(producer_, BindRepeating(&PipeBodyJob::Pump,
                                                 weak_factory_.GetWeakPtr()))) {
      return Complete(kNetErrorInsufficientResources);
    }
    // The first call is made by hand, since the watcher is armed only after a write finds the pipe
    // full.
    Pump();
  }

 private:
  void Pump() {
    while (!*cancelled_) {
      // True on the first turn too, when both are 0. From a StringBodySource, a body of 100000
      // bytes is read as 65536, then 34464, then 0, and the 0 ends the job.
      if (offset_ == buffer_.size()) {
        buffer_.resize(kChunkBytes);
        int64_t got = source_->Read(buffer_.data(), buffer_.size());
        if (got < 0)
          return Complete(static_cast<int>(got));
        buffer_.resize(static_cast<size_t>(got));
        offset_ = 0;
        if (got == 0)
          return Complete(kNetOk);
      }
      size_t written = 0;
      ipc::DataPipeResult result = producer_.Write(
          std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(buffer_.data()) + offset_,
              buffer_.size() - offset_),
          &written);
      if (result == ipc::DataPipeResult::kPeerClosed)
        return Complete(kNetErrorAborted);
      // buffer_ and offset_ keep the unwritten rest, so the next Pump() goes on at the same byte
      // without reading the source again.
      if (result == ipc::DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      offset_ += written;
      // Counts what the pipe took, not what was read, so an aborted body reports only the bytes
      // handed over.
      decoded_ += static_cast<int64_t>(written);
    }
    // Cancelled: the sink is destroyed without OnComplete().
    Done();
  }

  // Also reached before a pipe exists, when Open() or CreateDataPipe() failed. The producer is
  // closed here because the job itself is deleted only later.
  void Complete(int error) {
    watcher_.Cancel();
    producer_.Close();
    LoadCompletionStatus status;
    status.error_code = error;
    status.decoded_body_length = decoded_;
    status.encoded_body_length = decoded_;
    sink_->OnComplete(status);
    Done();
  }

  // Never inside a watcher callback that still runs: from a task of its own.
  void Done() {
    // Callbacks already bound to Pump() do nothing while the deletion is pending. Callers must
    // return right after Done().
    weak_factory_.InvalidateWeakPtrs();
    SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
        FROM_HERE, std::unique_ptr<PipeBodyJob>(this));
  }

  std::unique_ptr<BodySource> source_;
  std::unique_ptr<TransferSink> sink_;
  const std::shared_ptr<std::atomic<bool>> cancelled_;
  ipc::DataPipeProducer producer_;
  ipc::DataPipeWatcher watcher_;
  std::string buffer_;
  size_t offset_ = 0;
  int64_t decoded_ = 0;
  WeakPtrFactory<PipeBodyJob> weak_factory_{this};
};

// The caller's loader: cancels by flag; nothing else applies to local bodies.
class LocalLoader : public UrlLoader, public ClientRelay {
 public:
  explicit LocalLoader(UrlLoaderClient* client)
      : ClientRelay(client),
        cancelled_(std::make_shared<std::atomic<bool>>(false)) {}
  ~LocalLoader() override { *cancelled_ = true; }

  void FollowRedirect(const FollowRedirectParams& params) override {}
  void SetPriority(RequestPriority priority, int32_t intra_priority) override {}
  void PauseReadingBodyFromNet() override {}
  void ResumeReadingBodyFromNet() override {}

  const std::shared_ptr<std::atomic<bool>>& cancelled() const {
    return cancelled_;
  }

 private:
  const std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

std::unique_ptr<UrlLoader> StartPipeBodyJob(
    scoped_refptr<SingleThreadTaskRunner> io_task_runner,
    std::unique_ptr<BodySource> source,
    UrlLoaderClient* client) {
  auto loader = std::make_unique<LocalLoader>(client);
  auto job = std::make_unique<PipeBodyJob>(
      std::move(source), loader->CreateSink(), loader->cancelled());
  // From Start() on the job owns itself. A refused post destroys the task,
  // and with it the job and its sink, which reports ERR_ABORTED.
  io_task_runner->PostTask(
      FROM_HERE,
      BindOnce([](std::unique_ptr<PipeBodyJob> job) { job.release()->Start(); },
               std::move(job)));
  return loader;
}

StringBodySource::StringBodySource(LoaderResponseHead head, std::string body)
    : head_(std::move(head)), body_(std::move(body)) {}

int StringBodySource::Open(LoaderResponseHead* head) {
  *head = head_;
  // Replaces whatever length the given head carried.
  head->content_length = static_cast<int64_t>(body_.size());
  return kNetOk;
}

int64_t StringBodySource::Read(char* data, size_t size) {
  // Falls to 0 once offset_ reaches the end of the body, which Pump() takes as the end.
  size_t take = std::min(size, body_.size() - offset_);
  std::memcpy(data, body_.data() + offset_, take);
  offset_ += take;
  return static_cast<int64_t>(take);
}

}  // namespace engine
