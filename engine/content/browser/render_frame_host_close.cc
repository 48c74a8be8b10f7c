// A frame's document going, browser side: beforeunload questions with their
// answers checked and timed out, unload handlers run on request, and the
// document's report of its first beforeunload listener.
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_frame_host_impl.h"

namespace engine {
namespace {

// Runs `answer` with "may go" from a task of its own.
void AnswerMayGoSoon(OnceCallback<void(bool)> answer) {
  scoped_refptr<SingleThreadTaskRunner> runner =
      SingleThreadTaskRunner::GetCurrentDefault();
  if (!runner)
    return;
  runner->PostTask(FROM_HERE,
                   BindOnce([](OnceCallback<void(bool)> answer) {
                     std::move(answer).Run(false);
                   },
                            std::move(answer)));
}

}  // namespace

void RenderFrameHostImpl::RegisterCloseHandlers() {
  namespace m = frame_host_channel;
  auto weak = weak_factory_.GetWeakPtr();
  host_channel_.On<m::DidDispatchBeforeUnload>(
      BindRepeating(&RenderFrameHostImpl::OnDidDispatchBeforeUnload, weak));
  host_channel_.On<m::DidAddBeforeUnloadListener>(
      BindRepeating(&RenderFrameHostImpl::OnDidAddBeforeUnloadListener, weak));
}

bool RenderFrameHostImpl::HasBeforeUnloadListener() const {
  return live_ && committed_id_ != 0 &&
         before_unload_listener_document_ == committed_id_;
}

void RenderFrameHostImpl::DispatchBeforeUnload(
    TimeDelta timeout,
    OnceCallback<void(bool asks_to_stay)> answer) {
  scoped_refptr<SingleThreadTaskRunner> runner =
      SingleThreadTaskRunner::GetCurrentDefault();
  if (!live_ || !control_.is_bound()) {
    AnswerMayGoSoon(std::move(answer));
    return;
  }
  const int64_t id = ++last_before_unload_id_;
  pending_before_unloads_.emplace(id, std::move(answer));
  control_.Send<frame_control::DispatchBeforeUnload>(
      BeforeUnloadDispatchRecord{id});
  // A page that never yields (an endless loop) does not keep its window.
  runner->PostDelayedTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<RenderFrameHostImpl> host, int64_t id) {
            if (host)
              host->AnswerBeforeUnload(id, false);
          },
          weak_factory_.GetWeakPtr(), id),
      timeout);
}

void RenderFrameHostImpl::OnDidDispatchBeforeUnload(
    BeforeUnloadAnswerRecord record) {
  if (record.dispatch_id <= 0 ||
      record.dispatch_id > last_before_unload_id_) {
    BadMessage("an answer to a beforeunload question never asked");
    return;
  }
  // An answer after the timeout finds its question answered already.
  AnswerBeforeUnload(record.dispatch_id, record.asks_to_stay);
}

void RenderFrameHostImpl::AnswerBeforeUnload(int64_t dispatch_id,
                                             bool asks_to_stay) {
  auto it = pending_before_unloads_.find(dispatch_id);
  if (it == pending_before_unloads_.end())
    return;
  OnceCallback<void(bool)> answer = std::move(it->second);
  pending_before_unloads_.erase(it);
  std::move(answer).Run(asks_to_stay);
}

void RenderFrameHostImpl::AnswerPendingBeforeUnloads() {
  std::map<int64_t, OnceCallback<void(bool)>> pending;
  pending.swap(pending_before_unloads_);
  for (auto& [id, answer] : pending)
    AnswerMayGoSoon(std::move(answer));
}

void RenderFrameHostImpl::OnDidAddBeforeUnloadListener(
    BeforeUnloadListenerRecord record) {
  // A document that went meanwhile is no longer asked.
  if (IsCommittedDocument(record.navigation_id))
    before_unload_listener_document_ = record.navigation_id;
}

void RenderFrameHostImpl::RunUnloadHandlers(OnceClosure done) {
  if (!live_ || !control_.is_bound()) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                          std::move(done));
    return;
  }
  control_.Call<frame_control::Unload>(
      PageUnloadRecord(),
      BindOnce([](OnceClosure done,
                  ipc::CallResult<PageUnloadReplyRecord>) {
        std::move(done).Run();
      },
               std::move(done)));
}

}  // namespace engine
