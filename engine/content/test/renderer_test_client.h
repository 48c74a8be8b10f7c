// RendererTestClient: a test's remote of RendererTestControl in the renderer
// of one frame host (the renderer must run with the test control: call
// ContentTestApi::SetChildTestControl(true) before it is launched), with
// calls that wait for their answers on the IPC reply, never on time.
//
// Threading: the test's (UI) thread.
#ifndef ENGINE_CONTENT_TEST_RENDERER_TEST_CLIENT_H_
#define ENGINE_CONTENT_TEST_RENDERER_TEST_CLIENT_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/interfaces/renderer_test_control.h"
#include "engine/ipc/remote.h"

namespace engine {
class RenderFrameHost;
}

namespace engine::test {

class RendererTestClient {
 public:
  // For the frame's process and routing id as they are now.
  explicit RendererTestClient(RenderFrameHost* frame);
  RendererTestClient(const RendererTestClient&) = delete;
  RendererTestClient& operator=(const RendererTestClient&) = delete;
  ~RendererTestClient();

  bool is_bound() const { return control_.is_bound(); }

  // The frame's state; nullopt when the renderer did not answer.
  std::optional<TestFrameSnapshotRecord> GetSnapshot();
  // The snapshot's notifications as "<depth> <text>".
  std::vector<std::string> GetNotifications();
  void ClearNotifications();
  // False when the renderer did not answer or has no such frame.
  [[nodiscard]] bool SetLoaderFreezeState(int32_t state);
  void CallWhenReady(const std::string& label);

 private:
  int32_t routing_id_ = 0;
  ipc::Remote<RendererTestControl> control_;
};

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_RENDERER_TEST_CLIENT_H_
