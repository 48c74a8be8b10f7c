// LoopTaskRunner: engine tasks as libuv timers, posted from any thread.
#include "app/loop_task_runner.h"

#include <limits>
#include <utility>

#include "engine/base/check.h"

namespace vornelle {
namespace {

template <typename Handle>
void FreeHandle(uv_handle_t* handle) {
  delete reinterpret_cast<Handle*>(handle);
}

}  // namespace

LoopTaskRunner::LoopTaskRunner(uv_loop_t* loop)
    : loop_(loop),
      thread_id_(engine::PlatformThread::CurrentId()),
      wakeup_(new uv_async_t) {
  CHECK(loop_);
  CHECK_EQ(uv_async_init(loop_, wakeup_, &LoopTaskRunner::OnWakeUp), 0);
  wakeup_->data = this;
  // Posts from other threads do not keep the process alive by themselves.
  uv_unref(reinterpret_cast<uv_handle_t*>(wakeup_));
}

LoopTaskRunner::~LoopTaskRunner() {
  // The last reference may go on any thread; the handles are the loop
  // thread's and were closed by Shutdown().
  CHECK(shut_down_) << "LoopTaskRunner released without Shutdown()";
}

// static
uint64_t LoopTaskRunner::TimeoutMilliseconds(engine::TimeDelta delay) {
  if (delay.is_max())
    return std::numeric_limits<int64_t>::max();
  if (delay.InMicroseconds() <= 0)
    return 0;
  return static_cast<uint64_t>(delay.InMicroseconds() / 1000);
}

bool LoopTaskRunner::PostDelayedTask(const engine::Location& from_here,
                                     engine::OnceClosure task,
                                     engine::TimeDelta delay) {
  if (RunsTasksInCurrentSequence()) {
    if (shut_down_)
      return false;
    StartTimer(std::move(task), delay);
    return true;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (shut_down_)
      return false;
    incoming_.push_back(Incoming{std::move(task), delay});
    // Sent under the lock: Shutdown() closes the handle only after taking
    // it, so the handle is alive here.
    uv_async_send(wakeup_);
  }
  return true;
}

bool LoopTaskRunner::PostNonNestableDelayedTask(
    const engine::Location& from_here,
    engine::OnceClosure task,
    engine::TimeDelta delay) {
  return PostDelayedTask(from_here, std::move(task), delay);
}

bool LoopTaskRunner::RunsTasksInCurrentSequence() const {
  return engine::PlatformThread::CurrentId() == thread_id_;
}

void LoopTaskRunner::StartTimer(engine::OnceClosure task,
                                engine::TimeDelta delay) {
  if (delay.is_max()) {
    never_run_.push_back(std::move(task));
    return;
  }
  auto* timer = new uv_timer_t;
  CHECK_EQ(uv_timer_init(loop_, timer), 0);
  timer->data = this;
  uv_timer_start(timer, &LoopTaskRunner::OnTimeout, TimeoutMilliseconds(delay),
                 /*repeat=*/0);
  timers_[timer] = std::move(task);
}

void LoopTaskRunner::StartIncomingTimers() {
  std::vector<Incoming> incoming;
  {
    std::lock_guard<std::mutex> hold(lock_);
    incoming.swap(incoming_);
  }
  for (Incoming& post : incoming)
    StartTimer(std::move(post.task), post.delay);
}

// static
void LoopTaskRunner::OnWakeUp(uv_async_t* handle) {
  static_cast<LoopTaskRunner*>(handle->data)->StartIncomingTimers();
}

// static
void LoopTaskRunner::OnTimeout(uv_timer_t* timer) {
  auto* self = static_cast<LoopTaskRunner*>(timer->data);
  auto it = self->timers_.find(timer);
  if (it == self->timers_.end())
    return;
  engine::OnceClosure task = std::move(it->second);
  self->timers_.erase(it);
  uv_close(reinterpret_cast<uv_handle_t*>(timer), &FreeHandle<uv_timer_t>);
  // The task may post again (or release the last other reference).
  engine::scoped_refptr<LoopTaskRunner> keep_alive(self);
  std::move(task).Run();
}

void LoopTaskRunner::Shutdown() {
  CHECK(RunsTasksInCurrentSequence());
  std::vector<Incoming> incoming;
  {
    std::lock_guard<std::mutex> hold(lock_);
    CHECK(!shut_down_) << "Shutdown() runs once";
    shut_down_ = true;
    incoming.swap(incoming_);
    uv_close(reinterpret_cast<uv_handle_t*>(wakeup_), &FreeHandle<uv_async_t>);
    wakeup_ = nullptr;
  }
  incoming.clear();
  never_run_.clear();
  std::map<uv_timer_t*, engine::OnceClosure> timers;
  timers.swap(timers_);
  for (auto& [timer, task] : timers)
    uv_close(reinterpret_cast<uv_handle_t*>(timer), &FreeHandle<uv_timer_t>);
  timers.clear();
  uv_run(loop_, UV_RUN_NOWAIT);
}

}  // namespace vornelle
