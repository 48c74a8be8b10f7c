// ChunkedUploadSource: a request body's stream element as a transfer reads
// it. It asks the stream's getter for the total size, has it write the body
// into a data pipe of its own, and hands the bytes out as they come; the end
// counts only when the pipe has closed and the getter's size matches what
// was read.
//
// Threading: the Network thread (an IO pump: the pipe is watched there).
// Owned by its transfer; destroying it closes the pipe and the getter.
#ifndef ENGINE_NET_SERVICE_CHUNKED_UPLOAD_SOURCE_H_
#define ENGINE_NET_SERVICE_CHUNKED_UPLOAD_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/remote.h"
#include "engine/net/chunked_data_pipe_getter.h"

namespace engine {

class ChunkedUploadSource {
 public:
  // |on_ready| runs (on this thread) whenever a Read() that answered kWait
  // may answer something else now.
  ChunkedUploadSource(ipc::PendingRemote<ChunkedDataPipeGetter> getter,
                      RepeatingClosure on_ready);
  ChunkedUploadSource(const ChunkedUploadSource&) = delete;
  ChunkedUploadSource& operator=(const ChunkedUploadSource&) = delete;
  ~ChunkedUploadSource();

  // Asks for the size and starts the getter writing. A net error when the
  // getter is unusable or no pipe can be made.
  int Start();

  enum class Result { kData, kWait, kEnd, kFailed };
  // Up to |capacity| bytes into |data|. kFailed sets |error| to the net
  // error: the getter's own status, ERR_FAILED when the getter went away or
  // the size it gave differs from the bytes it wrote.
  Result Read(char* data, size_t capacity, size_t* read, int* error);

 private:
  void OnSize(ipc::CallResult<ChunkedDataPipeSizeReply> result);
  void OnPipeReady();

  ipc::Remote<ChunkedDataPipeGetter> getter_;
  RepeatingClosure on_ready_;
  ipc::DataPipeConsumer consumer_;
  ipc::DataPipeWatcher watcher_;
  bool watching_ = false;
  bool pipe_closed_ = false;
  uint64_t bytes_read_ = 0;
  // The getter's answer; kNetErrorFailed when it went away unanswered.
  std::optional<ChunkedDataPipeSizeReply> size_;
  WeakPtrFactory<ChunkedUploadSource> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_CHUNKED_UPLOAD_SOURCE_H_
