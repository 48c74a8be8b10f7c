// DataPipeWatcher: tells when a data pipe end is worth trying again: a consumer
// has bytes or its producer is gone; a producer has room or its consumer is
// gone. One-shot: after the callback it stays quiet until Arm() (so a reader
// that stops reading is not woken again and again). A consumer holding its
// bytes in memory is always ready: each arming posts the callback.
//
// Threading: used on one thread, which must have an IO message pump; the
// callback runs there.
#ifndef ENGINE_IPC_DATA_PIPE_WATCHER_H_
#define ENGINE_IPC_DATA_PIPE_WATCHER_H_

#include <memory>

#include "engine/base/callback.h"
#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/data_pipe.h"

namespace engine::ipc {

class DataPipeWatcher {
 public:
  DataPipeWatcher();
  DataPipeWatcher(const DataPipeWatcher&) = delete;
  DataPipeWatcher& operator=(const DataPipeWatcher&) = delete;
  ~DataPipeWatcher();

  // Starts watching (armed). The end must outlive the watch. False when it
  // cannot be watched.
  bool Watch(const DataPipeConsumer& consumer, RepeatingClosure callback);
  bool Watch(const DataPipeProducer& producer, RepeatingClosure callback);
  // Watches again after the callback ran.
  void Arm();
  void Cancel();

 private:
  void OnReady();
  void OnPostedReady();

  int fd_ = -1;
  bool readable_ = true;
  // Watching a consumer that holds its bytes; `posted_` while a callback is
  // on its way.
  bool always_ready_ = false;
  bool posted_ = false;
  RepeatingClosure callback_;
  std::unique_ptr<FileDescriptorWatcher::Controller> controller_;
  WeakPtrFactory<DataPipeWatcher> weak_factory_{this};
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_DATA_PIPE_WATCHER_H_
