// ServiceProcessHost: starts a utility process running one service, the one
// its utility client registered under the interface's name, and binds the
// caller's receiver end there. ServiceProcessObserver hears of every service
// process's launch and end.
//
//   ipc::Remote<MyService> remote;
//   ServiceProcessHostOptions options;
//   options.display_name = "Indexer";
//   int id = ServiceProcessHost::Launch(remote.BindNewPipeAndPassReceiver(),
//                                       std::move(options));
//
// A service that ends its process with its own code closes its receiver with
// that code as the disconnect reason first (see UtilityProcessExit): the
// reason arrives at the remote's disconnect-with-reason handler exactly as
// the service sent it, as an unsigned 32-bit code, so an exit code of -1
// reads 4294967295 there. The observer's exit code is the process's own as
// waitid reports it (0..255; -1 is 255), or 128 + the signal number.
//
// Threading: UI thread; the IO thread must run (ThreadRole::kIO).
#ifndef ENGINE_CONTENT_BROWSER_SERVICE_PROCESS_HOST_H_
#define ENGINE_CONTENT_BROWSER_SERVICE_PROCESS_HOST_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/process/child_process_launcher.h"
#include "engine/process/scoped_fd.h"
#include "engine/process/termination_status.h"

namespace engine {

struct ServiceProcessInfo {
  ServiceProcessInfo();
  ServiceProcessInfo(ServiceProcessInfo&&) noexcept;
  ServiceProcessInfo& operator=(ServiceProcessInfo&&) noexcept;
  ~ServiceProcessInfo();

  int child_process_id = 0;  // the engine's id, from 1
  pid_t pid = 0;             // 0: the launch failed
  std::string error;         // why it failed
  // The parent's read ends of the streams launched as kPipe (else invalid).
  // The launched callback may take them (mutable, as the info reaches it
  // const); those it leaves are closed after it.
  mutable ScopedFd stdout_read;
  mutable ScopedFd stderr_read;
};

struct ServiceProcessHostOptions {
  ServiceProcessHostOptions();
  ServiceProcessHostOptions(ServiceProcessHostOptions&&) noexcept;
  ServiceProcessHostOptions& operator=(ServiceProcessHostOptions&&) noexcept;
  ~ServiceProcessHostOptions();

  // Shown in process lists and metrics; empty: the service's interface name.
  std::string display_name;
  // Each "--name" or "--name=value" (the name not empty). Anything else, or
  // a switch the host reserves (the type, channel, identity and test-control
  // switches), fails the launch.
  std::vector<std::string> extra_switches;
  // The child's working directory; std::nullopt: the main process's. One the
  // child cannot enter fails the launch.
  std::optional<NativePath> current_directory;
  // The child's environment: the main process's (or, with the flag, none)
  // plus these changes in order (a value sets, std::nullopt removes).
  bool clear_environment = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Standard input is always the null device.
  StdioMode stdout_mode = StdioMode::kInherit;
  StdioMode stderr_mode = StdioMode::kInherit;
  // Recorded only: Linux utility processes run without a sandbox.
  std::string sandbox_kind;
  // Runs on UI once the child runs (pid > 0; posted, after Launch returned)
  // or the launch failed (pid 0, `error` says why; run before Launch
  // returns).
  OnceCallback<void(const ServiceProcessInfo& info)> launched;
};

// The standard streams of a list of modes: entry 0 is input, 1 output, 2
// error, by exact text: "pipe", "inherit", "ignore" (the null device). A list
// shorter than three entries takes the defaults for the missing ones
// (ignore, inherit, inherit); an unknown text is inherit; entries past the
// third are not read.
struct StandardStreamModes {
  StdioMode in = StdioMode::kNull;
  StdioMode out = StdioMode::kInherit;
  StdioMode err = StdioMode::kInherit;
};
StandardStreamModes StandardStreamModesFromList(
    const std::vector<std::string>& list);

// What observers learn of a service process.
struct ServiceProcessRecord {
  int child_process_id = 0;
  pid_t pid = 0;
  std::string service_name;  // the interface name it runs
  std::string display_name;
};

class ServiceProcessObserver {
 public:
  virtual ~ServiceProcessObserver() = default;
  // UI thread, after the launched callback's task.
  virtual void OnServiceProcessLaunched(const ServiceProcessRecord& record) {}
  // The process ended by itself: `status` kNormalExit or kAbnormalExit,
  // `exit_code` as waitid reported it; or by a signal other than a crash
  // or SIGKILL (kAbnormalExit, 128 + the signal).
  virtual void OnServiceProcessTerminated(const ServiceProcessRecord& record,
                                          TerminationStatus status,
                                          int exit_code) {}
  // The process died of a crash signal (kCrashed) or SIGKILL (kKilled, or
  // kKilledByHost when the main process ended it for lingering without its
  // channel); `exit_code` is 128 + the signal number.
  virtual void OnServiceProcessCrashed(const ServiceProcessRecord& record,
                                       TerminationStatus status,
                                       int exit_code) {}
};

class ServiceProcessHost {
 public:
  ServiceProcessHost() = delete;

  // Launches a utility process and binds `receiver` there to the service
  // registered under I::kName. Returns the engine child id, or 0 on a launch
  // failure (with `launched` told why, synchronously; nothing is left
  // running or listed). UI thread.
  template <typename I>
  static int Launch(ipc::PendingReceiver<I> receiver,
                    ServiceProcessHostOptions options) {
    return LaunchByName(I::kName, receiver.PassEndpoint(), std::move(options));
  }
  // The same by interface name.
  static int LaunchByName(const std::string& service_name,
                          ipc::ScopedEndpoint receiver,
                          ServiceProcessHostOptions options);

  // Ends a running service process: SIGTERM (or SIGKILL with `force`)
  // through its pidfd. False when no such service process runs.
  static bool Terminate(int child_process_id, bool force);

  static void AddObserver(ServiceProcessObserver* observer);
  static void RemoveObserver(ServiceProcessObserver* observer);
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SERVICE_PROCESS_HOST_H_
