// GpuProcessHost: the main process's side of the GPU process. The main loop
// launches it once start-up is done (LaunchAtStartUp, after
// PreMainMessageLoopRun) unless GpuStateRegistry says hardware acceleration
// is off; it then answers basic-information requests through GpuService. A
// request made before start-up is done waits for the launch; a GPU process
// that dies is reported (ChildProcessObserver) and relaunched by the next
// request, at most kMaxRelaunches times.
//
// Threading: UI thread. One per process (Get()).
#ifndef ENGINE_CONTENT_BROWSER_GPU_PROCESS_HOST_H_
#define ENGINE_CONTENT_BROWSER_GPU_PROCESS_HOST_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/interfaces/gpu_service.h"
#include "engine/ipc/remote.h"

namespace engine {

class GpuProcessHost : public BrowserChildProcessHost::Delegate {
 public:
  static constexpr int kMaxRelaunches = 3;

  // The answer to a request: the information, or why there is none.
  using BasicInfoCallback =
      OnceCallback<void(std::optional<GpuBasicInfoRecord> info,
                        const std::string& error)>;

  static GpuProcessHost* Get();

  GpuProcessHost(const GpuProcessHost&) = delete;
  GpuProcessHost& operator=(const GpuProcessHost&) = delete;

  // The main loop's launch, once start-up is done. Answers the requests that
  // waited for it. False (logged) when no GPU process runs: the registry
  // refuses it or the launch failed.
  bool LaunchAtStartUp();
  // Asks the GPU process (launching or relaunching it as the rules above
  // allow) for its basic information. Runs `callback` later, never before
  // this returns.
  void RequestBasicInfo(BasicInfoCallback callback);

  // The running GPU process's child id; 0 when none runs.
  int child_process_id() const { return child_process_id_; }
  // Launches made so far, the first one included.
  int launch_count() const { return launch_count_; }

  // Forgets everything (waiting requests are answered with an error), as at
  // the main process's shutdown; tests call it between cases.
  void Reset();

  // BrowserChildProcessHost::Delegate:
  void OnChildProcessExited(int child_process_id,
                            const TerminationInfo& info) override;

 private:
  GpuProcessHost();
  ~GpuProcessHost() override;

  // Launches when allowed; the reason when not.
  bool Launch(std::string* error);
  void Send(BasicInfoCallback callback);
  void OnReply(int request, ipc::CallResult<GpuBasicInfoRecord> result);
  // Answers every request in flight with `error`.
  void FailInFlight(const std::string& error);
  static void AnswerLater(BasicInfoCallback callback,
                          std::optional<GpuBasicInfoRecord> info,
                          const std::string& error);

  bool start_up_done_ = false;
  int child_process_id_ = 0;
  int launch_count_ = 0;
  std::string last_error_;
  ipc::Remote<GpuService> service_;
  // Requests made before start-up was done.
  std::vector<BasicInfoCallback> waiting_;
  // Requests sent to the running GPU process, by number.
  std::map<int, BasicInfoCallback> in_flight_;
  int next_request_ = 1;
  WeakPtrFactory<GpuProcessHost> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_GPU_PROCESS_HOST_H_
