// Posting helpers shared by every runner, and the relay behind
// PostTaskAndReply.
#include "engine/base/task_runner.h"

#include "engine/base/sequenced_task_runner.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {
namespace {

// Keeps each thread's current default runners and builds task-and-reply posting on top of them. A
// handle installs its runner in a thread-local slot and puts the earlier one back when destroyed,
// so handles must nest. PostTaskAndReply reads the sequenced slot on the calling thread, then
// posts a relay that runs the task and sends the reply back to that runner. Without a current
// sequenced default it stops at a CHECK.
thread_local SequencedTaskRunner* t_current_sequenced = nullptr;
thread_local SingleThreadTaskRunner* t_current_single_thread = nullptr;

// Carries the task to its runner and the reply back to the posting sequence.
// Whoever holds the relay last makes sure the reply is destroyed on its own
// sequence.
class PostTaskAndReplyRelay {
 public:
  PostTaskAndReplyRelay(const Location& from_here,
                        OnceClosure task,
                        OnceClosure reply,
                        scoped_refptr<SequencedTaskRunner> reply_runner)
      : from_here_(from_here),
        task_(std::move(task)),
        reply_(std::move(reply)),
        reply_runner_(std::move(reply_runner)) {}
  // Moving must leave the source's reply_ null: the destructor tests it first, so an emptied relay
  // returns before touching its reply_runner_.
  PostTaskAndReplyRelay(PostTaskAndReplyRelay&&) noexcept = default;
  PostTaskAndReplyRelay& operator=(PostTaskAndReplyRelay&&) = delete;

  ~PostTaskAndReplyRelay() {
    if (!reply_ || reply_runner_->RunsTasksInCurrentSequence())
      return;
    // The task was dropped: the reply may own objects of its sequence, so
    // destroy it there. If that sequence is gone too, it is destroyed here.
    reply_runner_->PostTask(from_here_,
                            BindOnce([](OnceClosure) {}, std::move(reply_)));
  }

  // Takes the relay by value, so it owns both closures while the task runs. The reply is posted
  // only after the task returns and cannot overtake it.
  static void RunTaskAndPostReply(PostTaskAndReplyRelay relay) {
    std::move(relay.task_).Run();
    // Copied out because the relay is moved into the bound reply in the same call that needs the
    // runner and location.
    scoped_refptr<SequencedTaskRunner> reply_runner = relay.reply_runner_;
    Location from_here = relay.from_here_;
    reply_runner->PostTask(from_here, BindOnce(&RunReply, std::move(relay)));
  }

 private:
  static void RunReply(PostTaskAndReplyRelay relay) {
    std::move(relay.reply_).Run();
  }

  Location from_here_;
  OnceClosure task_;
  OnceClosure reply_;
  scoped_refptr<SequencedTaskRunner> reply_runner_;
};

}  // namespace

bool TaskRunner::PostTask(const Location& from_here, OnceClosure task) {
  return PostDelayedTask(from_here, std::move(task), TimeDelta());
}

// The result tells only whether the task was posted, not whether the reply will run.
bool TaskRunner::PostTaskAndReply(const Location& from_here,
                                  OnceClosure task,
                                  OnceClosure reply) {
  CHECK(task) << "PostTaskAndReply needs a task";
  CHECK(reply) << "PostTaskAndReply needs a reply";
  // Checked here as well as in GetCurrentDefault so that the failure message names the posting
  // location.
  CHECK(SequencedTaskRunner::HasCurrentDefault())
      << "PostTaskAndReply needs a sequence to reply to ("
      << from_here.ToString() << ")";
  return PostTask(from_here,
                  BindOnce(&PostTaskAndReplyRelay::RunTaskAndPostReply,
                           PostTaskAndReplyRelay(
                               from_here, std::move(task), std::move(reply),
                               SequencedTaskRunner::GetCurrentDefault())));
}

bool SequencedTaskRunner::PostNonNestableTask(const Location& from_here,
                                              OnceClosure task) {
  return PostNonNestableDelayedTask(from_here, std::move(task), TimeDelta());
}

scoped_refptr<SequencedTaskRunner> SequencedTaskRunner::GetCurrentDefault() {
  CHECK(t_current_sequenced)
      << "this thread has no current sequenced task runner";
  return scoped_refptr<SequencedTaskRunner>(t_current_sequenced);
}

bool SequencedTaskRunner::HasCurrentDefault() {
  return t_current_sequenced != nullptr;
}

// Saves the current default and installs the new one: with B created inside A's scope, destroying
// B makes A current again. The slot is a raw pointer, and runner_ holds the reference behind it.
SequencedTaskRunner::CurrentDefaultHandle::CurrentDefaultHandle(
    scoped_refptr<SequencedTaskRunner> runner)
    : runner_(std::move(runner)), previous_(t_current_sequenced) {
  t_current_sequenced = runner_.get();
}

SequencedTaskRunner::CurrentDefaultHandle::~CurrentDefaultHandle() {
  // Destroying an outer handle first would restore a stale pointer while the inner runner is still
  // meant to be current.
  DCHECK(t_current_sequenced == runner_.get())
      << "default runner handles destroyed out of order";
  t_current_sequenced = previous_;
}

scoped_refptr<SingleThreadTaskRunner>
SingleThreadTaskRunner::GetCurrentDefault() {
  CHECK(t_current_single_thread)
      << "this thread has no current single-thread task runner";
  return scoped_refptr<SingleThreadTaskRunner>(t_current_single_thread);
}

bool SingleThreadTaskRunner::HasCurrentDefault() {
  return t_current_single_thread != nullptr;
}

// Fills both slots, so code that asks for a sequenced default, such as PostTaskAndReply, also
// works on a single-thread runner. runner_ must be initialised before sequenced_handle_, which
// copies it.
SingleThreadTaskRunner::CurrentDefaultHandle::CurrentDefaultHandle(
    scoped_refptr<SingleThreadTaskRunner> runner)
    : runner_(std::move(runner)),
      previous_(t_current_single_thread),
      sequenced_handle_(runner_) {
  t_current_single_thread = runner_.get();
}

SingleThreadTaskRunner::CurrentDefaultHandle::~CurrentDefaultHandle() {
  DCHECK(t_current_single_thread == runner_.get())
      << "default runner handles destroyed out of order";
  // Only the single-thread slot is restored here; sequenced_handle_ restores the other when
  // members are destroyed after this body.
  t_current_single_thread = previous_;
}

}  // namespace engine
