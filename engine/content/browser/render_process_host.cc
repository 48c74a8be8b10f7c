// Renderer processes as the main process hosts them.
#include "engine/content/browser/render_process_host.h"

#include <map>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/child_process_launcher.h"
#include "engine/content/browser/process_access_policy.h"
#include "engine/content/common/content_switches.h"

namespace engine {
namespace {

std::map<int, std::unique_ptr<RenderProcessHost>>& RenderProcessHosts() {
  static NoDestructor<std::map<int, std::unique_ptr<RenderProcessHost>>> hosts;
  return *hosts;
}

}  // namespace

// static
RenderProcessHost* RenderProcessHost::Create(WebContents* for_contents) {
  const int id = ChildProcessLauncher::AllocateChildProcessId();
  auto* host = new RenderProcessHost(id);
  RenderProcessHosts().emplace(id, std::unique_ptr<RenderProcessHost>(host));
  host->launching_for_ = for_contents;
  host->Launch();
  host->launching_for_ = nullptr;
  return host;
}

// static
RenderProcessHost* RenderProcessHost::FromId(int id) {
  auto it = RenderProcessHosts().find(id);
  return it == RenderProcessHosts().end() ? nullptr : it->second.get();
}

// static
void RenderProcessHost::DestroyAll() {
  std::map<int, std::unique_ptr<RenderProcessHost>> hosts =
      std::move(RenderProcessHosts());
  RenderProcessHosts().clear();
  for (auto& [id, host] : hosts)
    host->ended_ = true;
  hosts.clear();
}

RenderProcessHost::RenderProcessHost(int id) : id_(id) {
  GetProcessAccessPolicy().Add(id_);
}

RenderProcessHost::~RenderProcessHost() {
  for (RenderProcessHostObserver& observer : observers_)
    observer.RenderProcessHostDestroyed(this);
  if (BrowserChildProcessHost* child = BrowserChildProcessHost::FromId(id_))
    child->ClearDelegate();
  GetProcessAccessPolicy().Remove(id_);
}

int RenderProcessHost::GetPid() const {
  BrowserChildProcessHost* child = BrowserChildProcessHost::FromId(id_);
  return child ? child->data().pid : 0;
}

void RenderProcessHost::AddObserver(RenderProcessHostObserver* observer) {
  observers_.AddObserver(observer);
}

void RenderProcessHost::RemoveObserver(RenderProcessHostObserver* observer) {
  observers_.RemoveObserver(observer);
}

void RenderProcessHost::Launch() {
  BrowserChildProcessHost::LaunchParams params;
  params.process_type = switches::kRendererProcess;
  params.name = "renderer";
  params.options.stdin_mode = StdioMode::kNull;
  params.delegate = this;
  params.binders.emplace_back(
      RendererHost::kName,
      BindRepeating(&RenderProcessHost::BindRendererHost,
                    weak_factory_.GetWeakPtr()));
  std::string error;
  BrowserChildProcessHost* child =
      BrowserChildProcessHost::Launch(std::move(params), id_, &error);
  if (!child) {
    // Told from a task: the caller has not yet had a chance to observe.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&RenderProcessHost::ReportEnd,
                            weak_factory_.GetWeakPtr(), TerminationInfo{}));
    return;
  }
  alive_ = true;
  // Sends wait in the pipe, in order, until the renderer binds it.
  child->BindInterfaceInChild(
      RendererControl::kName,
      control_.BindNewPipeAndPassReceiver().PassEndpoint());
  // Bound now, while the renderer's main thread is free to take it.
  call_stack_.reset();
  child->BindInterfaceInChild(
      RendererCallStack::kName,
      call_stack_.BindNewPipeAndPassReceiver().PassEndpoint());
}

void RenderProcessHost::BindRendererHost(ipc::ScopedEndpoint end) {
  if (renderer_host_) {
    ReportBadMessage("a second RendererHost");
    return;
  }
  renderer_host_ = std::make_unique<ipc::Receiver<RendererHost>>(
      ipc::PendingReceiver<RendererHost>(std::move(end)));
  renderer_host_->On<renderer_host::Ready>(
      BindRepeating(&RenderProcessHost::OnReady, weak_factory_.GetWeakPtr()));
}

void RenderProcessHost::OnReady(ChildControlEmptyRecord) {
  if (ready_) {
    ReportBadMessage("Ready twice");
    return;
  }
  ready_ = true;
  for (RenderProcessHostObserver& observer : observers_)
    observer.RenderProcessReady(this);
}

namespace {

// How long a renderer with nothing left to host has to end by itself.
TimeDelta g_shutdown_grace = TimeDelta::FromSeconds(3);

}  // namespace

// static
void RenderProcessHost::SetShutdownGraceForTesting(TimeDelta grace) {
  g_shutdown_grace = grace;
}

void RenderProcessHost::RemoveFrame() {
  if (--frame_count_ > 0 || !alive_)
    return;
  // Nothing left to host: the renderer ends by itself (exit 0).
  if (BrowserChildProcessHost* child = BrowserChildProcessHost::FromId(id_))
    child->control().Send<child_process_control::Shutdown>({});
  // A renderer whose page never yields (a script in an endless loop) never
  // reads that request, and would spin on with no page to show: it is ended
  // once the grace is over.
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<RenderProcessHost> host) {
            if (!host || !host->alive_ || host->frame_count_ > 0)
              return;
            LOG(WARNING) << "Renderer " << host->id_ << " (pid "
                         << host->GetPid()
                         << ") did not end when asked; ending it";
            host->Kill();
          },
          weak_factory_.GetWeakPtr()),
      g_shutdown_grace);
}

void RenderProcessHost::ReportBadMessage(const std::string& reason) {
  if (!alive_)
    return;
  LOG(ERROR) << "Bad message from renderer " << id_ << " (pid " << GetPid()
             << "): " << reason << "; ending it";
  if (BrowserChildProcessHost* child = BrowserChildProcessHost::FromId(id_))
    child->KillAsHost();
}

bool RenderProcessHost::Kill() {
  BrowserChildProcessHost* child = BrowserChildProcessHost::FromId(id_);
  return alive_ && child && child->Terminate(/*force=*/true);
}

void RenderProcessHost::OnChildProcessExited(int child_process_id,
                                             const TerminationInfo& info) {
  ReportEnd(info);
}

void RenderProcessHost::ReportEnd(TerminationInfo info) {
  if (ended_)
    return;
  ended_ = true;
  alive_ = false;
  ready_ = false;
  control_.reset();
  call_stack_.reset();
  renderer_host_.reset();
  for (RenderProcessHostObserver& observer : observers_)
    observer.RenderProcessExited(this, info);
  // The host goes once the observers have been told (not within their
  // calls, which may still hold it).
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(
                     [](int id) {
                       auto it = RenderProcessHosts().find(id);
                       if (it != RenderProcessHosts().end())
                         RenderProcessHosts().erase(it);
                     },
                     id_));
}

}  // namespace engine
