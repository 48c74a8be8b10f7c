// Launching, watching and ending the main process's children.
#include "engine/content/browser/browser_child_process_host.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/named_threads.h"
#include "engine/base/no_destructor.h"
#include "engine/base/observer_list.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/child_process_launcher.h"
#include "engine/content/browser/child_process_observer.h"
#include "engine/content/browser/child_tracing.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/common/content_switches.h"
#include "engine/process/child_exit_watcher.h"
#include "engine/process/process_switches.h"

namespace engine {
namespace {

// The process's children and their observers. UI thread.
struct ChildList {
  std::map<int, std::unique_ptr<BrowserChildProcessHost>> hosts;
  ObserverList<ChildProcessObserver> observers;
};

ChildList& Children() {
  static NoDestructor<ChildList> list;
  return *list;
}

// UI thread.
std::optional<TimeDelta> g_disconnect_grace_for_testing;

}  // namespace

bool IsReservedChildSwitch(std::string_view name) {
  return name == kProcessTypeSwitch || name == kIpcFdSwitch ||
         name == switches::kServiceName || name == switches::kDisplayName ||
         name == switches::kServiceSandboxType ||
         name == switches::kEngineTestControl ||
         name == switches::kGpuSysfsRoot;
}

BrowserChildProcessHost::LaunchParams::LaunchParams() = default;
BrowserChildProcessHost::LaunchParams::LaunchParams(LaunchParams&&) noexcept =
    default;
BrowserChildProcessHost::LaunchParams&
BrowserChildProcessHost::LaunchParams::operator=(LaunchParams&&) noexcept =
    default;
BrowserChildProcessHost::LaunchParams::~LaunchParams() = default;

// static
BrowserChildProcessHost* BrowserChildProcessHost::Launch(LaunchParams params,
                                                         int child_process_id,
                                                         std::string* error,
                                                         Streams* streams) {
  ChildProcessData data{child_process_id, params.process_type, params.name, 0};
  auto fail = [&](std::string reason) -> BrowserChildProcessHost* {
    LOG(ERROR) << "Cannot launch the " << data.process_type << " process \""
               << data.name << "\": " << reason;
    *error = reason;
    for (ChildProcessObserver& observer : Children().observers)
      observer.OnChildProcessLaunchFailed(data, reason);
    return nullptr;
  };

  scoped_refptr<SingleThreadTaskRunner> io =
      GetTaskRunnerForRole(ThreadRole::kIO);
  if (!io)
    return fail("the IO thread is not running");

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    return fail(std::string("cannot create the channel's sockets: ") +
                strerror(errno));
  ScopedFd parent_end(sockets[0]);
  params.options.ipc_fd = ScopedFd(sockets[1]);
  params.options.process_type = params.process_type;
  if (ContentTestApi::child_test_control())
    params.options.switches.push_back(std::string("--") +
                                      switches::kEngineTestControl);
  if (ContentTestApi::exec_failure())
    params.options.executable = ContentTestApi::kMissingExecutable;

  std::string launch_error;
  // The child's socket end and pipe ends are closed here whatever happens
  // (the launcher owns them); the parent's socket end closes with
  // `parent_end` on failure.
  std::optional<LaunchedChild> child = ChildProcessLauncher::Launch(
      std::move(params.options), child_process_id, &launch_error);
  if (!child)
    return fail(launch_error);

  data.pid = child->process.pid();
  if (streams) {
    streams->stdout_read = std::move(child->stdout_read);
    streams->stderr_read = std::move(child->stderr_read);
  }
  scoped_refptr<ipc::Channel> channel = ipc::Channel::Create(
      std::move(parent_end), ipc::Channel::Side::kParent, io);
  auto* host = new BrowserChildProcessHost(
      std::move(data), std::move(child->process), std::move(channel), params);
  Children().hosts.emplace(child_process_id,
                           std::unique_ptr<BrowserChildProcessHost>(host));
  host->StartWatching();
  return host;
}

BrowserChildProcessHost::BrowserChildProcessHost(
    ChildProcessData data,
    ChildProcess process,
    scoped_refptr<ipc::Channel> channel,
    LaunchParams& params)
    : data_(std::move(data)),
      process_(std::move(process)),
      channel_(std::move(channel)),
      service_name_(params.service_name),
      sandbox_kind_(params.sandbox_kind),
      delegate_(params.delegate) {
  for (auto& [name, binder] : params.binders)
    channel_->AddInterfaceBinder(name, std::move(binder));
}

BrowserChildProcessHost::~BrowserChildProcessHost() {
  exit_watcher_.reset();
  control_.reset();
  test_control_.reset();
  if (channel_)
    channel_->ShutDown();
}

void BrowserChildProcessHost::StartWatching() {
  channel_->SetConnectedHandler(BindOnce(&BrowserChildProcessHost::OnConnected,
                                         weak_factory_.GetWeakPtr()));
  channel_->SetDisconnectHandler(
      BindOnce(&BrowserChildProcessHost::OnChannelDisconnected,
               weak_factory_.GetWeakPtr()));
  if (data_.process_type == switches::kRendererProcess) {
    // Renderers are untrusted: one that sent a message that does not decode
    // is ended at once, not left to end by itself once its channel is cut.
    channel_->SetBadMessageHandler(
        BindOnce(&BrowserChildProcessHost::OnBadMessage,
                 weak_factory_.GetWeakPtr()));
  }
  channel_->Start();
  BindInterfaceInChild(ChildProcessControl::kName,
                       control_.BindNewPipeAndPassReceiver().PassEndpoint());
  // A child that starts during a tracing session joins it.
  if (const std::optional<std::string>& filter = ChildTracingFilter()) {
    control_.Call<child_process_control::StartTracing>(
        ChildTraceStartRecord{*filter},
        BindOnce([](ipc::CallResult<ChildControlEmptyRecord>) {}));
  }
  exit_watcher_ = std::make_unique<ChildExitWatcher>(
      process_, GetTaskRunnerForRole(ThreadRole::kIO));
  if (!exit_watcher_->Start(BindOnce(&BrowserChildProcessHost::OnExitSignalled,
                                     weak_factory_.GetWeakPtr()))) {
    // Without a watch the end would go unnoticed: end the child now and
    // report it.
    LOG(ERROR) << "Cannot watch the " << data_.process_type << " process "
               << data_.pid << "; ending it";
    process_.Kill();
    if (std::optional<TerminationInfo> info = process_.WaitForExit()) {
      SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, BindOnce(&BrowserChildProcessHost::ReportExit,
                              weak_factory_.GetWeakPtr(), *info));
    }
  }
}

// static
BrowserChildProcessHost* BrowserChildProcessHost::FromId(int child_process_id) {
  auto it = Children().hosts.find(child_process_id);
  return it == Children().hosts.end() ? nullptr : it->second.get();
}

// static
std::vector<BrowserChildProcessHost*> BrowserChildProcessHost::GetAll() {
  std::vector<BrowserChildProcessHost*> all;
  for (auto& [id, host] : Children().hosts)
    all.push_back(host.get());
  return all;
}

// static
void BrowserChildProcessHost::AddObserver(ChildProcessObserver* observer) {
  Children().observers.AddObserver(observer);
}

// static
void BrowserChildProcessHost::RemoveObserver(ChildProcessObserver* observer) {
  Children().observers.RemoveObserver(observer);
}

void BrowserChildProcessHost::BindInterfaceInChild(const std::string& name,
                                                   ipc::ScopedEndpoint end) {
  channel_->BindInterface(name, std::move(end));
}

ipc::Remote<EngineTestControl>& BrowserChildProcessHost::test_control() {
  if (!test_control_.is_bound()) {
    BindInterfaceInChild(
        EngineTestControl::kName,
        test_control_.BindNewPipeAndPassReceiver().PassEndpoint());
  }
  return test_control_;
}

bool BrowserChildProcessHost::Terminate(bool force) {
  if (exited_)
    return false;
  return force ? process_.Kill() : process_.Terminate();
}

void BrowserChildProcessHost::OnBadMessage(const std::string& report) {
  LOG(ERROR) << "The renderer " << data_.pid << " sent a bad message ("
             << report << "); ending it";
  ended_for_bad_message_ = true;
  KillAsHost();
}

bool BrowserChildProcessHost::KillAsHost() {
  if (exited_)
    return false;
  // A second kill of a process already on its way out may fail: the first
  // one still ended it.
  if (process_.Kill())
    killed_by_host_ = true;
  return killed_by_host_;
}

void BrowserChildProcessHost::OnConnected() {
  connected_ = true;
  pid_t peer = channel_->peer_pid();
  if (peer != data_.pid) {
    // The hello's pid is the child's word; the pidfd's is the kernel's.
    LOG(WARNING) << "The " << data_.process_type << " process " << data_.pid
                 << " introduced itself as " << peer;
  }
  if (delegate_)
    delegate_->OnChildProcessConnected(data_.id);
  ChildProcessData data = data_;
  for (ChildProcessObserver& observer : Children().observers)
    observer.OnChildProcessLaunchedAndConnected(data);
}

void BrowserChildProcessHost::OnChannelDisconnected() {
  channel_disconnected_ = true;
  if (exited_)
    return;
  if (pending_exit_) {
    ReportExit(*pending_exit_);
    return;
  }
  // Normally the child is on its way out; one that lingers without a channel
  // is of no use and is ended.
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(&BrowserChildProcessHost::KillIfStillRunning,
               weak_factory_.GetWeakPtr()),
      g_disconnect_grace_for_testing.value_or(kDisconnectGrace));
}

// static
void BrowserChildProcessHost::SetDisconnectGraceForTesting(
    std::optional<TimeDelta> grace) {
  g_disconnect_grace_for_testing = grace;
}

void BrowserChildProcessHost::KillIfStillRunning() {
  if (exited_ || process_.TryWait())
    return;
  LOG(WARNING) << "The " << data_.process_type << " process " << data_.pid
               << " lost its channel and is still running; killing it";
  if (process_.Kill())
    killed_by_host_ = true;
}

void BrowserChildProcessHost::OnExitSignalled() {
  std::optional<TerminationInfo> info = process_.TryWait();
  if (!info) {
    // The pidfd said it ended, yet it is not waitable: wait for it.
    info = process_.WaitForExit();
  }
  TerminationInfo end =
      info.value_or(TerminationInfo{TerminationStatus::kAbnormalExit});
  if (channel_ && !channel_disconnected_) {
    // What the child sent before it ended may still be in the socket (which
    // this thread may be the one to read): its ends get that, then their
    // disconnect, and the end is told after them, from the disconnect handler.
    pending_exit_ = end;
    channel_->EndAfterPeerExited();
    return;
  }
  ReportExit(end);
}

void BrowserChildProcessHost::ReportExit(const TerminationInfo& end) {
  if (exited_)
    return;
  TerminationInfo info = end;
  // The host ended it. The channel is cut as a bad message is read, and the
  // kill is sent from this thread later: a busy thread lets the child see
  // its channel go and exit by itself first (or before the kill lands). The
  // host ended it all the same; a crash stays a crash.
  if ((ended_for_bad_message_ || killed_by_host_) &&
      (info.status == TerminationStatus::kNormalExit ||
       info.status == TerminationStatus::kAbnormalExit ||
       info.status == TerminationStatus::kKilled)) {
    info.status = TerminationStatus::kKilledByHost;
  }
  exited_ = true;
  exit_watcher_.reset();
  const ChildProcessData data = data_;
  const int id = data_.id;
  // Taken out of the list first: observers that look the id up find nothing,
  // and the host dies at the end of this call.
  std::unique_ptr<BrowserChildProcessHost> self;
  auto it = Children().hosts.find(id);
  if (it != Children().hosts.end()) {
    self = std::move(it->second);
    Children().hosts.erase(it);
  }
  Delegate* delegate = delegate_;
  delegate_ = nullptr;
  if (info.status == TerminationStatus::kCrashed) {
    LOG(WARNING) << "The " << data.process_type << " process " << data.pid
                 << " crashed (signal " << info.signal << ")";
    for (ChildProcessObserver& observer : Children().observers)
      observer.OnChildProcessCrashed(data, info);
  } else if (info.status == TerminationStatus::kKilled ||
             info.status == TerminationStatus::kKilledByHost) {
    for (ChildProcessObserver& observer : Children().observers)
      observer.OnChildProcessKilled(data, info);
  }
  for (ChildProcessObserver& observer : Children().observers)
    observer.OnChildProcessHostDisconnected(data, info);
  if (delegate)
    delegate->OnChildProcessExited(id, info);
}

// static
std::vector<BrowserChildProcessHost::ShutdownResult>
BrowserChildProcessHost::ShutDownAll(TimeDelta grace) {
  std::map<int, std::unique_ptr<BrowserChildProcessHost>> hosts =
      std::move(Children().hosts);
  Children().hosts.clear();
  std::vector<ShutdownResult> results;
  for (auto& [id, host] : hosts) {
    host->exited_ = true;  // no report from here on
    host->delegate_ = nullptr;
    host->exit_watcher_.reset();
    if (host->control_.is_bound())
      host->control_.Send<child_process_control::Shutdown>({});
  }
  // Wait on every pidfd together until all have ended or the grace is over.
  const TimeTicks deadline = TimeTicks::Now() + grace;
  for (;;) {
    std::vector<pollfd> waiting;
    for (auto& [id, host] : hosts) {
      if (!host->process_.TryWait())
        waiting.push_back({host->process_.pidfd(), POLLIN, 0});
    }
    if (waiting.empty())
      break;
    TimeDelta left = deadline - TimeTicks::Now();
    if (!left.is_positive())
      break;
    int ready = poll(waiting.data(), waiting.size(),
                     int(left.InMillisecondsRoundedUp()));
    if (ready < 0 && errno != EINTR)
      break;
  }
  for (auto& [id, host] : hosts) {
    ShutdownResult result;
    result.data = host->data_;
    std::optional<TerminationInfo> info = host->process_.TryWait();
    if (!info) {
      LOG(WARNING) << "The " << host->data_.process_type << " process "
                   << host->data_.pid << " did not end within "
                   << grace.InMilliseconds()
                   << " ms of the shutdown; killing it";
      host->process_.Kill();
      info = host->process_.WaitForExit();
      result.killed_after_grace = true;
    }
    result.info =
        info.value_or(TerminationInfo{TerminationStatus::kAbnormalExit});
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace engine
