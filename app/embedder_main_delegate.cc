// The runtime's main delegate.
#include "app/embedder_main_delegate.h"

#include <memory>
#include <string_view>

#include "app/crash_reporter_start.h"
#include "app/embedder_content_client.h"
#include "app/embedder_crash_client.h"
#include "app/embedder_gpu_client.h"
#include "app/embedder_paths.h"
#include "app/logging_setup.h"
#include "app/process_entry.h"
#include "app/relauncher.h"
#include "browser/app_process_hooks.h"
#include "browser/embedder_browser_client.h"
#include "common/crash_keys.h"
#include "common/feature_list_setup.h"
#include "common/fuses.h"
#include "engine/base/base_paths.h"
#include "engine/base/command_line.h"
#include "engine/base/environment.h"
#include "engine/base/feature_list.h"
#include "engine/base/logging.h"
#include "engine/base/path_service.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/app/main_thread_profiler.h"
#include "engine/content/common/content_switches.h"
#include "engine/content/common/resource_bundle.h"
#include "engine/crash/crash_reporter_client.h"
#include "engine/process/process_switches.h"
#include "renderer/embedder_renderer_client.h"
#include "renderer/embedder_sandboxed_renderer_client.h"
#include "utility/embedder_utility_client.h"

namespace vornelle {

// Sets up each process of the runtime through hooks the engine calls as the process starts. The
// early hooks adjust the command line, register paths, load resources and prepare crash reporting;
// later ones start logging, choose what the process runs and create the client for its kind. The
// process type switch, empty in the main process, decides most branches. Each created client is
// kept in a member and returned as a plain pointer, so it is valid only while this delegate lives
// and the member is not replaced.
static_assert(std::string_view(kBrowserSnapshotFileName).size() == 31);

EmbedderMainDelegate::EmbedderMainDelegate() = default;
EmbedderMainDelegate::~EmbedderMainDelegate() = default;

engine::ContentClient* EmbedderMainDelegate::CreateContentClient() {
  content_client_ = std::make_unique<EmbedderContentClient>();
  return content_client_.get();
}

std::optional<int> EmbedderMainDelegate::BasicStartupComplete() {
  engine::ProcessCommandLine* command_line =
      engine::ProcessCommandLine::ForCurrentProcess();
  // Only the variable's presence counts; its value is not read. The switch is added to the current
  // process's own command line, where later readers find it.
  if (engine::ProcessEnvironment::Has(kDisableSandboxVariable))
    command_line->AppendSwitch(engine::switches::kNoSandbox);
  // Kept in a member so that the profiler lives on after this hook returns.
  main_thread_profiler_ = std::make_unique<engine::MainThreadProfiler>();
  // The engine's own provider needs no registration.
  RegisterEmbedderPathProvider();
  return std::nullopt;
}

std::string EmbedderMainDelegate::GetBrowserSnapshotFileName() {
  const bool is_main_process =
      engine::ProcessCommandLine::ForCurrentProcess()
          ->GetSwitchValueNative(engine::kProcessTypeSwitch)
          .empty();
  // Both conditions are needed: a child gets the empty name even when the fuse is set.
  if (is_main_process && IsBuildFuseSet(BuildFuse::kRuntimeSnapshotFile))
    return kBrowserSnapshotFileName;
  return std::string();
}

void EmbedderMainDelegate::PreSandboxStartup() {
  const engine::ProcessCommandLine& command_line =
      *engine::ProcessCommandLine::ForCurrentProcess();
  const engine::NativePath user_data =
      command_line.GetSwitchValuePath(engine::switches::kUserDataDir);
  // Skipped when the switch is missing or empty. If the directory cannot be used, the error is
  // logged and startup goes on.
  if (!user_data.empty() &&
      !engine::PathService::OverrideAndCreateIfNeeded(
          engine::DIR_USER_DATA, user_data, /*is_absolute=*/false,
          /*create=*/true)) {
    LOG(ERROR) << "Cannot use the user-data directory " << user_data.value();
  }

  const std::string process_type =
      command_line.GetSwitchValueNative(engine::kProcessTypeSwitch);
  // The main process loads its resources once the application could have
  // chosen its locale (in its main parts).
  if (process_type == engine::switches::kRendererProcess ||
      process_type == engine::switches::kUtilityProcess) {
    // The locale comes from --lang; an absent or empty switch passes on an empty string. Other
    // child kinds, such as the GPU process, load no bundle here.
    engine::ResourceBundle::InitSharedInstance(
        command_line.GetSwitchValueASCII(engine::switches::kLang));
  }
  // Every process has the client (and its dump directory) from here on. The
  // main process starts crash reporting when its script asks for it;
  // children report for the types the client enables.
  EmbedderCrashClient::Create();
  // The parameters are read before reporting is initialised so that they are on the client when it
  // starts. The main process skips both steps, and its parameters come from
  // StartMainProcessCrashReporting instead.
  if (!process_type.empty()) {
    // A child's reports carry the main process's global parameters.
    ReadChildCrashSwitches(command_line);
    engine::InitializeCrashReporting(/*initial_client=*/false, process_type);
  }
  SetProcessTypeCrashKey(process_type);
  SetPlatformCrashKey();
}

void EmbedderMainDelegate::SandboxInitialized(const std::string& process_type) {
  // An empty type means the main process, so only that one asks for the first phase; children set
  // up their logging in this single call.
  InitLogging(*engine::ProcessCommandLine::ForCurrentProcess(),
              /*first_phase=*/process_type.empty());
}

std::variant<int, engine::MainFunctionParams> EmbedderMainDelegate::RunProcess(
    const std::string& process_type,
    engine::MainFunctionParams params) {
  // The relauncher is the one type handled here, and its result is returned as the int. For every
  // other type the params go back unchanged.
  if (process_type == kRelauncherProcessType)
    return RunRelauncherProcess();
  return params;
}

engine::ContentBrowserClient*
EmbedderMainDelegate::CreateContentBrowserClient() {
  // One browser client exists at a time: the old one goes first.
  browser_client_.reset();
  // The reset above matters because a plain assignment would build the new client while the old
  // one still existed. InitLogging goes along as a function pointer, so the browser client can run
  // it without reaching into this delegate.
  browser_client_ = std::make_unique<EmbedderBrowserClient>(&InitLogging);
  return browser_client_.get();
}

engine::ContentGpuClient* EmbedderMainDelegate::CreateContentGpuClient() {
  gpu_client_ = std::make_unique<EmbedderGpuClient>();
  return gpu_client_.get();
}

engine::ContentRendererClient*
EmbedderMainDelegate::CreateContentRendererClient() {
  // One renderer client exists at a time: the old one goes first.
  renderer_client_.reset();
  // Decided from the command line each time a client is created, so switches must be final by
  // then. The two classes are separate clients for sandboxed and unsandboxed renderers.
  if (IsRendererSandboxEnabled(
          *engine::ProcessCommandLine::ForCurrentProcess())) {
    renderer_client_ = std::make_unique<EmbedderSandboxedRendererClient>();
  } else {
    renderer_client_ = std::make_unique<EmbedderRendererClient>();
  }
  return renderer_client_.get();
}

engine::ContentUtilityClient*
EmbedderMainDelegate::CreateContentUtilityClient() {
  utility_client_ = std::make_unique<EmbedderUtilityClient>();
  return utility_client_.get();
}

// Children leave the feature list to the engine. The main process declines, because
// PostEarlyInitialization creates it through InitFeatureList.
bool EmbedderMainDelegate::ShouldCreateFeatureList(InvokedIn invoked_in) {
  return invoked_in == InvokedIn::kChildProcess;
}

// The same split as for the feature list: the engine is asked to set up IPC in children only.
bool EmbedderMainDelegate::ShouldInitializeIpc(InvokedIn invoked_in) {
  return invoked_in == InvokedIn::kChildProcess;
}

std::optional<int> EmbedderMainDelegate::PostEarlyInitialization(
    InvokedIn invoked_in) {
  InitFeatureList();
  // Static, so the table outlives this call; only its address is handed over below. Through these
  // pointers the browser code reaches the relaunch and crash functions of the app layer.
  static constexpr AppProcessHooks kProcessHooks = {
      .relaunch = &StartRelaunch,
      .sandbox_switch = kEnableSandboxSwitch,
      .start_crash_reporting = &StartMainProcessCrashReporting,
      .set_crash_upload_consent = &SetCrashUploadConsent,
      .get_crash_upload_consent = &GetCrashUploadConsent,
      .append_child_crash_switches = &AppendChildCrashSwitches,
  };
  // Must happen before the browser main loop, since script running there can ask for a relaunch or
  // for crash reporting.
  SetAppProcessHooks(&kProcessHooks);
  // The browser main loop runs next.
  return std::nullopt;
}

}  // namespace vornelle
