// IO-thread side of ChildExitWatcher.
#include "engine/process/child_exit_watcher.h"

#include <fcntl.h>

#include <atomic>

#include "engine/base/bind.h"
#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/location.h"

namespace engine {

// Lives on the IO thread while it watches; shared with the owner only to
// cancel.
class ChildExitWatcher::IoPart : public RefCountedThreadSafe<IoPart> {
 public:
  IoPart(ScopedFd pidfd,
         OnceClosure on_exit,
         scoped_refptr<SingleThreadTaskRunner> owner)
      : pidfd_(std::move(pidfd)),
        on_exit_(std::move(on_exit)),
        owner_(std::move(owner)) {}

  void StartOnIoThread() {
    // Covers an owner that is destroyed before this task runs: the flag is already set, so no
    // watch begins.
    if (cancelled_.load())
      return;
    controller_ = FileDescriptorWatcher::WatchReadable(
        pidfd_.get(),
        BindRepeating(&IoPart::OnExited, scoped_refptr<IoPart>(this)));
  }

  void StopOnIoThread() { controller_.reset(); }

  void Cancel() { cancelled_.store(true); }

 private:
  friend class RefCountedThreadSafe<IoPart>;
  ~IoPart() = default;

  void OnExited() {
    // Resetting controller_ can release the reference bound into the watch callback, so this one
    // keeps the object alive until the method returns.
    scoped_refptr<IoPart> self(this);
    // A pidfd stays readable once the process has ended, so the watch must end here or it would
    // keep firing.
    controller_.reset();
    if (!on_exit_ || cancelled_.load())
      return;
    owner_->PostTask(FROM_HERE,
                     BindOnce(
                         [](scoped_refptr<IoPart> part, OnceClosure on_exit) {
                           // Checked again on the owner's thread, where the destructor also runs,
                           // so a watcher destroyed while this task was queued drops the callback.
                           if (!part->cancelled_.load())
                             std::move(on_exit).Run();
                         },
                         self, std::move(on_exit_)));
  }

  ScopedFd pidfd_;
  OnceClosure on_exit_;
  scoped_refptr<SingleThreadTaskRunner> owner_;
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<FileDescriptorWatcher::Controller>
      controller_;  // IO thread only
};

ChildExitWatcher::ChildExitWatcher(
    const ChildProcess& process,
    scoped_refptr<SingleThreadTaskRunner> io_task_runner)
    : io_task_runner_(std::move(io_task_runner)) {
  // The duplicate has its own lifetime, so the ChildProcess may close its descriptor without
  // ending the watch. A failed fcntl gives -1, and Start() then returns false.
  if (process.is_valid())
    pidfd_.reset(fcntl(process.pidfd(), F_DUPFD_CLOEXEC, 0));
}

ChildExitWatcher::~ChildExitWatcher() {
  if (!io_part_)
    return;
  // Set before posting, so a queued exit callback is dropped without waiting for the IO thread,
  // where controller_ must be reset.
  io_part_->Cancel();
  io_task_runner_->PostTask(FROM_HERE,
                            BindOnce(&IoPart::StopOnIoThread, io_part_));
}

bool ChildExitWatcher::Start(OnceClosure on_exit) {
  // One start per watcher: io_part_ stays set even if the post below fails, so a second call
  // returns false.
  if (!pidfd_.is_valid() || io_part_)
    return false;
  io_part_ =
      MakeRefCounted<IoPart>(std::move(pidfd_), std::move(on_exit),
                             SingleThreadTaskRunner::GetCurrentDefault());
  return io_task_runner_->PostTask(
      FROM_HERE, BindOnce(&IoPart::StartOnIoThread, io_part_));
}

}  // namespace engine
