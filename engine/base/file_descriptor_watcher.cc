// FileDescriptorWatcher on the IO thread's epoll pump.
#include "engine/base/file_descriptor_watcher.h"

#include "engine/base/check.h"
#include "engine/base/thread_controller.h"

namespace engine {

FileDescriptorWatcher::Controller::Controller(int fd,
                                              MessagePump::WatchMode mode,
                                              RepeatingClosure callback)
    : fd_(fd), mode_(mode), callback_(std::move(callback)) {}

FileDescriptorWatcher::Controller::~Controller() {
  if (MessagePump* pump = pump_.get())
    pump->StopWatchingFileDescriptor(fd_, mode_);
}

bool FileDescriptorWatcher::Controller::Start() {
  internal::ThreadController* controller =
      internal::ThreadController::GetCurrent();
  CHECK(controller && controller->pump()->type() == MessagePumpType::kIO)
      << "FileDescriptorWatcher needs an IO thread (MessagePumpType::kIO)";
  if (!controller->pump()->WatchFileDescriptor(fd_, mode_, this))
    return false;
  pump_ = controller->pump()->GetWeakPtr();
  return true;
}

void FileDescriptorWatcher::Controller::OnFileDescriptorReady() {
  // Run() holds its own reference to the callback, so the callback may delete
  // this.
  callback_.Run();
}

void FileDescriptorWatcher::Controller::OnPumpDestroyed() {
  pump_.reset();
  // Moved out first: running it may delete this.
  OnceClosure on_pump_destroyed = std::move(on_pump_destroyed_);
  if (on_pump_destroyed)
    std::move(on_pump_destroyed).Run();
}

std::unique_ptr<FileDescriptorWatcher::Controller>
FileDescriptorWatcher::WatchReadable(int fd,
                                     RepeatingClosure callback,
                                     OnceClosure on_pump_destroyed) {
  return Watch(fd, MessagePump::WatchMode::kReadable, std::move(callback),
               std::move(on_pump_destroyed));
}

std::unique_ptr<FileDescriptorWatcher::Controller>
FileDescriptorWatcher::WatchWritable(int fd, RepeatingClosure callback) {
  return Watch(fd, MessagePump::WatchMode::kWritable, std::move(callback),
               OnceClosure());
}

bool FileDescriptorWatcher::IsAvailableOnCurrentThread() {
  internal::ThreadController* controller =
      internal::ThreadController::GetCurrent();
  return controller && controller->pump()->type() == MessagePumpType::kIO;
}

std::unique_ptr<FileDescriptorWatcher::Controller> FileDescriptorWatcher::Watch(
    int fd,
    MessagePump::WatchMode mode,
    RepeatingClosure callback,
    OnceClosure on_pump_destroyed) {
  CHECK(callback) << "watching a descriptor needs a callback";
  std::unique_ptr<Controller> controller(
      new Controller(fd, mode, std::move(callback)));
  controller->on_pump_destroyed_ = std::move(on_pump_destroyed);
  if (!controller->Start())
    return nullptr;
  return controller;
}

}  // namespace engine
