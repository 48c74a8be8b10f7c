// One-shot readiness watching of data pipe ends.
#include "engine/ipc/data_pipe_watcher.h"

#include "engine/base/bind.h"
#include "engine/base/sequenced_task_runner.h"

namespace engine::ipc {

// Turns readiness of one pipe end into a single callback per arming. Watch() stores the end and
// arms it. Arm() posts a task for a consumer that holds its bytes, and otherwise starts a
// descriptor watch. OnPostedReady() or OnReady() clears that state before running the callback, so
// the callback itself may call Arm().
DataPipeWatcher::DataPipeWatcher() = default;
DataPipeWatcher::~DataPipeWatcher() = default;

bool DataPipeWatcher::Watch(const DataPipeConsumer& consumer,
                            RepeatingClosure callback) {
  fd_ = consumer.fd();
  readable_ = true;
  always_ready_ = consumer.holds_bytes();
  callback_ = std::move(callback);
  Arm();
  return controller_ != nullptr || posted_;
}

bool DataPipeWatcher::Watch(const DataPipeProducer& producer,
                            RepeatingClosure callback) {
  fd_ = producer.fd();
  readable_ = false;
  always_ready_ = false;
  callback_ = std::move(callback);
  Arm();
  return controller_ != nullptr;
}

void DataPipeWatcher::Arm() {
  if (always_ready_) {
    if (posted_)
      return;
    posted_ = true;
    SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&DataPipeWatcher::OnPostedReady,
                            weak_factory_.GetWeakPtr()));
    return;
  }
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
  always_ready_ = false;
  // Cancelled tasks never reach OnPostedReady(), so a flag left true would make a later Arm()
  // return without posting.
  posted_ = false;
  weak_factory_.InvalidateWeakPtrs();
}

void DataPipeWatcher::OnReady() {
  controller_.reset();
  // Running a copy keeps the closure alive if it destroys this watcher or replaces callback_.
  RepeatingClosure callback = callback_;
  callback.Run();
}

void DataPipeWatcher::OnPostedReady() {
  posted_ = false;
  RepeatingClosure callback = callback_;
  callback.Run();
}

}  // namespace engine::ipc
