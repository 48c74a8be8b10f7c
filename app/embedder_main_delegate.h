// EmbedderMainDelegate: the runtime's part in every process's start-up
// (paths, logging, the engine's feature list and IPC set-up).
#ifndef APP_EMBEDDER_MAIN_DELEGATE_H_
#define APP_EMBEDDER_MAIN_DELEGATE_H_

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/content/app/content_main_delegate.h"

namespace engine {
class MainThreadProfiler;
}

namespace vornelle {

class EmbedderBrowserClient;
class EmbedderContentClient;
class EmbedderGpuClient;
class EmbedderRendererClientBase;
class EmbedderUtilityClient;

// Set (to anything) in the main process's environment to run renderers
// without the sandbox unless --enable-sandbox is given.
inline constexpr char kDisableSandboxVariable[] = "VORNELLE_DISABLE_SANDBOX";

// The main process's script-engine snapshot when fuse 6 is on.
inline constexpr char kBrowserSnapshotFileName[] =
    "vornelle_browser_isolate_v8.bin";

// Lives on the process entry's stack for the whole ContentMain run; every
// hook runs on the main thread. Owns the clients it creates for the engine;
// a hook that runs again replaces its client. The clients die with the
// delegate, in the reverse order of the fields.
class EmbedderMainDelegate : public engine::ContentMainDelegate {
 public:
  EmbedderMainDelegate();
  ~EmbedderMainDelegate() override;

  // engine::ContentMainDelegate:
  engine::ContentClient* CreateContentClient() override;
  std::optional<int> BasicStartupComplete() override;
  std::string GetBrowserSnapshotFileName() override;
  void PreSandboxStartup() override;
  void SandboxInitialized(const std::string& process_type) override;
  std::variant<int, engine::MainFunctionParams> RunProcess(
      const std::string& process_type,
      engine::MainFunctionParams params) override;
  engine::ContentBrowserClient* CreateContentBrowserClient() override;
  engine::ContentGpuClient* CreateContentGpuClient() override;
  // The sandboxed client unless IsRendererSandboxEnabled() answers false for
  // the process's command line.
  engine::ContentRendererClient* CreateContentRendererClient() override;
  engine::ContentUtilityClient* CreateContentUtilityClient() override;
  bool ShouldCreateFeatureList(InvokedIn invoked_in) override;
  bool ShouldInitializeIpc(InvokedIn invoked_in) override;
  std::optional<int> PostEarlyInitialization(InvokedIn invoked_in) override;

  // Made in BasicStartupComplete; not started by the delegate.
  engine::MainThreadProfiler* main_thread_profiler() const {
    return main_thread_profiler_.get();
  }

 private:
  std::unique_ptr<EmbedderBrowserClient> browser_client_;
  std::unique_ptr<EmbedderContentClient> content_client_;
  std::unique_ptr<EmbedderGpuClient> gpu_client_;
  std::unique_ptr<EmbedderRendererClientBase> renderer_client_;
  std::unique_ptr<EmbedderUtilityClient> utility_client_;
  std::unique_ptr<engine::MainThreadProfiler> main_thread_profiler_;
};

}  // namespace vornelle

#endif  // APP_EMBEDDER_MAIN_DELEGATE_H_
