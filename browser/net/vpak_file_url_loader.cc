// File URLs answered from vpak archives.
#include "browser/net/vpak_file_url_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "browser/net/vpak_block_validator.h"
#include "common/archive/archive_cache.h"
#include "common/fuses.h"
#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/retry_on_eintr.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/thread_pool.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/data_pipe_source_writer.h"
#include "engine/ipc/data_source.h"
#include "engine/net/http_byte_range.h"
#include "engine/net/mime_sniffer.h"
#include "engine/net/mime_util.h"
#include "engine/net/net_errors.h"

namespace vornelle {

namespace {

using engine::ipc::DataSourceStatus;

// Room for a few chunks of the writer; the first read always fits.
constexpr size_t kPipeCapacity = 256 * 1024;

// The switch has no default, so kFailed and a value outside the enum both end in the general
// failure below.
int32_t NetErrorForReadStatus(DataSourceStatus status) {
  switch (status) {
    case DataSourceStatus::kOk:
      return engine::kNetOk;
    case DataSourceStatus::kNotFound:
      return engine::kNetErrorFileNotFound;
    case DataSourceStatus::kPermissionDenied:
      return engine::kNetErrorAccessDenied;
    case DataSourceStatus::kResourceExhausted:
      return engine::kNetErrorInsufficientResources;
    case DataSourceStatus::kAborted:
      return engine::kNetErrorAborted;
    case DataSourceStatus::kFailed:
      break;
  }
  return engine::kNetErrorFailed;
}

// Opens |path| for reading only; an invalid descriptor (errno set) when it
// cannot be opened.
engine::ScopedFd OpenForReading(const engine::NativePath& path) {
  return engine::ScopedFd(engine::RetryOnEintr(
      [&] { return open(path.value().c_str(), O_RDONLY | O_CLOEXEC); }));
}

// The caller's loader, on the caller's sequence: hands the request's reports
// to the client, or, for a path outside archives, holds the engine file
// loader that took the request over.
class ArchiveLoaderHandle : public engine::UrlLoader {
 public:
  // The flag is shared, not a plain member, because the loader on the pool and the writer on the
  // IO thread still read it after this handle is gone.
  explicit ArchiveLoaderHandle(engine::UrlLoaderClient* client)
      : client_(client),
        cancelled_(std::make_shared<std::atomic<bool>>(false)) {}
  // Deleting the handle is how the caller cancels: Start() and the writer are given this flag.
  ~ArchiveLoaderHandle() override { *cancelled_ = true; }

  // This and the three calls below matter only after a fallback took over; an archive load has no
  // redirect, priority or network read to steer, so they do nothing.
  void FollowRedirect(const engine::FollowRedirectParams& params) override {
    if (fallback_)
      fallback_->FollowRedirect(params);
  }
  void SetPriority(engine::RequestPriority priority,
                   int32_t intra_priority) override {
    if (fallback_)
      fallback_->SetPriority(priority, intra_priority);
  }
  void PauseReadingBodyFromNet() override {
    if (fallback_)
      fallback_->PauseReadingBodyFromNet();
  }
  void ResumeReadingBodyFromNet() override {
    if (fallback_)
      fallback_->ResumeReadingBodyFromNet();
  }

  void DeliverResponse(engine::LoaderResponseHead head,
                       engine::ipc::DataPipeConsumer body) {
    if (!completed_)
      client_->OnReceiveResponse(std::move(head), std::move(body));
  }
  void DeliverComplete(engine::LoadCompletionStatus status) {
    if (completed_)
      return;
    // Set before the call, since the client may delete this handle inside OnComplete() and no
    // member may be touched afterwards.
    completed_ = true;
    // The client may destroy this handle here.
    client_->OnComplete(status);
  }
  void StartFallback(
      engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
      engine::ResourceRequestRecord request) {
    if (completed_)
      return;
    // Without an engine file loader the request still gets a completion, so the client is not left
    // waiting.
    if (!file_factory) {
      engine::LoadCompletionStatus status;
      status.error_code = engine::kNetErrorFailed;
      return DeliverComplete(status);
    }
    // From here the fallback talks to the client directly. Marking this handle completed drops any
    // later report of our own, so the client cannot hear two completions.
    completed_ = true;
    fallback_ =
        file_factory->CreateLoaderAndStart(0, 0, std::move(request), client_);
  }

  const std::shared_ptr<std::atomic<bool>>& cancelled() const {
    return cancelled_;
  }
  engine::WeakPtr<ArchiveLoaderHandle> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

 private:
  engine::UrlLoaderClient* const client_;
  const std::shared_ptr<std::atomic<bool>> cancelled_;
  // Set once the client heard its completion, or another loader took over.
  bool completed_ = false;
  std::unique_ptr<engine::UrlLoader> fallback_;
  // Last member, so it is destroyed first and the weak pointers in posted reports are void before
  // the other members go.
  engine::WeakPtrFactory<ArchiveLoaderHandle> weak_factory_{this};
};

}  // namespace

// Posts to the handle's sequence; a handle that is gone drops what comes.
class VpakFileUrlLoader::ClientEndpoint {
 public:
  // Must run on the handle's own sequence: the current runner taken here is the one all reports
  // are posted to. The loader then carries the endpoint to the pool.
  explicit ClientEndpoint(ArchiveLoaderHandle* handle)
      : runner_(engine::SequencedTaskRunner::GetCurrentDefault()),
        handle_(handle->GetWeakPtr()),
        cancelled_(handle->cancelled()) {}

  bool is_cancelled() const { return *cancelled_; }
  const std::shared_ptr<std::atomic<bool>>& cancelled() const {
    return cancelled_;
  }

  // The reports go through one sequenced runner, so the client hears the response before the
  // completion when they are sent in that order.
  void SendResponse(engine::LoaderResponseHead head,
                    engine::ipc::DataPipeConsumer body) {
    runner_->PostTask(
        FROM_HERE, engine::BindOnce(&ArchiveLoaderHandle::DeliverResponse,
                                    handle_, std::move(head), std::move(body)));
  }
  void SendComplete(const engine::LoadCompletionStatus& status) {
    runner_->PostTask(FROM_HERE,
                      engine::BindOnce(&ArchiveLoaderHandle::DeliverComplete,
                                       handle_, status));
  }
  void SendToFileLoader(
      engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
      engine::ResourceRequestRecord request) {
    runner_->PostTask(
        FROM_HERE,
        engine::BindOnce(&ArchiveLoaderHandle::StartFallback, handle_,
                         std::move(file_factory), std::move(request)));
  }

 private:
  const engine::scoped_refptr<engine::SequencedTaskRunner> runner_;
  const engine::WeakPtr<ArchiveLoaderHandle> handle_;
  const std::shared_ptr<std::atomic<bool>> cancelled_;
};

VpakFileUrlLoader::VpakFileUrlLoader(std::unique_ptr<ClientEndpoint> client)
    : client_(std::move(client)) {}

// A loader dropped before it reported, for example inside a task that never ran, still tells the
// client that the load was aborted. Code that wants to end without a word must reset client_
// first.
VpakFileUrlLoader::~VpakFileUrlLoader() {
  if (client_)
    OnClientComplete(engine::kNetErrorAborted);
}

// Resetting client_ after the report makes it the last one: later calls return at once and the
// destructor stays silent.
void VpakFileUrlLoader::OnClientComplete(int32_t net_error) {
  if (!client_)
    return;
  engine::LoadCompletionStatus status;
  status.error_code = net_error;
  client_->SendComplete(status);
  client_.reset();
}

void VpakFileUrlLoader::OnFileWritten(bool success) {
  if (!client_)
    return;
  if (!success)
    return OnClientComplete(engine::kNetErrorFailed);
  engine::LoadCompletionStatus status;
  status.error_code = engine::kNetOk;
  // The length is that of the whole body as fixed in Serve(), including bytes sent ahead of the
  // stream. The body is not compressed, so the encoded and decoded lengths are equal.
  status.encoded_data_length = total_body_length_;
  status.encoded_body_length = total_body_length_;
  status.decoded_body_length = total_body_length_;
  client_->SendComplete(status);
  client_.reset();
}

// Moves the loader to a pool sequence of its own, where opening and reading files may block.
// |start| has everything bound but the loader, which travels in the task and is handed over last.
void VpakFileUrlLoader::PostStart(
    std::unique_ptr<VpakFileUrlLoader> loader,
    engine::OnceCallback<void(std::unique_ptr<VpakFileUrlLoader>)> start) {
  if (!engine::ThreadPool::IsRunning()) {
    LOG(ERROR) << "The thread pool is not running; a file URL load fails";
    // This report is posted too, so the client hears it only after the caller has got its handle
    // back.
    return loader->OnClientComplete(engine::kNetErrorFailed);
  }
  // A refused post destroys the task and the loader with it, which tells the
  // client ERR_ABORTED.
  engine::ThreadPool::CreateSequencedTaskRunner({engine::MayBlock()})
      ->PostTask(
          FROM_HERE,
          engine::BindOnce(
              [](engine::OnceCallback<void(std::unique_ptr<VpakFileUrlLoader>)>
                     start,
                 std::unique_ptr<VpakFileUrlLoader> loader) {
                std::move(start).Run(std::move(loader));
              },
              std::move(start), std::move(loader)));
}

// Splits the request in two: the handle stays with the caller and receives the reports, while the
// loader works on the pool and reaches the handle only through the endpoint. The endpoint is made
// here because it captures the caller's sequence.
std::unique_ptr<engine::UrlLoader> VpakFileUrlLoader::CreateAndStart(
    engine::ResourceRequestRecord request,
    engine::UrlLoaderClient* client,
    std::optional<engine::ResponseHeaderBlock> extra_headers,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
    engine::FileAccessPolicy policy) {
  auto handle = std::make_unique<ArchiveLoaderHandle>(client);
  std::unique_ptr<VpakFileUrlLoader> loader(
      new VpakFileUrlLoader(std::make_unique<ClientEndpoint>(handle.get())));
  PostStart(
      std::move(loader),
      engine::BindOnce(&VpakFileUrlLoader::Start, std::move(request),
                       std::move(extra_headers), std::move(io_task_runner),
                       std::move(file_factory), std::move(policy)));
  return handle;
}

std::unique_ptr<engine::UrlLoader>
VpakFileUrlLoader::CreateAndStartForEntryForTesting(
    engine::ResourceRequestRecord request,
    engine::UrlLoaderClient* client,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    const ArchiveFileInfo& entry,
    engine::NativePath read_path) {
  auto handle = std::make_unique<ArchiveLoaderHandle>(client);
  std::unique_ptr<VpakFileUrlLoader> loader(
      new VpakFileUrlLoader(std::make_unique<ClientEndpoint>(handle.get())));
  PostStart(
      std::move(loader),
      engine::BindOnce(
          [](const engine::ResourceRequestRecord& request,
             engine::scoped_refptr<engine::SingleThreadTaskRunner> io,
             const ArchiveFileInfo& entry, const engine::NativePath& read_path,
             std::unique_ptr<VpakFileUrlLoader> loader) {
            std::optional<engine::NativePath> url_path =
                engine::FilePathFromFileUrl(request.url);
            // Goes straight to Serve() with the given entry: no archive lookup, no access policy
            // and no fallback. The data is read from |read_path| at the entry's offset, and the
            // URL's path serves only to find the type.
            const uint64_t start_offset = entry.offset;
            Serve(std::move(loader), request, engine::ResponseHeaderBlock(),
                  std::move(io), url_path.value_or(read_path), read_path, entry,
                  start_offset);
          },
          std::move(request), std::move(io_task_runner), entry,
          std::move(read_path)));
  return handle;
}

// Decides on the pool sequence who answers: the engine's file loader for paths outside archives,
// Serve() for an entry of an archive, or an error. The loader is owned by this call, so a return
// without passing it on destroys it.
void VpakFileUrlLoader::Start(
    engine::ResourceRequestRecord request,
    std::optional<engine::ResponseHeaderBlock> extra_headers,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
    const engine::FileAccessPolicy& policy,
    std::unique_ptr<VpakFileUrlLoader> loader) {
  // The caller already dropped its handle. The endpoint is reset first so that the destructor does
  // not post an abort nobody would receive.
  if (loader->client_->is_cancelled()) {
    loader->client_.reset();
    return;
  }
  std::optional<engine::NativePath> path =
      engine::FilePathFromFileUrl(request.url);
  if (!path)
    return loader->OnClientComplete(engine::kNetErrorFailed);

  engine::NativePath archive_path;
  engine::NativePath inner_path;
  const bool in_archive = GetArchivePathOf(*path, &archive_path, &inner_path,
                                           /*allow_archive_itself=*/false);
  // The policy sees the full URL path, archive part and inner part together. A null policy allows
  // every path, and a path outside archives is not asked about here.
  if (in_archive && policy && !policy.Run(*path))
    return loader->OnClientComplete(engine::kNetErrorAccessDenied);
  if (!in_archive) {
    // Not inside an archive (the archive file itself included): the engine's
    // file loader answers (with its own policy), and this loader is done
    // without a word.
    loader->client_->SendToFileLoader(std::move(file_factory),
                                      std::move(request));
    loader->client_.reset();
    return;
  }

  // An archive that cannot be had and an entry it does not hold look the same to the client: file
  // not found.
  std::shared_ptr<Archive> archive = GetOrCreateArchive(archive_path);
  ArchiveFileInfo entry;
  if (!archive || !archive->GetFileInfo(inner_path.value(), &entry))
    return loader->OnClientComplete(engine::kNetErrorFileNotFound);

  engine::NativePath read_path = archive->path();
  uint64_t start_offset = entry.offset;
  if (entry.unpacked) {
    // Whether the file is really there shows at the first read.
    archive->CopyFileOut(inner_path.value(), &read_path);
    // An unpacked entry is read from a file of its own, so its data starts at 0 instead of at the
    // entry's offset in the archive. Without integrity data Serve() builds no validator and
    // streams the file directly.
    start_offset = 0;
    entry.integrity.reset();
  }
  Serve(std::move(loader), request, std::move(extra_headers),
        std::move(io_task_runner), *path, read_path, entry, start_offset);
}

// Answers from |entry|, whose data starts at |start_offset| in |read_path|. The steps are a first
// read, the range, the bytes already at hand, the response head, and a stream for the remainder.
// Under integrity data the reads must follow file order within each block, because the validator
// hashes bytes as they pass; that fixes the order of most steps here.
void VpakFileUrlLoader::Serve(
    std::unique_ptr<VpakFileUrlLoader> loader,
    const engine::ResourceRequestRecord& request,
    std::optional<engine::ResponseHeaderBlock> extra_headers,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    const engine::NativePath& url_path,
    const engine::NativePath& read_path,
    const ArchiveFileInfo& entry,
    uint64_t start_offset) {
  engine::LoaderResponseHead head;
  head.timing.request_start = engine::TimeTicks::Now();
  head.timing.receive_headers_start = head.timing.request_start;
  head.timing.receive_headers_end = head.timing.request_start;

  const std::optional<IntegrityPayload>& integrity = entry.integrity;
  // Every block must hold the whole first read, or the checks below could
  // not follow the blocks; such entries are refused rather than served
  // unchecked.
  if (integrity && entry.size > 0 && integrity->block_size < kFirstReadBytes) {
    // A smaller block would also make the subtraction of kFirstReadBytes from the block size
    // further down wrap around. An empty entry has no first read, so its block size is not asked
    // about.
    LOG(ERROR) << "Archived file with a block size of " << integrity->block_size
               << " bytes cannot be served";
    return loader->OnClientComplete(engine::kNetErrorFailed);
  }

  std::optional<engine::ipc::DataPipe> pipe =
      engine::ipc::CreateDataPipe(kPipeCapacity);
  if (!pipe)
    return loader->OnClientComplete(engine::kNetErrorFailed);

  // Each request reads through descriptors of its own.
  // A file that cannot be opened fails the first read with its reason.
  engine::ScopedFd file = OpenForReading(read_path);
  // errno belongs to the open just above and must be read before any other call can change it.
  const DataSourceStatus open_status =
      file.is_valid() ? DataSourceStatus::kOk
                      : engine::ipc::DataSourceStatusFromErrno(errno);
  // The validator reads the rest of a block through a descriptor of its own.
  engine::ScopedFd validator_file;
  if (integrity && file.is_valid())
    validator_file = engine::ScopedFd(dup(file.get()));
  auto file_source_owner = std::make_unique<engine::ipc::FileDataSource>(
      std::move(file), open_status);
  // The raw pointers taken here stay usable because |source| ends up owning the objects, the
  // validator through the filtered source. They must not be used once |source| is reset or moved
  // to the IO thread.
  engine::ipc::FileDataSource* file_source = file_source_owner.get();
  std::unique_ptr<engine::ipc::DataSource> source;
  engine::ipc::FilteredDataSource* filtered = nullptr;
  VpakBlockValidator* validator = nullptr;
  if (integrity) {
    auto validator_owner = std::make_unique<VpakBlockValidator>(
        *integrity, std::move(validator_file));
    validator = validator_owner.get();
    auto filtered_owner = std::make_unique<engine::ipc::FilteredDataSource>(
        std::move(file_source_owner), std::move(validator_owner));
    filtered = filtered_owner.get();
    source = std::move(filtered_owner);
  } else {
    source = std::move(file_source_owner);
  }

  // The first read: sniffing material and the first body bytes.
  const uint64_t size = entry.size;
  // Starts at the entry's first byte whatever range was asked for, since the type may have to be
  // sniffed from there. An entry shorter than kFirstReadBytes is read whole.
  const uint64_t first_read = std::min<uint64_t>(size, kFirstReadBytes);
  std::string buffer(static_cast<size_t>(first_read), '\0');
  if (first_read > 0) {
    engine::ipc::DataSourceReadResult read = source->ReadAt(
        start_offset, std::span<char>(buffer.data(), buffer.size()));
    // Until the validator's range is set, an early return may drop it in the middle of a block:
    // FinishAll() then checks nothing, and only this request fails.
    if (read.status != DataSourceStatus::kOk)
      return loader->OnClientComplete(NetErrorForReadStatus(read.status));
    // The file ends before the entry does.
    if (read.bytes_read != first_read)
      return loader->OnClientComplete(engine::kNetErrorFailed);
  }

  uint64_t first = 0;
  uint64_t total = size;
  if (std::optional<std::string> range_header =
          request.headers.GetHeader("Range")) {
    // Exactly one satisfiable range is served. Several ranges, a malformed header or bounds
    // outside the entry all fail the request in the same way.
    std::vector<engine::HttpByteRange> ranges;
    if (!engine::ParseRangeHeader(*range_header, &ranges) ||
        ranges.size() != 1 ||
        !ranges[0].ComputeBounds(static_cast<int64_t>(size))) {
      return loader->OnClientComplete(
          engine::kNetErrorRequestedRangeNotSatisfiable);
    }
    // Both positions are inclusive: bytes 10 to 19 give first 10 and total 10.
    first = static_cast<uint64_t>(ranges[0].first_byte_position);
    total = static_cast<uint64_t>(ranges[0].last_byte_position) - first + 1;
  }
  // Recorded before |total| is reduced by the bytes sent early; the completion reports the full
  // length of the body.
  loader->total_body_length_ = static_cast<int64_t>(total);
  head.content_length = static_cast<int64_t>(total);

  // Where the stream starts, and what the validator saw before it.
  uint64_t position = first;
  uint64_t bytes_seen_before_stream = first_read;
  bool holds_first_bytes = false;
  if (first_read > first) {
    // The part of the first read that belongs to the body. If 100 bytes were read, a range of 40
    // to 49 takes 10 of them, and a range of 40 to 199 takes 60 and leaves 100 for the stream.
    const uint64_t in_range = std::min(first_read - first, total);
    if (filtered) {
      // Under integrity data they wait in the stream until their block is
      // checked.
      filtered->PrependSeenBytes(buffer.substr(static_cast<size_t>(first),
                                               static_cast<size_t>(in_range)),
                                 first + in_range);
      holds_first_bytes = true;
      // The validator has seen the whole first read; the stream (if any
      // bytes remain) goes on behind it.
      position = first_read;
      // Can reach 0 here while the body is still unsent: the prepended bytes wait in the source,
      // which is why |holds_first_bytes| is kept apart from |total|.
      total -= in_range;
    } else {
      size_t written = 0;
      // No integrity data, so the bytes need not wait for a check. They sit in the pipe until the
      // client gets its consumer with the response.
      engine::ipc::DataPipeResult result = pipe->producer.Write(
          std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(buffer.data()) + first,
              static_cast<size_t>(in_range)),
          &written);
      if (result != engine::ipc::DataPipeResult::kOk)
        return loader->OnFileWritten(false);
      // A pipe that took fewer bytes gets the rest through the stream.
      position = first + written;
      // If the pipe took 50 of 60 bytes from position 40, the stream goes on at 90 and reads the
      // other 10 again from the file.
      total -= written;
    }
  } else if (validator && first >= integrity->block_size) {
    // The first block is checked whole even when the range lies beyond it.
    std::string rest(integrity->block_size - kFirstReadBytes, '\0');
    // Empty when a block is exactly as long as the first read; that read has then already
    // completed the block.
    if (!rest.empty()) {
      engine::ipc::DataSourceReadResult read =
          source->ReadAt(start_offset + kFirstReadBytes,
                         std::span<char>(rest.data(), rest.size()));
      if (read.status != DataSourceStatus::kOk)
        return loader->OnClientComplete(NetErrorForReadStatus(read.status));
      if (read.bytes_read != rest.size())
        return loader->OnClientComplete(engine::kNetErrorFailed);
    }
    // The validator has now seen the first block and nothing else. A range that starts behind the
    // first read but still inside block 0 does not come here; the gap read below covers it.
    bytes_seen_before_stream = integrity->block_size;
  }

  // The type: the path's extension (archive part included), else the first
  // bytes of the entry.
  std::string extension = url_path.Extension();
  // The extension's first character, the dot, is skipped for the lookup. An empty extension or a
  // lone dot leaves the type unset, as does an extension the lookup does not know, and the sniffer
  // decides.
  std::optional<std::string> mime_type;
  if (extension.size() > 1)
    mime_type = engine::GetMimeTypeFromExtension(extension.substr(1));
  if (mime_type) {
    head.mime_type = *mime_type;
  } else {
    head.mime_type = engine::SniffMimeType(buffer, request.url, "");
    head.did_mime_sniff = true;
  }
  head.status_code = 200;
  head.status_text = "OK";
  // Null and empty differ: a null block leaves the headers alone, while an empty one, as the
  // factory passes, still gets a Content-Type.
  if (extra_headers) {
    head.headers = *extra_headers;
    head.headers.AddHeader("Content-Type", head.mime_type);
  }
  // Sent before the remaining reads, so a failure from here on reaches the client as an error
  // completion after a response it already has.
  loader->client_->SendResponse(std::move(head), std::move(pipe->consumer));

  if (total > 0 && validator) {
    // Hash the start of the block the stream begins in.
    const uint64_t block_size = integrity->block_size;
    // With blocks of 65536 bytes and a position of 200000, |blocks| is 3, the gap starts at 196608
    // and 3392 bytes are hashed ahead of the stream. In block 0 the gap starts behind the first
    // read, which was hashed already.
    const uint64_t blocks = position / block_size;
    const uint64_t gap_start =
        blocks > 0 ? blocks * block_size : uint64_t{kFirstReadBytes};
    // Must come before the gap is read: those bytes pass through the validator at once and count
    // toward the block set here. Blocks between the first one and this one are skipped unread.
    validator->SetCurrentBlock(static_cast<int32_t>(blocks));
    if (position > gap_start) {
      std::string gap(static_cast<size_t>(position - gap_start), '\0');
      engine::ipc::DataSourceReadResult read = source->ReadAt(
          start_offset + gap_start, std::span<char>(gap.data(), gap.size()));
      if (read.status != DataSourceStatus::kOk)
        return loader->OnClientComplete(NetErrorForReadStatus(read.status));
      if (read.bytes_read != gap.size())
        return loader->OnClientComplete(engine::kNetErrorFailed);
      // The validator subtracts this count from all it has seen to learn how much was streamed, so
      // every byte read ahead of the stream has to be in it.
      bytes_seen_before_stream += gap.size();
    }
  }
  // File positions, not entry positions, with the end exclusive. The stream is limited to what is
  // left of the body.
  file_source->SetRange(start_offset + position,
                        start_offset + position + total);
  if (validator) {
    // The end given here is the entry's, not the range's. The last block touched may reach beyond
    // the range, and its hash covers those bytes too, so the validator reads them from the file at
    // the end.
    validator->SetRange(start_offset + position, bytes_seen_before_stream,
                        start_offset + size);
  }
  if (total == 0 && !holds_first_bytes) {
    // Nothing left to send; the source's end runs the last check.
    source.reset();
    // Reached by an empty body, or by one the pipe took whole without integrity data. The source
    // is dropped before the report, so a failed last check ends the process before success is
    // posted.
    return loader->OnFileWritten(true);
  }

  // From here the writer on the IO thread owns the source, and its report
  // comes back here with the loader.
  engine::scoped_refptr<engine::SequencedTaskRunner> sequence =
      engine::SequencedTaskRunner::GetCurrentDefault();
  // Taken before the loader moves into |done|; afterwards |loader| is null here.
  std::shared_ptr<const std::atomic<bool>> cancelled =
      loader->client_->cancelled();
  // Owns the loader while the writer runs. If the callback is destroyed without running, the
  // loader goes with it and its destructor reports the abort.
  auto done = engine::BindOnce(
      [](engine::scoped_refptr<engine::SequencedTaskRunner> sequence,
         std::unique_ptr<VpakFileUrlLoader> loader, DataSourceStatus status) {
        // Hops back to the pool sequence before touching the loader, which is then also deleted
        // there. A status other than kOk becomes a general failure for the client.
        sequence->PostTask(
            FROM_HERE, engine::BindOnce(
                           [](std::unique_ptr<VpakFileUrlLoader> loader,
                              bool success) { loader->OnFileWritten(success); },
                           std::move(loader), status == DataSourceStatus::kOk));
      },
      sequence, std::move(loader));
  // The source, the pipe's producer and the callback all move into this task, and nothing in
  // Serve() may use them, or the raw pointers into the source, after it.
  io_task_runner->PostTask(
      FROM_HERE, engine::BindOnce(
                     [](std::unique_ptr<engine::ipc::DataSource> source,
                        engine::ipc::DataPipeProducer producer,
                        std::shared_ptr<const std::atomic<bool>> cancelled,
                        engine::ipc::DataPipeSourceWriter::DoneCallback done) {
                       engine::ipc::DataPipeSourceWriter::Start(
                           std::move(source), std::move(producer),
                           std::move(cancelled), std::move(done));
                     },
                     std::move(source), std::move(pipe->producer),
                     std::move(cancelled), std::move(done)));
}

VpakFileUrlLoaderFactory::VpakFileUrlLoaderFactory(
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
    engine::FileAccessPolicy policy)
    : io_task_runner_(std::move(io_task_runner)),
      file_factory_(std::move(file_factory)),
      policy_(std::move(policy)) {}

VpakFileUrlLoaderFactory::~VpakFileUrlLoaderFactory() = default;

engine::scoped_refptr<engine::UrlLoaderFactory>
VpakFileUrlLoaderFactory::Create(
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
    engine::FileAccessPolicy policy) {
  return engine::MakeRefCounted<VpakFileUrlLoaderFactory>(
      std::move(io_task_runner), std::move(file_factory), std::move(policy));
}

std::unique_ptr<engine::UrlLoader>
VpakFileUrlLoaderFactory::CreateLoaderAndStart(
    int32_t request_id,
    uint32_t options,
    engine::ResourceRequestRecord request,
    engine::UrlLoaderClient* client) {
  // Passes an empty header block rather than none, so that Serve() adds a Content-Type header. The
  // request id and the options are not used, and each loader gets its own copies of the runner,
  // file factory and policy references.
  return VpakFileUrlLoader::CreateAndStart(
      std::move(request), client, engine::ResponseHeaderBlock(),
      io_task_runner_, file_factory_, policy_);
}

engine::scoped_refptr<engine::UrlLoaderFactory>
VpakFileUrlLoaderFactory::Clone() {
  // The clone is a separate factory over the same IO runner, file factory and policy.
  return Create(io_task_runner_, file_factory_, policy_);
}

// Puts one factory under "file", replacing an entry already there. Archive paths are only
// understood when the fuse is set.
void RegisterFileSchemeLoaderFactory(
    SchemeLoaderFactoryMap* factories,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
    engine::FileAccessPolicy policy) {
  // With the fuse off the engine's file factory is registered itself: the given policy and IO
  // runner go unused, and a path into an archive is treated like any other file path.
  if (!IsBuildFuseSet(BuildFuse::kRuntimeFileScheme)) {
    (*factories)["file"] = std::move(file_factory);
    return;
  }
  (*factories)["file"] = VpakFileUrlLoaderFactory::Create(
      std::move(io_task_runner), std::move(file_factory), std::move(policy));
}

}  // namespace vornelle
