// RenderProcessHost: the main process's side of one renderer process: its
// launch (through BrowserChildProcessHost), RendererControl, the routing ids
// of its frames, its file grants (ProcessAccessPolicy) and the end of the
// process as its observers and frames hear of it. One per browsing instance
// (see SiteInstance); the renderer is shut down once it hosts no frame.
//
// A renderer message that does not fit the state it is about is a bad
// message: ReportBadMessage logs it and kills that renderer (status
// kKilledByHost), never anything else.
//
// Ownership: hosts are kept in one list of the process from Create() until
// their process has ended and been reported. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_PROCESS_HOST_H_
#define ENGINE_CONTENT_BROWSER_RENDER_PROCESS_HOST_H_

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/observer_list.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/interfaces/renderer_call_stack.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/interfaces/renderer_host.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/process/termination_status.h"

namespace engine {

class RenderProcessHost;
class WebContents;

class RenderProcessHostObserver {
 public:
  virtual ~RenderProcessHostObserver() = default;
  // The renderer sent RendererHost.Ready.
  virtual void RenderProcessReady(RenderProcessHost* host) {}
  // The renderer ended (or could not be launched); the host goes after this.
  virtual void RenderProcessExited(RenderProcessHost* host,
                                   const TerminationInfo& info) {}
  virtual void RenderProcessHostDestroyed(RenderProcessHost* host) {}
};

class RenderProcessHost : public BrowserChildProcessHost::Delegate {
 public:
  // A new host whose renderer is launched at once. Never null: a launch
  // that fails is reported to observers (status kLaunchFailed) from a task.
  // `for_contents` is the web contents whose page needs it, if any: the
  // embedder's command-line hook may ask for it during the launch.
  static RenderProcessHost* Create(WebContents* for_contents = nullptr);
  static RenderProcessHost* FromId(int id);
  // The main process's shutdown (and a test's end), after its children were
  // shut down: every host goes, without reports.
  static void DestroyAll();

  RenderProcessHost(const RenderProcessHost&) = delete;
  RenderProcessHost& operator=(const RenderProcessHost&) = delete;
  ~RenderProcessHost() override;

  int GetId() const { return id_; }
  // While the renderer is being launched (the browser client's command-line
  // hook runs then), the web contents it is launched for; null otherwise.
  WebContents* GetContentsBeingLaunchedFor() const {
    return launching_for_;
  }
  // The renderer's pid; 0 before launch or after a failed one.
  int GetPid() const;
  bool IsReady() const { return ready_; }
  // Whether the process runs (launched and not yet ended).
  bool IsAlive() const { return alive_; }

  void AddObserver(RenderProcessHostObserver* observer);
  void RemoveObserver(RenderProcessHostObserver* observer);

  // Sends are queued in order until the renderer connects.
  ipc::Remote<RendererControl>& renderer_control() { return control_; }
  // Answered by the renderer's IO thread, also while its page is busy;
  // unbound before launch.
  ipc::Remote<RendererCallStack>& renderer_call_stack() { return call_stack_; }

  // Routing ids of this process, from 1.
  int32_t AllocateRoutingId() { return ++last_routing_id_; }
  // Frames count their host: when the last one goes, the renderer is asked
  // to end, and killed if it has not within a grace (3 seconds).
  void AddFrame() { ++frame_count_; }
  void RemoveFrame();
  static void SetShutdownGraceForTesting(TimeDelta grace);

  // Logs `reason` and kills the renderer (kKilledByHost). Does nothing once
  // it has ended.
  void ReportBadMessage(const std::string& reason);
  // Kills the renderer (tests, a hung page).
  bool Kill();

 private:
  explicit RenderProcessHost(int id);

  void Launch();
  void BindRendererHost(ipc::ScopedEndpoint end);
  void OnReady(ChildControlEmptyRecord);
  void ReportEnd(TerminationInfo info);

  // BrowserChildProcessHost::Delegate:
  void OnChildProcessExited(int child_process_id,
                            const TerminationInfo& info) override;

  const int id_;
  WebContents* launching_for_ = nullptr;
  bool ready_ = false;
  bool alive_ = false;
  bool ended_ = false;
  int frame_count_ = 0;
  int32_t last_routing_id_ = 0;
  ipc::Remote<RendererControl> control_;
  ipc::Remote<RendererCallStack> call_stack_;
  std::unique_ptr<ipc::Receiver<RendererHost>> renderer_host_;
  ObserverList<RenderProcessHostObserver> observers_;
  WeakPtrFactory<RenderProcessHost> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_PROCESS_HOST_H_
