// BrowserChildProcessHost: the main process's side of one child process
// (renderer, utility or GPU): the launch, the channel (kParent) with the
// binders the child may ask for, the ChildProcessControl remote, the exit
// watch and the reports to ChildProcessObserver. Hosts are kept in one list
// of the process, from a successful launch until the child has ended and
// been reported; a launch that fails leaves nothing behind (every descriptor
// it opened is closed, no host is listed).
//
// A channel that ends while its child lives gives the child kDisconnectGrace
// to end by itself, then kills it; that end is reported as
// kKilledByHost. A renderer whose message failed validation is killed at
// once (also kKilledByHost). Every signal goes through the child's
// pidfd, so a pid reused by another process is never signalled.
//
// Threading: UI thread only (the IO thread, registered for ThreadRole::kIO,
// carries the channels and the exit watches).
#ifndef ENGINE_CONTENT_BROWSER_BROWSER_CHILD_PROCESS_HOST_H_
#define ENGINE_CONTENT_BROWSER_BROWSER_CHILD_PROCESS_HOST_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/child_process_data.h"
#include "engine/content/interfaces/child_process_control.h"
#include "engine/content/interfaces/engine_test_control.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/remote.h"
#include "engine/process/child_process.h"
#include "engine/process/child_process_launcher.h"

namespace engine {

class ChildExitWatcher;
class ChildProcessObserver;

class BrowserChildProcessHost {
 public:
  // How long the main process's shutdown waits for its children to end after
  // ChildProcessControl.Shutdown before it kills them.
  static constexpr TimeDelta kShutdownGrace = TimeDelta::FromSeconds(2);
  // How long a child whose channel ended may live on before it is killed
  // (tests change it through ContentTestApi).
  static constexpr TimeDelta kDisconnectGrace = TimeDelta::FromSeconds(2);
  static void SetDisconnectGraceForTesting(std::optional<TimeDelta> grace);

  // Told of the end of the one child it launched (beside the observers).
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void OnChildProcessConnected(int child_process_id) {}
    virtual void OnChildProcessExited(int child_process_id,
                                      const TerminationInfo& info) {}
  };

  struct LaunchParams {
    LaunchParams();
    LaunchParams(LaunchParams&&) noexcept;
    LaunchParams& operator=(LaunchParams&&) noexcept;
    ~LaunchParams();

    // "renderer", "utility" or "gpu-process"; becomes --type.
    std::string process_type;
    std::string name;  // display name
    // Switches, environment, directory and streams of the child (its type
    // and channel are the host's).
    LaunchOptions options;
    // What the main process serves on the child's channel, by interface name
    // (on the UI thread).
    std::vector<std::pair<std::string, ipc::Channel::InterfaceBinder>> binders;
    // The interface a utility process runs as its service ("" otherwise).
    std::string service_name;
    // Recorded only: Linux children run without a sandbox.
    std::string sandbox_kind;
    // Not owned; must outlive the child's report, or be cleared with
    // ClearDelegate().
    Delegate* delegate = nullptr;
  };

  // The parent's ends of the child's piped streams.
  struct Streams {
    ScopedFd stdout_read;
    ScopedFd stderr_read;
  };

  // Launches the child as `child_process_id` (AllocateChildProcessId()).
  // Returns the listed host, or null with the reason in `error`; observers
  // hear of a failure (OnChildProcessLaunchFailed). Needs the IO thread.
  static BrowserChildProcessHost* Launch(LaunchParams params,
                                         int child_process_id,
                                         std::string* error,
                                         Streams* streams = nullptr);

  // The listed host of `child_process_id`, or null.
  static BrowserChildProcessHost* FromId(int child_process_id);
  // Every listed host, by id.
  static std::vector<BrowserChildProcessHost*> GetAll();

  static void AddObserver(ChildProcessObserver* observer);
  static void RemoveObserver(ChildProcessObserver* observer);

  // How one child ended in ShutDownAll.
  struct ShutdownResult {
    ChildProcessData data;
    TerminationInfo info;
    bool killed_after_grace = false;
  };
  // The main process's shutdown: every listed child gets
  // ChildProcessControl.Shutdown; those still running once `grace` has passed
  // are killed (SIGKILL through their pidfds) and reaped. No observer or
  // delegate hears of any of them; the list is empty afterwards. Blocks the
  // UI thread for at most `grace` plus the kills. Needs the IO thread still
  // running (the messages go out through it).
  static std::vector<ShutdownResult> ShutDownAll(TimeDelta grace);

  BrowserChildProcessHost(const BrowserChildProcessHost&) = delete;
  BrowserChildProcessHost& operator=(const BrowserChildProcessHost&) = delete;
  ~BrowserChildProcessHost();

  const ChildProcessData& data() const { return data_; }
  const std::string& service_name() const { return service_name_; }
  const std::string& sandbox_kind() const { return sandbox_kind_; }
  // The channel's peer pid from its hello (0 before it arrived).
  bool connected() const { return connected_; }

  // Asks the child to bind `end` to its binder for `name`.
  void BindInterfaceInChild(const std::string& name, ipc::ScopedEndpoint end);
  ipc::Remote<ChildProcessControl>& control() { return control_; }
  // The child's test control, bound on first use; only a child launched
  // with --engine-test-control serves it (others close it).
  ipc::Remote<EngineTestControl>& test_control();

  // SIGTERM, or SIGKILL with `force`, through the pidfd. False when the
  // child has already ended.
  bool Terminate(bool force);
  // SIGKILL through the pidfd, reported as kKilledByHost (a renderer that
  // sent a bad message). False when the child has already ended.
  bool KillAsHost();

  void ClearDelegate() { delegate_ = nullptr; }

 private:
  BrowserChildProcessHost(ChildProcessData data,
                          ChildProcess process,
                          scoped_refptr<ipc::Channel> channel,
                          LaunchParams& params);

  void StartWatching();
  void OnConnected();
  void OnChannelDisconnected();
  void OnBadMessage(const std::string& report);
  void KillIfStillRunning();
  void OnExitSignalled();
  // Reports the end and removes the host (deleting it).
  void ReportExit(const TerminationInfo& info);

  ChildProcessData data_;
  ChildProcess process_;
  scoped_refptr<ipc::Channel> channel_;
  std::unique_ptr<ChildExitWatcher> exit_watcher_;
  ipc::Remote<ChildProcessControl> control_;
  ipc::Remote<EngineTestControl> test_control_;
  const std::string service_name_;
  const std::string sandbox_kind_;
  Delegate* delegate_;
  bool connected_ = false;
  bool exited_ = false;
  bool killed_by_host_ = false;
  // Set once a bad message had the host end the child.
  bool ended_for_bad_message_ = false;
  bool channel_disconnected_ = false;
  // The child's end, held back until its channel has delivered what the child
  // sent and the disconnect.
  std::optional<TerminationInfo> pending_exit_;
  WeakPtrFactory<BrowserChildProcessHost> weak_factory_{this};
};

// Child switches the host reserves: the type and channel switches, the
// utility's identity switches and the test-control switches. Extra switches
// from outside that name one of them are refused.
bool IsReservedChildSwitch(std::string_view name);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_BROWSER_CHILD_PROCESS_HOST_H_
