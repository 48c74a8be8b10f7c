// Script the main process runs in a frame, and the check of its answer.
#include "engine/content/browser/render_frame_host_impl.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/execute_script_reply_check.h"

namespace engine {
namespace {

// Longest error text kept (a page chooses what it throws).
constexpr size_t kMaxScriptErrorBytes = 64 * 1024;

// Runs the callback in a task of its own, never inside the call that failed. ExecuteScript's
// callers and the loop in FailPendingScripts thus need not expect re-entry.
void AnswerSoon(FrameScriptCallback callback, FrameScriptResult result) {
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](FrameScriptCallback callback, FrameScriptResult result) {
            std::move(callback).Run(std::move(result));
          },
          std::move(callback), std::move(result)));
}

FrameScriptResult Failure(std::string error) {
  FrameScriptResult result;
  result.error = std::move(error);
  return result;
}

// Cuts on a UTF-8 character boundary by stepping back over continuation bytes. If a three-byte
// character starts at byte 65535, the limit of 65536 lands on its second byte; size steps back to
// 65535 and the whole character is left out. Reading text[size] is in range because the text is
// longer than the limit here.
std::string CutError(std::string text) {
  if (text.size() <= kMaxScriptErrorBytes)
    return text;
  size_t size = kMaxScriptErrorBytes;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
    --size;
  text.resize(size);
  return text;
}

}  // namespace

// The base class has no renderer to ask, so it only fails the request; RenderFrameHostImpl has the
// version that runs script.
void RenderFrameHost::ExecuteScript(FrameScriptParams params,
                                    FrameScriptCallback callback) {
  AnswerSoon(std::move(callback), Failure("the frame runs no script"));
}

void RenderFrameHostImpl::ExecuteScript(FrameScriptParams params,
                                        FrameScriptCallback callback) {
  if (params.world_id < 0) {
    AnswerSoon(std::move(callback),
               Failure("there is no world " + std::to_string(params.world_id)));
    return;
  }
  if (!live_ || !control_.is_bound()) {
    AnswerSoon(std::move(callback), Failure("the frame has no live renderer"));
    return;
  }
  const uint64_t id = ++last_script_id_;
  const bool want_result = params.want_result;
  // The callback waits in the map rather than in the reply's binding, so FailPendingScripts can
  // answer it without waiting for the renderer. The binding carries only the id.
  pending_scripts_.emplace(id, std::move(callback));
  ExecuteScriptRecord record;
  record.world_id = params.world_id;
  record.source = std::move(params.source);
  record.want_result = want_result;
  record.user_gesture = params.user_gesture;
  // The activation is noted on this side before the script is sent, besides being flagged in the
  // record.
  if (params.user_gesture)
    NotifyUserActivation();
  record.await_promise = true;
  control_.Call<frame_control::ExecuteScript>(
      std::move(record), BindOnce(&RenderFrameHostImpl::OnExecuteScriptReply,
                                  weak_factory_.GetWeakPtr(), id, want_result));
}

// Matches a reply to its request by id. want_result is bound from the original request, so the
// reply is checked against what was asked, not against what the renderer says.
void RenderFrameHostImpl::OnExecuteScriptReply(
    uint64_t id,
    bool want_result,
    ipc::CallResult<ExecuteScriptReplyRecord> result) {
  auto it = pending_scripts_.find(id);
  if (it == pending_scripts_.end())
    return;  // answered already (the renderer went)
  // Taken out of the map before it runs, so nothing the callback does can have it answered a
  // second time.
  FrameScriptCallback callback = std::move(it->second);
  pending_scripts_.erase(it);
  if (!result.ok()) {
    // The renderer's frame dropped the call (its document or page went) or
    // the pipe closed.
    std::move(callback).Run(
        Failure("the frame went away before the script finished"));
    return;
  }
  ExecuteScriptReplyRecord& reply = result.reply;
  const bool has_value = !reply.value.empty();
  if (const char* fault = CheckExecuteScriptReply(reply, want_result)) {
    std::move(callback).Run(Failure("the renderer answered wrongly"));
    BadMessage(fault);
    return;
  }
  FrameScriptResult answer;
  answer.succeeded = reply.succeeded;
  answer.error = CutError(std::move(reply.error));
  if (has_value) {
    EncodedMessageBytes bytes(reply.value.begin(), reply.value.end());
    answer.value.TakeOwnedBytes(std::move(bytes));
    // The sender id is set here by the main process and is not read from the renderer's reply.
    answer.value.sender_id = StructuredCloneMessage::EmbedderSenderId();
  }
  std::move(callback).Run(std::move(answer));
}

void RenderFrameHostImpl::FailPendingScripts(const std::string& error) {
  std::map<uint64_t, FrameScriptCallback> pending;
  // The map is emptied first, so a renderer reply that arrives later finds no entry and is
  // ignored.
  pending.swap(pending_scripts_);
  for (auto& [id, callback] : pending)
    AnswerSoon(std::move(callback), Failure(error));
}

// Goes to whichever main frame is primary at the time of the call; without one the callback still
// gets a posted failure.
void WebContents::ExecuteScript(FrameScriptParams params,
                                FrameScriptCallback callback) {
  RenderFrameHost* frame = GetPrimaryMainFrame();
  if (!frame) {
    AnswerSoon(std::move(callback), Failure("the contents has no page"));
    return;
  }
  frame->ExecuteScript(std::move(params), std::move(callback));
}

}  // namespace engine
