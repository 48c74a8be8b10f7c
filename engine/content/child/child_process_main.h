// ChildProcessMain: the part of a child process's main that every child kind
// (renderer, utility, GPU) shares. It gives the main thread an executor (IO
// pump), starts the IO thread, makes the channel to the main process (kChild)
// from the inherited descriptor, serves ChildProcessControl (and, under
// --engine-test-control, EngineTestControl), and runs the main thread's loop
// until ChildProcessControl.Shutdown, the channel's disconnect or Quit().
//
//   ChildProcessMain main(std::move(params), "utility");
//   if (!main.Initialize()) return kChildExitNoChannel;
//   main.AddInterfaceBinder(...);   // the kind's own interfaces
//   main.Start();
//   ... the client's start hook ...
//   return main.Run();
//
// Threading: created, used and destroyed on the child's main thread; one per
// process (Get() finds it for code with no handle, such as
// UtilityProcessExit).
#ifndef ENGINE_CONTENT_CHILD_CHILD_PROCESS_MAIN_H_
#define ENGINE_CONTENT_CHILD_CHILD_PROCESS_MAIN_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/content/app/child_main_params.h"
#include "engine/ipc/channel.h"

namespace engine {

class RunLoop;
class ScopedThreadRole;
class SingleThreadTaskExecutor;
class Thread;

// Exit codes of a child whose start failed.
// No usable channel descriptor, or the IO thread did not start.
inline constexpr int kChildExitNoChannel = 2;
// --engine-test-control in an executable that refuses it.
inline constexpr int kChildExitTestControlRefused = 3;

class ChildProcessMain {
 public:
  ChildProcessMain(ChildMainParams params, std::string process_type);
  ChildProcessMain(const ChildProcessMain&) = delete;
  ChildProcessMain& operator=(const ChildProcessMain&) = delete;
  // Shuts the channel down and stops the IO thread.
  ~ChildProcessMain();

  // The one live instance, or null. Main thread.
  static ChildProcessMain* Get();

  // Starts the IO thread and makes the channel. False, with the reason
  // logged, when there is no usable descriptor or no IO thread; the caller
  // then exits with kChildExitNoChannel.
  [[nodiscard]] bool Initialize();
  // Adds a binder for the main process's requests of `name` (on the main
  // thread). Before Start(); after Initialize().
  void AddInterfaceBinder(const std::string& name,
                          ipc::Channel::InterfaceBinder binder);
  // Adds the control binders and starts the channel.
  void Start();
  // Runs the main thread's loop until Quit(), Shutdown or the channel's
  // disconnect; returns the exit code (0 unless Quit() gave another).
  int Run();
  // Ends Run() with `exit_code` (the first request wins). Main thread.
  void Quit(int exit_code);

  ipc::Channel* channel() const { return channel_.get(); }
  // The main process's pid from its hello; 0 before it arrived.
  pid_t parent_pid() const { return channel_ ? channel_->peer_pid() : 0; }
  const std::string& process_type() const { return process_type_; }
  const ProcessCommandLine* command_line() const {
    return params_.command_line;
  }
  bool test_control() const { return test_control_; }

 private:
  class ControlService;

  void OnChannelDisconnected();

  ChildMainParams params_;
  const std::string process_type_;
  const bool test_control_;
  std::unique_ptr<SingleThreadTaskExecutor> executor_;
  std::unique_ptr<Thread> io_thread_;
  std::unique_ptr<ScopedThreadRole> io_role_;
  scoped_refptr<ipc::Channel> channel_;
  std::unique_ptr<RunLoop> run_loop_;
  std::optional<int> exit_code_;
  bool ignore_shutdown_ = false;         // test control
  bool linger_without_channel_ = false;  // test control
  // Bound on the main thread; destroyed before the channel and the executor.
  std::unique_ptr<ControlService> control_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_CHILD_CHILD_PROCESS_MAIN_H_
