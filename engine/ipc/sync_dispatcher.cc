// Waiting for sync responses while serving incoming sync requests.
#include "engine/ipc/sync_dispatcher.h"

#include <algorithm>

namespace engine::ipc {

namespace {
thread_local scoped_refptr<SyncDispatcher> t_dispatcher;
}  // namespace

// static
scoped_refptr<SyncDispatcher> SyncDispatcher::ForCurrentThread() {
  if (!t_dispatcher)
    t_dispatcher = scoped_refptr<SyncDispatcher>(new SyncDispatcher());
  return t_dispatcher;
}

void SyncDispatcher::Add(scoped_refptr<Request> request) {
  std::lock_guard<std::mutex> hold(lock_);
  requests_.push_back(std::move(request));
  wake_.notify_all();
}

void SyncDispatcher::RunIfUnclaimed(const scoped_refptr<Request>& request) {
  OnceClosure run;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (request->claimed_)
      return;
    request->claimed_ = true;
    run = std::move(request->run_);
    auto it = std::find(requests_.begin(), requests_.end(), request);
    if (it != requests_.end())
      requests_.erase(it);
  }
  std::move(run).Run();
}

void SyncDispatcher::Complete(Waiter* waiter) {
  // The waiter may return and go away as soon as the lock is released.
  std::lock_guard<std::mutex> hold(lock_);
  waiter->done = true;
  wake_.notify_all();
}

void SyncDispatcher::Wait(Waiter* waiter) {
  for (;;) {
    OnceClosure run;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [&] { return waiter->done || !requests_.empty(); });
      if (waiter->done)
        return;
      scoped_refptr<Request> request = std::move(requests_.front());
      requests_.pop_front();
      request->claimed_ = true;
      run = std::move(request->run_);
    }
    // Outside the lock: the request's handler may send, close ends or make a
    // sync call of its own.
    std::move(run).Run();
  }
}

}  // namespace engine::ipc
