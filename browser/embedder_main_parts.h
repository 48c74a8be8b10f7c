// EmbedderMainParts: the runtime's stages of the main process's start-up and
// shutdown (script environment, the application's main script, the
// lifecycle's start-up steps, remote debugging), run by the engine's browser
// main loop.
#ifndef BROWSER_EMBEDDER_MAIN_PARTS_H_
#define BROWSER_EMBEDDER_MAIN_PARTS_H_

#include <memory>
#include <optional>
#include <string>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/content/common/browser_main_parts.h"

namespace engine {
class GeolocationControl;
class IconManager;
class ProcessCommandLine;
class RemoteDebuggingPipeHandler;
class EngineScreen;
class OsWindowTable;
class SingleThreadTaskRunner;
class ToolkitState;
class ToolkitSupport;
}  // namespace engine

namespace vornelle {

class AppLifecycle;
class BrowserNetworkService;
class BrowserProcessState;
class EmbedderExtensionsBrowserClient;
class EmbedderExtensionsClient;
class EmbedderViewsDelegate;
class JsEnvironment;
class NodeEnvironment;
class NodeIntegration;
class ProcessBindings;

// Created by the browser client when the engine asks for it, owned by the
// engine's browser main loop, which calls the stages in order on the UI
// thread and deletes the parts after the last one. One per main process;
// EmbedderMainParts::Get() names it while it lives.
class EmbedderMainParts : public engine::BrowserMainParts {
 public:
  // Which remote-debugging road the command line asks for.
  enum class RemoteDebugging { kNone, kPipe, kPort };

  EmbedderMainParts();
  EmbedderMainParts(const EmbedderMainParts&) = delete;
  EmbedderMainParts& operator=(const EmbedderMainParts&) = delete;
  // Destroys the fields in the reverse of their order: the extensions
  // browser client first, the views delegate last.
  ~EmbedderMainParts() override;

  // Null before construction and after destruction.
  static EmbedderMainParts* Get();

  // The pipe when its switch is present (it wins), else the port when its
  // switch is present.
  static RemoteDebugging ChooseRemoteDebugging(
      const engine::ProcessCommandLine& command_line);

  // What the pipe handler runs, on any thread, when the client closes the
  // pipe: posts AppLifecycle::Quit() to `ui_runner`.
  static engine::OnceClosure MakeQuitOnPipeClosed(
      engine::scoped_refptr<engine::SingleThreadTaskRunner> ui_runner);

  // The held exit code, or 0 when none is held (before the main loop is
  // about to run).
  int GetExitCode() const;
  // Only while an exit code is held: stores it as the process's result and
  // returns true. Before that it changes nothing and returns false. Once the
  // script has exited the process (see OnScriptExit) or the code has been
  // fixed (see FixExitCode) that code stays: this returns true and changes
  // nothing.
  bool SetExitCode(int code);

  // The code a process ends with when its application quits: the code the
  // application gave its exit request, else its process.exitCode when that
  // is an integer, else the code held so far.
  static int ChooseExitCode(std::optional<int> requested,
                            std::optional<int> process_exit_code,
                            int held);
  // As shutdown begins, when the "exiting" event is about to report it: fixes
  // the code the process ends with at ChooseExitCode() of `requested`, the
  // environment's process.exitCode and the held code, and returns it. From
  // then on exit requests (SetExitCode, OnScriptExit, a second call) keep the
  // fixed code. Once the script has exited the process its code is the one
  // returned. UI thread.
  int FixExitCode(std::optional<int> requested);

  // What the main process's environment runs for process.exit(code) and for
  // an uncaught exception (Node passes 1 or the process's exitCode): stops
  // the script at once (nothing of it runs again), keeps `code` as the
  // process's result and begins the lifecycle's shutdown, so that the
  // process ends through the remaining stages of the main loop rather than
  // exiting on the spot; a code fixed before (see FixExitCode) stays the
  // result. Later calls do nothing. UI thread.
  void OnScriptExit(int code);
  // The code the script exited with, if it did.
  std::optional<int> script_exit_code() const { return script_exit_code_; }

  // Created on first use.
  engine::IconManager* GetIconLoader();
  engine::GeolocationControl* GetGeolocationControl();

  AppLifecycle* lifecycle() const { return lifecycle_.get(); }
  // The network service of the browser's own requests; it stops first when
  // the main loop has ended.
  BrowserNetworkService* network_service() const {
    return network_service_.get();
  }

  // engine::BrowserMainParts:
  int PreEarlyInitialization() override;
  void PostEarlyInitialization() override;
  void ToolkitInitialized() override;
  void PreCreateMainMessageLoop() override;
  int PreCreateThreads() override;
  void PostCreateThreads() override;
  int PreMainMessageLoopRun() override;
  void WillRunMainMessageLoop(engine::RunLoop& run_loop) override;
  void PostMainMessageLoopRun() override;
  void PostDestroyThreads() override;

 private:
  void StartRemoteDebugging();

  // The desktop's window table, made before the screen that reads it (unless
  // the process has one already) and gone after everything that holds
  // windows.
  std::unique_ptr<engine::OsWindowTable> window_table_;
  std::unique_ptr<EmbedderViewsDelegate> views_delegate_;
  std::unique_ptr<engine::ToolkitState> toolkit_state_;
  std::unique_ptr<engine::EngineScreen> screen_;
  std::unique_ptr<engine::ToolkitSupport> toolkit_support_;
  std::unique_ptr<BrowserProcessState> browser_process_state_;
  std::unique_ptr<BrowserNetworkService> network_service_;
  std::optional<int> exit_code_;
  std::optional<int> script_exit_code_;
  // Set by FixExitCode(): the code the "exiting" event reported.
  std::optional<int> fixed_exit_code_;
  std::unique_ptr<NodeIntegration> node_integration_;
  std::unique_ptr<ProcessBindings> process_bindings_;
  std::unique_ptr<JsEnvironment> js_environment_;
  std::shared_ptr<NodeEnvironment> node_environment_;
  std::unique_ptr<AppLifecycle> lifecycle_;
  std::unique_ptr<engine::IconManager> icon_loader_;
  std::unique_ptr<engine::GeolocationControl> geolocation_control_;
  std::unique_ptr<EmbedderExtensionsClient> extensions_client_;
  std::unique_ptr<EmbedderExtensionsBrowserClient> extensions_browser_client_;
  // Made at construction when the pipe switch is present, so that it takes
  // the client's descriptors before the process opens its own.
  std::unique_ptr<engine::RemoteDebuggingPipeHandler> pipe_handler_;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_MAIN_PARTS_H_
