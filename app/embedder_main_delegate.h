// EmbedderMainDelegate: the runtime's part in every process's start-up
// (paths, logging, the engine's feature list and IPC set-up).
#ifndef APP_EMBEDDER_MAIN_DELEGATE_H_
#define APP_EMBEDDER_MAIN_DELEGATE_H_

#include <optional>
#include <string>
#include <variant>

#include "engine/content/app/content_main_delegate.h"

namespace vornelle {

// Set (to anything) in the main process's environment to run renderers
// without the sandbox unless --enable-sandbox is given.
inline constexpr char kDisableSandboxVariable[] = "VORNELLE_DISABLE_SANDBOX";

// The main process's script-engine snapshot when fuse 6 is on.
inline constexpr char kBrowserSnapshotFileName[] =
    "vornelle_browser_isolate_v8.bin";

// Lives on the process entry's stack for the whole ContentMain run; every
// hook runs on the main thread.
class EmbedderMainDelegate : public engine::ContentMainDelegate {
 public:
  EmbedderMainDelegate();
  ~EmbedderMainDelegate() override;

  // engine::ContentMainDelegate:
  std::optional<int> BasicStartupComplete() override;
  std::string GetBrowserSnapshotFileName() override;
  void PreSandboxStartup() override;
  void SandboxInitialized(const std::string& process_type) override;
  std::variant<int, engine::MainFunctionParams> RunProcess(
      const std::string& process_type,
      engine::MainFunctionParams params) override;
  bool ShouldCreateFeatureList(InvokedIn invoked_in) override;
  bool ShouldInitializeIpc(InvokedIn invoked_in) override;
  std::optional<int> PostEarlyInitialization(InvokedIn invoked_in) override;
};

}  // namespace vornelle

#endif  // APP_EMBEDDER_MAIN_DELEGATE_H_
