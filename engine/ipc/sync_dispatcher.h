// SyncDispatcher: one per thread that binds ends. A thread blocked in a sync
// call waits here, and still runs the sync requests that arrive for ends bound
// on it, so two threads (or processes) calling each other synchronously at once
// do not wait for each other for ever. Other messages stay queued as tasks, in
// order, until the thread returns to its loop.
//
// Threading: thread-safe; the lock is a leaf (taken under pipe locks, nothing
// is called while it is held).
#ifndef ENGINE_IPC_SYNC_DISPATCHER_H_
#define ENGINE_IPC_SYNC_DISPATCHER_H_

#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/ipc/message.h"

namespace engine::ipc {

// What the channel of a sync call offers its waiting caller.
class SyncReadSource {
 public:
  // The descriptor to poll for reading, or -1 when there is nothing to read.
  virtual int WaitFd() = 0;
  // Reads and routes what has arrived, on the waiting thread. False when
  // another thread is reading it (and will route what arrives).
  virtual bool ReadForWaiter() = 0;

 protected:
  virtual ~SyncReadSource() = default;
};

class SyncDispatcher : public RefCountedThreadSafe<SyncDispatcher> {
 public:
  // A sync call waiting for its response; lives on the caller's stack.
  struct Waiter {
    explicit Waiter(scoped_refptr<SyncDispatcher> dispatcher)
        : dispatcher(std::move(dispatcher)) {}
    const scoped_refptr<SyncDispatcher> dispatcher;
    // Written before Complete(), read after Wait() returned.
    Message response;
    bool failed = false;
    bool done = false;  // guarded by the dispatcher's lock
  };

  // A sync request for an end bound on the dispatcher's thread. Run once: by
  // the task posted for it, or by a waiting sync call, whichever claims it
  // first.
  class Request : public RefCountedThreadSafe<Request> {
   public:
    explicit Request(OnceClosure run) : run_(std::move(run)) {}

   private:
    friend class RefCountedThreadSafe<Request>;
    friend class SyncDispatcher;
    ~Request() = default;
    OnceClosure run_;       // guarded by the dispatcher's lock
    bool claimed_ = false;  // guarded by the dispatcher's lock
  };

  // The calling thread's dispatcher (made on first use, kept for the thread's
  // life).
  static scoped_refptr<SyncDispatcher> ForCurrentThread();

  SyncDispatcher(const SyncDispatcher&) = delete;
  SyncDispatcher& operator=(const SyncDispatcher&) = delete;

  // Offers `request` to waiting sync calls; its posted task runs it through
  // RunIfUnclaimed otherwise.
  void Add(scoped_refptr<Request> request);
  // Runs the request unless a waiting sync call took it.
  void RunIfUnclaimed(const scoped_refptr<Request>& request);

  // Marks the waiter done (set its response or failure first) and wakes it.
  void Complete(Waiter* waiter);
  // Blocks the dispatcher's thread until `waiter` is done, running the sync
  // requests that arrive meanwhile (which may nest sync calls of their own).
  // With a `source`, reads it while waiting.
  void Wait(Waiter* waiter, SyncReadSource* source = nullptr);

 private:
  friend class RefCountedThreadSafe<SyncDispatcher>;
  SyncDispatcher();
  ~SyncDispatcher();
  // With lock_ held: wakes whoever waits.
  void WakeLocked();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<scoped_refptr<Request>> requests_;
  // Written to wake a waiter that polls a source (-1: none could be made, the
  // waiter then only waits on `wake_`).
  int wake_fd_ = -1;
  int pollers_ = 0;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_SYNC_DISPATCHER_H_
