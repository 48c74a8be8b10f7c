// FileDescriptorWatcher on the IO thread's epoll pump.
#include "engine/base/file_descriptor_watcher.h"

#include "engine/base/check.h"
#include "engine/base/thread_controller.h"

namespace engine {

// Turns the descriptor readiness that a message pump reports into a callback. The Watch functions
// build a Controller around either a plain closure or a reader that returns a bool, store the
// teardown closure and register with the current thread's pump, giving null if it refuses. The
// pump then calls into the Controller until destruction unregisters it or the pump goes away
// first.
FileDescriptorWatcher::Controller::Controller(int fd,
                                              MessagePump::WatchMode mode,
                                              RepeatingClosure callback)
    : fd_(fd), mode_(mode), callback_(std::move(callback)) {
  CHECK(callback_) << "watching a descriptor needs a callback";
}

FileDescriptorWatcher::Controller::Controller(
    int fd,
    MessagePump::WatchMode mode,
    RepeatingCallback<bool()> read_now)
    : fd_(fd), mode_(mode), read_now_(std::move(read_now)) {
  CHECK(read_now_) << "watching a descriptor needs a callback";
}

FileDescriptorWatcher::Controller::~Controller() {
  // The weak pointer is empty when Start() failed or the pump has already gone, and then there is
  // nothing to unregister.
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
  // Set only once registration has succeeded. Stopping a watch names just the descriptor and mode,
  // so a refused Controller that had pump_ set could end a watch held by another Controller.
  pump_ = controller->pump()->GetWeakPtr();
  return true;
}

void FileDescriptorWatcher::Controller::OnFileDescriptorReady() {
  // Run() holds its own reference to the callback, so the callback may delete
  // this.
  if (read_now_)
    read_now_.Run();
  else
    callback_.Run();
}

bool FileDescriptorWatcher::Controller::ReadNow() {
  // A Controller with a plain closure answers false without running it, since that closure cannot
  // say whether anything came.
  return read_now_ && read_now_.Run();
}

void FileDescriptorWatcher::Controller::OnPumpDestroyed() {
  // Cleared before the closure runs, so a Controller deleted from inside it does not call back
  // into the pump being torn down.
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
  // The constructors are private and open to this class as a friend, which std::make_unique is
  // not, hence the plain new.
  return Watch(std::unique_ptr<Controller>(new Controller(
                   fd, MessagePump::WatchMode::kReadable, std::move(callback))),
               std::move(on_pump_destroyed));
}

std::unique_ptr<FileDescriptorWatcher::Controller>
FileDescriptorWatcher::WatchReadableAndPollable(
    int fd,
    RepeatingCallback<bool()> read_now,
    OnceClosure on_pump_destroyed) {
  return Watch(std::unique_ptr<Controller>(new Controller(
                   fd, MessagePump::WatchMode::kReadable, std::move(read_now))),
               std::move(on_pump_destroyed));
}

std::unique_ptr<FileDescriptorWatcher::Controller>
FileDescriptorWatcher::WatchWritable(int fd, RepeatingClosure callback) {
  return Watch(std::unique_ptr<Controller>(new Controller(
                   fd, MessagePump::WatchMode::kWritable, std::move(callback))),
               OnceClosure());
}

bool FileDescriptorWatcher::IsAvailableOnCurrentThread() {
  internal::ThreadController* controller =
      internal::ThreadController::GetCurrent();
  return controller && controller->pump()->type() == MessagePumpType::kIO;
}

std::unique_ptr<FileDescriptorWatcher::Controller> FileDescriptorWatcher::Watch(
    std::unique_ptr<Controller> controller,
    OnceClosure on_pump_destroyed) {
  // Stored before Start(), so it is in place by the time the pump knows the Controller. If Start()
  // fails, the closure is destroyed with the Controller and not run.
  controller->on_pump_destroyed_ = std::move(on_pump_destroyed);
  if (!controller->Start())
    return nullptr;
  return controller;
}

}  // namespace engine
