// ContentMainDelegate: the embedder's part in every process's start-up,
// called by ContentMain in a fixed order.
#ifndef ENGINE_CONTENT_APP_CONTENT_MAIN_DELEGATE_H_
#define ENGINE_CONTENT_APP_CONTENT_MAIN_DELEGATE_H_

#include <optional>
#include <string>
#include <variant>

#include "engine/content/app/main_function_params.h"

namespace engine {

class ContentBrowserClient;
class ContentClient;
class ContentGpuClient;
class ContentRendererClient;
class ContentUtilityClient;

// Owned by the embedder's process entry and alive for the whole ContentMain
// run; every hook runs on the process's main thread. The defaults describe an
// embedder that adds nothing. ContentMain calls, in order:
//
//   CreateContentClient
//   BasicStartupComplete          a returned code ends the process
//   GetBrowserSnapshotFileName
//   PreSandboxStartup
//   SandboxInitialized            the delegate sets up logging here
//   (ContentClient::AddAdditionalSchemes)
//   Create<Kind>Client            the client the process type needs: browser
//                                 (main process), GPU, renderer or utility
//   RunProcess                    a type the delegate runs itself ends here
//   ShouldCreateFeatureList
//   ShouldInitializeIpc
//   PostEarlyInitialization       main process only; a returned code ends it
//   -- the engine's main for the process type runs --
//
// The created clients are owned by the delegate and must live until it is
// destroyed (after ContentMain returns).
class ContentMainDelegate {
 public:
  // Where a question about the engine's own set-up is asked.
  enum class InvokedIn { kBrowserProcess, kChildProcess };

  ContentMainDelegate() = default;
  ContentMainDelegate(const ContentMainDelegate&) = delete;
  ContentMainDelegate& operator=(const ContentMainDelegate&) = delete;
  virtual ~ContentMainDelegate() = default;

  // Null: the engine uses a default ContentClient of its own.
  virtual ContentClient* CreateContentClient() { return nullptr; }

  // The process ends with the returned code; std::nullopt goes on.
  virtual std::optional<int> BasicStartupComplete() { return std::nullopt; }

  // The script-engine snapshot the process should load, a file name in the
  // executable's directory; empty: the engine's default snapshot.
  virtual std::string GetBrowserSnapshotFileName() { return std::string(); }

  virtual void PreSandboxStartup() {}

  // |process_type| is empty in the main process. Linux processes are not
  // sandboxed by the engine, so this follows PreSandboxStartup at once.
  virtual void SandboxInitialized(const std::string& process_type) {}

  // Null: the process runs with the engine's default client of that kind.
  virtual ContentBrowserClient* CreateContentBrowserClient() { return nullptr; }
  virtual ContentGpuClient* CreateContentGpuClient() { return nullptr; }
  virtual ContentRendererClient* CreateContentRendererClient() {
    return nullptr;
  }
  virtual ContentUtilityClient* CreateContentUtilityClient() { return nullptr; }

  // Lets the delegate run a process type itself: return the exit code. Hand
  // |params| back to let the engine run its own main for the type.
  virtual std::variant<int, MainFunctionParams> RunProcess(
      const std::string& process_type,
      MainFunctionParams params) {
    return params;
  }

  // true: the engine creates the feature list from the command line's
  // feature switches; false: the delegate installs it (in
  // PostEarlyInitialization for the main process).
  virtual bool ShouldCreateFeatureList(InvokedIn invoked_in) { return true; }
  // true: the engine takes the process's IPC channel descriptor now (in a
  // child, the one --engine-ipc-fd names) and hands it to the child's main
  // (ChildMainParams); false: the delegate does it.
  virtual bool ShouldInitializeIpc(InvokedIn invoked_in) { return true; }

  // The main process ends with the returned code; std::nullopt goes on.
  virtual std::optional<int> PostEarlyInitialization(InvokedIn invoked_in) {
    return std::nullopt;
  }
};

}  // namespace engine

#endif  // ENGINE_CONTENT_APP_CONTENT_MAIN_DELEGATE_H_
