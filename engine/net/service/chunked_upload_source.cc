// Reading a streamed request body off its getter's pipe.
#include "engine/net/service/chunked_upload_source.h"

#include <span>
#include <utility>

#include "engine/base/bind.h"
#include "engine/net/net_errors.h"

namespace engine {

namespace {

// What the getter's pipe holds before it must wait for the transfer.
constexpr size_t kUploadPipeCapacity = 256 * 1024;

}  // namespace

ChunkedUploadSource::ChunkedUploadSource(
    ipc::PendingRemote<ChunkedDataPipeGetter> getter,
    RepeatingClosure on_ready)
    : on_ready_(std::move(on_ready)) {
  // An invalid getter leaves the remote unbound; Start() then reports the failure, as a
  // constructor cannot.
  if (getter.is_valid())
    getter_.Bind(std::move(getter));
}

ChunkedUploadSource::~ChunkedUploadSource() = default;

int ChunkedUploadSource::Start() {
  if (!getter_.is_bound())
    return kNetErrorFailed;
  // The consumer end stays here and the producer end goes to the getter below, so the pipe closes
  // for reading once the getter lets go of its end.
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe(kUploadPipeCapacity);
  if (!pipe)
    return kNetErrorInsufficientResources;
  consumer_ = std::move(pipe->consumer);
  getter_.Call<ChunkedDataPipeGetSize>(
      ChunkedDataPipeGetSizeParams(),
      BindOnce(&ChunkedUploadSource::OnSize, weak_factory_.GetWeakPtr()));
  ChunkedDataPipeStartReadingParams params;
  params.producer = std::move(pipe->producer);
  getter_.Send<ChunkedDataPipeStartReading>(std::move(params));
  return kNetOk;
}

ChunkedUploadSource::Result ChunkedUploadSource::Read(char* data,
                                                      size_t capacity,
                                                      size_t* read,
                                                      int* error) {
  *read = 0;
  // Once the pipe has closed, later calls skip it and only look at the size.
  if (!pipe_closed_) {
    ipc::DataPipeResult result = consumer_.Read(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(data), capacity), read);
    if (result == ipc::DataPipeResult::kOk) {
      bytes_read_ += *read;
      return Result::kData;
    }
    if (result == ipc::DataPipeResult::kShouldWait) {
      // The first wait sets up the watch; later ones arm the existing watch again.
      if (!watching_) {
        watching_ = watcher_.Watch(
            consumer_, BindRepeating(&ChunkedUploadSource::OnPipeReady,
                                     weak_factory_.GetWeakPtr()));
        if (!watching_) {
          *error = kNetErrorFailed;
          return Result::kFailed;
        }
      } else {
        watcher_.Arm();
      }
      return Result::kWait;
    }
    // Any result but data or wait ends the pipe, errors included. Whether the body was whole is
    // decided by the size below.
    pipe_closed_ = true;
    watcher_.Cancel();
    consumer_.Close();
  }
  // The pipe is done; the size says whether the body is whole.
  if (!size_)
    return Result::kWait;
  // Net errors are negative, so a positive status is turned into ERR_FAILED instead of being
  // passed on as an error code.
  if (size_->status != kNetOk) {
    *error = size_->status < 0 ? size_->status : kNetErrorFailed;
    return Result::kFailed;
  }
  // Catches a getter that stopped early: a size of 10 with 7 bytes read fails.
  if (size_->size != bytes_read_) {
    *error = kNetErrorFailed;
    return Result::kFailed;
  }
  return Result::kEnd;
}

void ChunkedUploadSource::OnSize(
    ipc::CallResult<ChunkedDataPipeSizeReply> result) {
  // A failed call is stored as a failed answer, so Read() does not wait for a size that will never
  // come.
  size_ = result.ok() ? result.reply
                      : ChunkedDataPipeSizeReply{.status = kNetErrorFailed};
  // Needed when the pipe closed before the size arrived: Read() then answered kWait with no pipe
  // left to wake the transfer.
  on_ready_.Run();
}

void ChunkedUploadSource::OnPipeReady() {
  on_ready_.Run();
}

}  // namespace engine
