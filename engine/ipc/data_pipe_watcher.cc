// One-shot readiness watching of data pipe ends.
#include "engine/ipc/data_pipe_watcher.h"

#include "engine/base/bind.h"

namespace engine::ipc {

DataPipeWatcher::DataPipeWatcher() = default;
DataPipeWatcher::~DataPipeWatcher() = default;

bool DataPipeWatcher::Watch(const DataPipeConsumer& consumer,
                            RepeatingClosure callback) {
  fd_ = consumer.fd();
  readable_ = true;
  callback_ = std::move(callback);
  Arm();
  return controller_ != nullptr;
}

bool DataPipeWatcher::Watch(const DataPipeProducer& producer,
                            RepeatingClosure callback) {
  fd_ = producer.fd();
  readable_ = false;
  callback_ = std::move(callback);
  Arm();
  return controller_ != nullptr;
}

void DataPipeWatcher::Arm() {
  if (controller_ || fd_ < 0)
    return;
  RepeatingClosure ready =
      BindRepeating(&DataPipeWatcher::OnReady, weak_factory_.GetWeakPtr());
  controller_ = readable_ ? FileDescriptorWatcher::WatchReadable(fd_, ready)
                          : FileDescriptorWatcher::WatchWritable(fd_, ready);
}

void DataPipeWatcher::Cancel() {
  controller_.reset();
  fd_ = -1;
}

void DataPipeWatcher::OnReady() {
  controller_.reset();
  RepeatingClosure callback = callback_;
  callback.Run();
}

}  // namespace engine::ipc
