// DataPipeSourceWriter: streams a DataSource into the producer end of a data
// pipe as fast as the consumer takes it, then reports one status.
//
//   DataPipeSourceWriter::Start(std::move(source), std::move(producer),
//                               cancelled, BindOnce(&Loader::OnWritten, ...));
//
// Threading: Start on a thread with an IO pump (the producer is watched
// there); the source is read and the callback runs on that thread. The writer
// owns itself and the source, and destroys both (closing the producer) right
// after the callback.
#ifndef ENGINE_IPC_DATA_PIPE_SOURCE_WRITER_H_
#define ENGINE_IPC_DATA_PIPE_SOURCE_WRITER_H_

#include <atomic>
#include <memory>

#include "engine/base/callback.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/data_source.h"

namespace engine::ipc {

class DataPipeSourceWriter {
 public:
  // kOk once the whole stream is in the pipe; the source's failure status;
  // kAborted when the consumer went away or |cancelled| (optional, read
  // between writes) became true.
  using DoneCallback = OnceCallback<void(DataSourceStatus status)>;

  static void Start(std::unique_ptr<DataSource> source,
                    DataPipeProducer producer,
                    std::shared_ptr<const std::atomic<bool>> cancelled,
                    DoneCallback done);
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_DATA_PIPE_SOURCE_WRITER_H_
