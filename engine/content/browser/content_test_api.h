// ContentTestApi: what engine tests need to drive the main process's
// children: give new children the test control, make their exec fail, kill
// or crash one, read its command line and pid, make it hang at shutdown or
// exit with a code, run the shutdown's kill with a chosen grace, read
// the navigation log of throttle decisions, and fire the page requests that
// have no page API (the pointer and keyboard locks) into a frame's host.
//
// Threading: UI thread (the settings are read when a child is launched).
#ifndef ENGINE_CONTENT_BROWSER_CONTENT_TEST_API_H_
#define ENGINE_CONTENT_BROWSER_CONTENT_TEST_API_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/time.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/navigation_throttle_runner.h"
#include "engine/content/interfaces/engine_test_control.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/ipc/remote.h"

namespace engine {

class RenderFrameHost;

class ContentTestApi {
 public:
  // The executable a launch runs while exec failure is on.
  static constexpr char kMissingExecutable[] =
      "/nonexistent/vornelle-test-executable";

  ContentTestApi() = delete;

  // Children launched from now on get --engine-test-control.
  static void SetChildTestControl(bool on);
  static bool child_test_control();
  // GPU processes launched from now on read `root` as /sys ("" for /sys).
  static void SetGpuSysfsRoot(const std::string& root);
  static const std::string& gpu_sysfs_root();
  // Launches from now on fail at exec.
  static void SetExecFailure(bool on);
  static bool exec_failure();

  // The child's pid (0: no such child).
  static pid_t GetPid(int child_process_id);
  // SIGKILL through the child's pidfd. False: no such child, or it ended.
  static bool Kill(int child_process_id);
  // ChildProcessControl.CrashForTesting (the child dies of SIGSEGV when it
  // runs with the test control). False: no such child.
  static bool Crash(int child_process_id);
  // The child's own view of itself (its pid, its parent, its command line)
  // through EngineTestControl; nullopt when the child does not serve it.
  static bool GetProcessInfo(
      int child_process_id,
      OnceCallback<void(std::optional<ChildProcessInfoRecord>)> done);
  // The child ignores ChildProcessControl.Shutdown from now on; `done` runs
  // once it does (false: it could not be told).
  static bool IgnoreShutdown(int child_process_id,
                             OnceCallback<void(bool)> done);
  // The child exits with `code`.
  static bool Exit(int child_process_id, int code);
  // The child closes its channel and lingers.
  static bool DropChannel(int child_process_id);
  // How long a child that lost its channel may linger (nullopt: the
  // default, BrowserChildProcessHost::kDisconnectGrace).
  static void SetDisconnectGrace(std::optional<TimeDelta> grace);

  // Logs every navigation throttle decision from now on (cleared), or no
  // longer (off).
  static void SetNavigationLogging(bool on);
  // The decisions logged, in the order they were taken; a deferral's end
  // is logged with the stage's completion or the navigation's end.
  static const std::vector<NavigationThrottleRunner::Decision>&
  GetNavigationLog();

  // The main process's shutdown of its children with `grace`.
  static std::vector<BrowserChildProcessHost::ShutdownResult> ShutDownChildren(
      TimeDelta grace);

  // Page requests no page API makes (frame_lock_requests.h): `record` goes
  // to `frame`'s main-process host as the frame's renderer would send it,
  // encoded and decoded on a connection served beside the renderer's, so
  // the host's checks and the embedder's hooks run as for the renderer's
  // own. With `user_activation` the user's input reaches the frame first
  // (the main process's record of it, as for a click). A call's `done` gets
  // the answer the renderer would have got (an error when the frame went
  // first); records of one frame are served in the order they were fired.
  // False (nothing sent): no frame.
  template <typename Method>
  static bool FirePageRequest(
      RenderFrameHost* frame,
      typename Method::ParamsType record,
      bool user_activation,
      OnceCallback<void(ipc::CallResult<typename Method::ReplyType>)>
          done) requires(Method::kExpectsResponse) {
    ipc::Remote<FramePageRequests>* remote =
        PageRequestsOf(frame, user_activation);
    if (!remote)
      return false;
    remote->Call<Method>(std::move(record), std::move(done));
    return true;
  }
  template <typename Method>
  static bool FirePageRequest(
      RenderFrameHost* frame,
      typename Method::ParamsType record,
      bool user_activation) requires(!Method::kExpectsResponse) {
    ipc::Remote<FramePageRequests>* remote =
        PageRequestsOf(frame, user_activation);
    return remote && remote->Send<Method>(std::move(record));
  }

 private:
  // The test connection of `frame`'s page requests (null: no frame), after
  // the user's activation when asked.
  static ipc::Remote<FramePageRequests>* PageRequestsOf(RenderFrameHost* frame,
                                                        bool user_activation);
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CONTENT_TEST_API_H_
