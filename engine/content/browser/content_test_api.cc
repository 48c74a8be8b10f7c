// The children's test controls.
#include "engine/content/browser/content_test_api.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/common/content_switches.h"

namespace engine {
namespace {

// UI thread. The test-control default follows the main process's own switch,
// so a main process run under test control passes it on.
std::optional<bool> g_child_test_control;
bool g_exec_failure = false;
// The root starts as the empty string. NoDestructor keeps the string from being destroyed at exit,
// so the reference handed out stays valid for the life of the process.
std::string& GpuSysfsRoot() {
  static NoDestructor<std::string> root;
  return *root;
}

}  // namespace

// static
void ContentTestApi::SetChildTestControl(bool on) {
  // Once set, on or off, the value wins over the command line; nothing here returns it to the
  // unset state.
  g_child_test_control = on;
}

// static
bool ContentTestApi::child_test_control() {
  if (g_child_test_control)
    return *g_child_test_control;
  // The command line is asked for only after it has been initialized. Without one the answer is
  // false, as it is when the switch is absent.
  const ProcessCommandLine* command_line =
      ProcessCommandLine::InitializedForCurrentProcess()
          ? ProcessCommandLine::ForCurrentProcess()
          : nullptr;
  return command_line && command_line->HasSwitch(switches::kEngineTestControl);
}

// static
void ContentTestApi::SetGpuSysfsRoot(const std::string& root) {
  GpuSysfsRoot() = root;
}

// static
const std::string& ContentTestApi::gpu_sysfs_root() {
  return GpuSysfsRoot();
}

// static
void ContentTestApi::SetExecFailure(bool on) {
  g_exec_failure = on;
}

// static
bool ContentTestApi::exec_failure() {
  return g_exec_failure;
}

// static
pid_t ContentTestApi::GetPid(int child_process_id) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  return host ? host->data().pid : 0;
}

// static
bool ContentTestApi::Kill(int child_process_id) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  return host && host->Terminate(/*force=*/true);
}

// static
bool ContentTestApi::Crash(int child_process_id) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  // False also when the message could not be sent, so true means sent and not that the child has
  // crashed.
  return host &&
         host->control().Send<child_process_control::CrashForTesting>({});
}

// static
bool ContentTestApi::GetProcessInfo(
    int child_process_id,
    OnceCallback<void(std::optional<ChildProcessInfoRecord>)> done) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  // When this returns false, `done` is dropped without being run; when it returns true, the answer
  // comes through `done` alone. IgnoreShutdown keeps the same rule.
  if (!host)
    return false;
  host->test_control().Call<engine_test_control::GetProcessInfo>(
      {}, BindOnce(
              [](OnceCallback<void(std::optional<ChildProcessInfoRecord>)> done,
                 ipc::CallResult<ChildProcessInfoRecord> result) {
                // Any failed call becomes nullopt, whether the child does not serve the interface
                // or went away before it answered.
                if (!result.ok()) {
                  std::move(done).Run(std::nullopt);
                  return;
                }
                std::move(done).Run(std::move(result.reply));
              },
              std::move(done)));
  return true;
}

// static
bool ContentTestApi::IgnoreShutdown(int child_process_id,
                                    OnceCallback<void(bool)> done) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  if (!host)
    return false;
  host->test_control().Call<engine_test_control::IgnoreShutdown>(
      {}, BindOnce(
              [](OnceCallback<void(bool)> done,
                 ipc::CallResult<ChildControlEmptyRecord> result) {
                // The reply record is empty: that it arrived at all is the answer.
                std::move(done).Run(result.ok());
              },
              std::move(done)));
  return true;
}

// static
bool ContentTestApi::Exit(int child_process_id, int code) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  return host && host->test_control().Send<engine_test_control::Exit>({code});
}

// static
bool ContentTestApi::DropChannel(int child_process_id) {
  BrowserChildProcessHost* host =
      BrowserChildProcessHost::FromId(child_process_id);
  return host &&
         host->test_control().Send<engine_test_control::DropChannel>({});
}

// static
void ContentTestApi::SetDisconnectGrace(std::optional<TimeDelta> grace) {
  BrowserChildProcessHost::SetDisconnectGraceForTesting(grace);
}

// static
std::vector<BrowserChildProcessHost::ShutdownResult>
ContentTestApi::ShutDownChildren(TimeDelta grace) {
  return BrowserChildProcessHost::ShutDownAll(grace);
}

void ContentTestApi::SetNavigationLogging(bool on) {
  SetNavigationDecisionLogging(on);
}

const std::vector<NavigationThrottleRunner::Decision>&
ContentTestApi::GetNavigationLog() {
  return GetNavigationDecisionLog();
}

// static
ipc::Remote<FramePageRequests>* ContentTestApi::PageRequestsOf(
    RenderFrameHost* frame,
    bool user_activation) {
  if (!frame)
    return nullptr;
  // The cast is unchecked, so the frame passed in must really be a RenderFrameHostImpl.
  auto* host = static_cast<RenderFrameHostImpl*>(frame);
  // One connection per frame host, kept here rather than by the host: when
  // the host goes, the connection sees its peer close and answers the calls
  // still waiting with an error before it is dropped.
  struct Connection {
    // Weak, so that a new host made at the address of a destroyed one is not taken for it: the old
    // entry then yields null and cannot match.
    WeakPtr<RenderFrameHostImpl> host;
    std::unique_ptr<ipc::Remote<FramePageRequests>> remote;
  };
  static NoDestructor<std::vector<Connection>> connections;
  ipc::Remote<FramePageRequests>* remote = nullptr;
  std::vector<std::unique_ptr<ipc::Remote<FramePageRequests>>> closed;
  // One walk does two jobs: it finds the live connection of this host and takes out the closed
  // ones of any host. A closed connection of this same host fails the first test and is collected,
  // so a new one is made below. erase() already gives the next element, hence the continue past
  // the increment.
  for (auto it = connections->begin(); it != connections->end();) {
    if (it->host.get() == host && it->remote->is_connected()) {
      remote = it->remote.get();
    } else if (!it->remote->is_connected()) {
      closed.push_back(std::move(it->remote));
      it = connections->erase(it);
      continue;
    }
    ++it;
  }
  if (!closed.empty()) {
    // Dropped from a task of their own: this may run inside one's answer.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        BindOnce(
            [](std::vector<std::unique_ptr<ipc::Remote<FramePageRequests>>>) {},
            std::move(closed)));
  }
  if (!remote) {
    auto made = std::make_unique<ipc::Remote<FramePageRequests>>();
    host->BindPageRequestsForTesting(made->BindNewPipeAndPassReceiver());
    // The pointer stays good when the vector grows or loses other entries, because the Remote
    // itself is on the heap and only its unique_ptr moves.
    remote = made.get();
    connections->push_back(Connection{host->GetWeakPtr(), std::move(made)});
  }
  // Done before the pointer is returned, so the host has noted the activation by the time the
  // caller sends its record.
  if (user_activation)
    host->NotifyUserActivation();
  return remote;
}

}  // namespace engine
