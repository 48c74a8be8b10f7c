// A test's view into a frame's renderer.
#include "engine/content/test/renderer_test_client.h"

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/test/child_process_test_environment.h"

namespace engine::test {
namespace {

// Calls `Method` and waits for its reply; nullopt when none came.
template <typename Method>
std::optional<typename Method::ReplyType> CallAndWait(
    ipc::Remote<RendererTestControl>& control,
    typename Method::ParamsType params) {
  // An unbound control has no pipe to call through, so a client whose constructor returned early
  // gets nullopt here without entering the loop.
  if (!control.is_bound())
    return std::nullopt;
  std::optional<typename Method::ReplyType> answer;
  RunLoop loop;
  control.Call<Method>(
      std::move(params),
      BindOnce(
          [](std::optional<typename Method::ReplyType>* answer,
             RepeatingClosure quit,
             ipc::CallResult<typename Method::ReplyType> result) {
            // A failed call leaves the answer empty, which the caller sees as nullopt.
            if (result.ok())
              *answer = std::move(result.reply);
            // Quits on failure as well as success; otherwise a failed call would leave the loop
            // waiting for a reply.
            quit.Run();
          },
          &answer, loop.QuitClosure()));
  if (!WaitFor(loop))
    return std::nullopt;
  return answer;
}

}  // namespace

RendererTestClient::RendererTestClient(RenderFrameHost* frame) {
  // Returning early leaves the control unbound: calls that want an answer then report none, and
  // the one-way sends do nothing.
  if (!frame)
    return;
  BrowserChildProcessHost* child =
      BrowserChildProcessHost::FromId(frame->GetProcessId());
  if (!child)
    return;
  // The control is bound per child process, so the routing id goes with every request to pick out
  // the frame.
  routing_id_ = frame->GetRoutingId();
  child->BindInterfaceInChild(
      RendererTestControl::kName,
      control_.BindNewPipeAndPassReceiver().PassEndpoint());
}

RendererTestClient::~RendererTestClient() = default;

std::optional<TestFrameSnapshotRecord> RendererTestClient::GetSnapshot() {
  return CallAndWait<renderer_test_control::GetFrameSnapshot>(
      control_, TestFrameRecord{routing_id_});
}

std::vector<std::string> RendererTestClient::GetNotifications() {
  std::vector<std::string> lines;
  std::optional<TestFrameSnapshotRecord> snapshot = GetSnapshot();
  // The placeholder line keeps a missing answer distinct from an empty list, which means the frame
  // had no notifications.
  if (!snapshot)
    return {"(no answer)"};
  // An entry of depth 1 and text "load" becomes "1 load".
  for (const TestNotificationRecord& entry : snapshot->notifications)
    lines.push_back(std::to_string(entry.depth) + " " + entry.text);
  return lines;
}

void RendererTestClient::ClearNotifications() {
  // One-way send: it returns without waiting for the renderer to act.
  if (control_.is_bound()) {
    control_.Send<renderer_test_control::ClearNotifications>(
        TestFrameRecord{routing_id_});
  }
}

bool RendererTestClient::SetLoaderFreezeState(int32_t state) {
  std::optional<TestFoundRecord> found =
      CallAndWait<renderer_test_control::SetLoaderFreezeState>(
          control_, TestFreezeStateRecord{routing_id_, state});
  // The reply is read only if one came, so no answer and an unknown frame both give false.
  return found && found->found;
}

void RendererTestClient::CallWhenReady(const std::string& label) {
  if (control_.is_bound()) {
    control_.Send<renderer_test_control::CallWhenReady>(
        TestReadyCallRecord{routing_id_, label});
  }
}

}  // namespace engine::test
