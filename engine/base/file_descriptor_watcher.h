// FileDescriptorWatcher: runs a callback whenever a descriptor is readable (or
// writable), on an IO thread (an executor of MessagePumpType::kIO).
//
//   controller_ = FileDescriptorWatcher::WatchReadable(
//       socket_fd, BindRepeating(&Channel::OnReadable, Unretained(this)));
//
// The callback runs on the watching thread, again and again while the
// descriptor stays ready (level-triggered), until the Controller is destroyed;
// destroying it from inside the callback is fine. A hang-up or error counts as
// ready for both modes, so the reader sees EOF. Use non-blocking descriptors:
// readiness can be stale by the time the callback runs.
//
// Threading: call Watch* on an IO thread (a programming error elsewhere:
// CHECK); create and destroy the Controller there. The watch ends by itself if
// the thread's executor goes first; `on_pump_destroyed`, when given, then runs
// on the watching thread while the executor is torn down (it may destroy the
// Controller; the thread can no longer take tasks by then).
#ifndef ENGINE_BASE_FILE_DESCRIPTOR_WATCHER_H_
#define ENGINE_BASE_FILE_DESCRIPTOR_WATCHER_H_

#include <memory>

#include "engine/base/callback.h"
#include "engine/base/message_pump.h"
#include "engine/base/weak_ptr.h"

namespace engine {

class FileDescriptorWatcher {
 public:
  FileDescriptorWatcher() = delete;

  // Ends the watch when destroyed.
  class Controller : public MessagePump::FdWatcher {
   public:
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    ~Controller() override;

   private:
    friend class FileDescriptorWatcher;
    Controller(int fd, MessagePump::WatchMode mode, RepeatingClosure callback);
    Controller(int fd,
               MessagePump::WatchMode mode,
               RepeatingCallback<bool()> read_now);
    bool Start();
    void OnFileDescriptorReady() override;
    bool ReadNow() override;
    void OnPumpDestroyed() override;

    const int fd_;
    const MessagePump::WatchMode mode_;
    // One of the two is set.
    RepeatingClosure callback_;
    RepeatingCallback<bool()> read_now_;
    OnceClosure on_pump_destroyed_;
    WeakPtr<MessagePump> pump_;
  };

  // Null (with a logged reason) when `fd` cannot be watched: negative, closed,
  // or a kind epoll refuses (a regular file). A descriptor has at most one
  // readable and one writable watch.
  static std::unique_ptr<Controller> WatchReadable(
      int fd,
      RepeatingClosure callback,
      OnceClosure on_pump_destroyed = OnceClosure());
  // The same with a callback that reads and says whether anything came
  // (bytes, an end or an error): a pump told to expect an answer on `fd`
  // (MessagePump::ExpectEventSoon) then runs it directly while it spins.
  static std::unique_ptr<Controller> WatchReadableAndPollable(
      int fd,
      RepeatingCallback<bool()> read_now,
      OnceClosure on_pump_destroyed = OnceClosure());
  static std::unique_ptr<Controller> WatchWritable(int fd,
                                                   RepeatingClosure callback);
  // Whether the current thread can watch descriptors (runs an IO pump).
  static bool IsAvailableOnCurrentThread();

 private:
  static std::unique_ptr<Controller> Watch(
      std::unique_ptr<Controller> controller,
      OnceClosure on_pump_destroyed);
};

}  // namespace engine

#endif  // ENGINE_BASE_FILE_DESCRIPTOR_WATCHER_H_
