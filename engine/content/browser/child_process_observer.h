// ChildProcessObserver: hears of every child process the main process runs
// (renderers, utilities, the GPU process). Registered through
// BrowserChildProcessHost::AddObserver; called on the UI thread. Nothing is
// reported of the children ended by the main process's own shutdown.
#ifndef ENGINE_CONTENT_BROWSER_CHILD_PROCESS_OBSERVER_H_
#define ENGINE_CONTENT_BROWSER_CHILD_PROCESS_OBSERVER_H_

#include <string>

#include "engine/content/browser/child_process_data.h"
#include "engine/process/termination_status.h"

namespace engine {

class ChildProcessObserver {
 public:
  virtual ~ChildProcessObserver() = default;

  // The child runs and its channel's hello arrived (data.pid is its pid).
  virtual void OnChildProcessLaunchedAndConnected(
      const ChildProcessData& data) {}
  // The launch failed; `error` says why.
  virtual void OnChildProcessLaunchFailed(const ChildProcessData& data,
                                          const std::string& error) {}
  // The child died of a crash signal (status kCrashed).
  virtual void OnChildProcessCrashed(const ChildProcessData& data,
                                     const TerminationInfo& info) {}
  // The child died of SIGKILL (status kKilled; kKilledByHost when the main
  // process killed it for lingering without its channel).
  virtual void OnChildProcessKilled(const ChildProcessData& data,
                                    const TerminationInfo& info) {}
  // The child has ended, whatever the way (after the two above when they
  // apply); its host is gone after this.
  virtual void OnChildProcessHostDisconnected(const ChildProcessData& data,
                                              const TerminationInfo& info) {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CHILD_PROCESS_OBSERVER_H_
