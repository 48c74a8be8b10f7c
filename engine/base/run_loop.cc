// RunLoop bookkeeping: the thread's delegate, the stack of active loops and
// quitting.
#include "engine/base/run_loop.h"

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {
namespace {

// Keeps one delegate pointer per thread and, inside that delegate, a stack of the loops now in
// Run(). Run() pushes its loop, hands control to the delegate and pops when it returns. Quit()
// records the request and stops the delegate only if its loop is on top; a request for an outer
// loop is acted on as the inner Run() unwinds. Calls from other threads are posted to the origin
// runner with a weak pointer.
thread_local RunLoop::Delegate* t_delegate = nullptr;

// Runs `closure` on `runner`'s thread: directly when already there, else by
// posting.
void RunOnThread(scoped_refptr<SingleThreadTaskRunner> runner,
                 RepeatingClosure closure) {
  if (runner->BelongsToCurrentThread()) {
    closure.Run();
  } else {
    runner->PostTask(FROM_HERE, closure);
  }
}

}  // namespace

RunLoop::Delegate::Delegate() {
  CHECK(!t_delegate) << "this thread already has an executor";
  t_delegate = this;
}

RunLoop::Delegate::~Delegate() {
  DCHECK(active_run_loops_.empty())
      << "executor destroyed inside RunLoop::Run()";
  t_delegate = nullptr;
}

bool RunLoop::Delegate::QuitInnermostIfIdleQuitRequested() {
  // Only the top loop is looked at; an outer loop's idle request waits until that loop is
  // innermost again.
  if (active_run_loops_.empty() || !active_run_loops_.back()->quit_when_idle_)
    return false;
  active_run_loops_.back()->Quit();
  return true;
}

// The conditional may read delegate_ because it is declared, and so initialised, before
// origin_task_runner_. With no executor the runner lookup is skipped and the CHECK reports the
// problem.
RunLoop::RunLoop()
    : delegate_(t_delegate),
      origin_task_runner_(
          delegate_ ? SingleThreadTaskRunner::GetCurrentDefault() : nullptr) {
  CHECK(delegate_) << "a RunLoop needs an executor on this thread "
                      "(SingleThreadTaskExecutor)";
}

RunLoop::~RunLoop() {
  DCHECK(!running_) << "RunLoop destroyed while running";
}

bool RunLoop::BelongsToCurrentThread() const {
  return t_delegate == delegate_;
}

void RunLoop::Run() {
  DCHECK(BelongsToCurrentThread()) << "RunLoop::Run() on another thread";
  CHECK(!run_called_) << "a RunLoop runs only once";
  run_called_ = true;
  // An earlier Quit() only set the flag, so return before the delegate starts.
  if (quit_called_)
    return;
  running_ = true;
  delegate_->active_run_loops_.push_back(this);
  delegate_->Run();
  DCHECK(delegate_->active_run_loops_.back() == this);
  delegate_->active_run_loops_.pop_back();
  running_ = false;
  // An outer loop asked to quit while this one ran: it can stop now.
  if (!delegate_->active_run_loops_.empty() &&
      delegate_->active_run_loops_.back()->quit_called_)
    delegate_->Quit();
}

void RunLoop::RunUntilIdle() {
  quit_when_idle_ = true;
  Run();
}

void RunLoop::Quit() {
  if (!BelongsToCurrentThread()) {
    origin_task_runner_->PostTask(
        FROM_HERE, BindOnce(&RunLoop::Quit, weak_factory_.GetWeakPtr()));
    return;
  }
  quit_called_ = true;
  // The delegate's Quit() ends the innermost Run(), so calling it for an outer loop would stop the
  // wrong one.
  if (running_ && delegate_->active_run_loops_.back() == this)
    delegate_->Quit();
}

void RunLoop::QuitWhenIdle() {
  if (!BelongsToCurrentThread()) {
    origin_task_runner_->PostTask(
        FROM_HERE,
        BindOnce(&RunLoop::QuitWhenIdle, weak_factory_.GetWeakPtr()));
    return;
  }
  // Nothing stops here: the executor's idle work reads this flag through
  // QuitInnermostIfIdleQuitRequested().
  quit_when_idle_ = true;
}

RepeatingClosure RunLoop::QuitClosure() {
  // The runner is bound separately so that the thread check needs no live RunLoop; the weak
  // pointer is then used only on the origin thread.
  return BindRepeating(
      &RunOnThread, origin_task_runner_,
      BindRepeating(&RunLoop::Quit, weak_factory_.GetWeakPtr()));
}

RepeatingClosure RunLoop::QuitWhenIdleClosure() {
  return BindRepeating(
      &RunOnThread, origin_task_runner_,
      BindRepeating(&RunLoop::QuitWhenIdle, weak_factory_.GetWeakPtr()));
}

void RunLoop::QuitCurrentWhenIdle() {
  if (!IsRunningOnCurrentThread())
    return;
  t_delegate->active_run_loops_.back()->QuitWhenIdle();
}

bool RunLoop::IsRunningOnCurrentThread() {
  return t_delegate && !t_delegate->active_run_loops_.empty();
}

bool RunLoop::IsNestedOnCurrentThread() {
  return t_delegate && t_delegate->active_run_loops_.size() > 1;
}

}  // namespace engine
