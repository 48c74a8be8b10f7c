// The GPU process's host.
#include "engine/content/browser/gpu_process_host.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/child_process_launcher.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/gpu_state_registry.h"
#include "engine/content/common/content_switches.h"

namespace engine {

// static
GpuProcessHost* GpuProcessHost::Get() {
  // Made on first use and never destroyed: the main loop and script requests
  // reach it without a handle.
  static GpuProcessHost* host = new GpuProcessHost();
  return host;
}

GpuProcessHost::GpuProcessHost() = default;
GpuProcessHost::~GpuProcessHost() = default;

bool GpuProcessHost::LaunchAtStartUp() {
  // Set before the launch and whatever its outcome: from here on `RequestBasicInfo` stops queueing
  // and sends, or tries a launch, itself.
  start_up_done_ = true;
  std::string error;
  bool launched = Launch(&error);
  if (!launched)
    LOG(INFO) << "No GPU process: " << error;
  // The queue is emptied into a local first, so each waiting callback is handed on exactly once,
  // either to the new process or to a posted failure carrying the launch error.
  std::vector<BasicInfoCallback> waiting = std::move(waiting_);
  waiting_.clear();
  for (BasicInfoCallback& callback : waiting) {
    if (launched)
      Send(std::move(callback));
    else
      AnswerLater(std::move(callback), std::nullopt, error);
  }
  return launched;
}

void GpuProcessHost::RequestBasicInfo(BasicInfoCallback callback) {
  if (!start_up_done_) {
    waiting_.push_back(std::move(callback));
    return;
  }
  // An id of 0 means no process runs, because none was launched, the launch failed or it has
  // ended. The request itself then triggers the next attempt, and a refusal is its answer.
  if (!child_process_id_) {
    std::string error;
    if (!Launch(&error)) {
      AnswerLater(std::move(callback), std::nullopt, error);
      return;
    }
  }
  Send(std::move(callback));
}

// Returns true at once for a running process, without using up an attempt. Otherwise the registry
// is asked before the launch limit, so a refusal by the registry does not count as a launch
// either.
bool GpuProcessHost::Launch(std::string* error) {
  if (child_process_id_)
    return true;
  GpuStateRegistry* registry = GpuStateRegistry::Create();
  if (!registry->GpuAccessAllowed(error))
    return false;
  // With kMaxRelaunches at 3, counts 0 to 3 pass: the first launch and three more. The fifth
  // attempt finds a count of 4 and is refused until `Reset` zeroes it.
  if (launch_count_ > kMaxRelaunches) {
    *error = "the GPU process ended too often; it is not launched again";
    return false;
  }
  // Counted before the outcome is known, so a launch that fails also uses up an attempt.
  ++launch_count_;
  BrowserChildProcessHost::LaunchParams params;
  params.process_type = switches::kGpuProcess;
  params.name = "GPU";
  params.options.stdin_mode = StdioMode::kNull;
  const std::string& sysfs_root = ContentTestApi::gpu_sysfs_root();
  if (!sysfs_root.empty()) {
    params.options.switches.push_back(
        std::string("--") + switches::kGpuSysfsRoot + "=" + sysfs_root);
  }
  params.delegate = this;
  const int id = ChildProcessLauncher::AllocateChildProcessId();
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::Launch(std::move(params), id, error);
  if (!host)
    return false;
  // Stored only once a host exists; after a failure the id stays 0 and a later request may try
  // again.
  child_process_id_ = id;
  host->BindInterfaceInChild(
      GpuService::kName, service_.BindNewPipeAndPassReceiver().PassEndpoint());
  return true;
}

void GpuProcessHost::Send(BasicInfoCallback callback) {
  // The callback stays in the map and only its number travels with the call, so `FailInFlight` can
  // still answer it if the process ends before replying.
  const int request = next_request_++;
  in_flight_.emplace(request, std::move(callback));
  service_.Call<gpu_service::GetBasicInfo>(
      {},
      BindOnce(&GpuProcessHost::OnReply, weak_factory_.GetWeakPtr(), request));
}

void GpuProcessHost::OnReply(int request,
                             ipc::CallResult<GpuBasicInfoRecord> result) {
  auto it = in_flight_.find(request);
  if (it == in_flight_.end())
    return;  // answered already (the process ended)
  BasicInfoCallback callback = std::move(it->second);
  // Removed before it runs, so a callback that makes a new request finds the map consistent and no
  // request is answered twice.
  in_flight_.erase(it);
  if (!result.ok()) {
    std::move(callback).Run(std::nullopt,
                            std::string("the GPU process did not answer: ") +
                                ipc::CallErrorName(result.error));
    return;
  }
  // Names and statuses arrive as separate lists; five names with four statuses, say, fail the
  // whole request rather than being passed on in part.
  if (result.reply.feature_names.size() !=
      result.reply.feature_statuses.size()) {
    // The GPU process is a child: its records are checked like any other.
    std::move(callback).Run(std::nullopt,
                            "the GPU process sent mismatched feature lists");
    return;
  }
  std::move(callback).Run(std::move(result.reply), std::string());
}

void GpuProcessHost::OnChildProcessExited(int child_process_id,
                                          const TerminationInfo& info) {
  // An exit that does not match the current id, such as one of an earlier process, must not tear
  // down the present connection.
  if (child_process_id != child_process_id_)
    return;
  LOG(WARNING) << "The GPU process ended ("
               << TerminationStatusName(info.status) << ")";
  // Id and pipe are cleared together: the id lets the next request relaunch, and the reset leaves
  // `service_` free to bind a new pipe in `Launch`.
  child_process_id_ = 0;
  service_.reset();
  FailInFlight("the GPU process ended");
}

void GpuProcessHost::FailInFlight(const std::string& error) {
  std::map<int, BasicInfoCallback> in_flight = std::move(in_flight_);
  in_flight_.clear();
  for (auto& [request, callback] : in_flight)
    AnswerLater(std::move(callback), std::nullopt, error);
}

void GpuProcessHost::Reset() {
  if (BrowserChildProcessHost* host =
          BrowserChildProcessHost::FromId(child_process_id_)) {
    // Detached first, so the host no longer reports this process's exit here after the state is
    // forgotten.
    host->ClearDelegate();
  }
  // Requests queue again until the next `LaunchAtStartUp`. `next_request_` is not rewound, so a
  // number from before the reset is not reused for a later request.
  start_up_done_ = false;
  child_process_id_ = 0;
  launch_count_ = 0;
  service_.reset();
  FailInFlight("the main process is shutting down");
  std::vector<BasicInfoCallback> waiting = std::move(waiting_);
  waiting_.clear();
  for (BasicInfoCallback& callback : waiting)
    AnswerLater(std::move(callback), std::nullopt,
                "the main process is shutting down");
}

// static
void GpuProcessHost::AnswerLater(BasicInfoCallback callback,
                                 std::optional<GpuBasicInfoRecord> info,
                                 const std::string& error) {
  // Posting keeps the promise that a callback never runs inside the call that asked. `error` is
  // copied into the task, since the caller's string may be gone by then.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](BasicInfoCallback callback, std::optional<GpuBasicInfoRecord> info,
             std::string error) {
            std::move(callback).Run(std::move(info), error);
          },
          std::move(callback), std::move(info), error));
}

}  // namespace engine
