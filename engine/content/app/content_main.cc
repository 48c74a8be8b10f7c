// ContentMain: process-type dispatch and the main delegate's hooks.
#include "engine/content/app/content_main.h"

#include <memory>
#include <utility>
#include <variant>

#include "engine/base/at_exit.h"
#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/base/feature_list.h"
#include "engine/base/logging.h"
#include "engine/content/app/browser_main_runner.h"
#include "engine/content/app/child_main_params.h"
#include "engine/content/app/content_main_delegate.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/child/engine_test_control_switch.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/content_gpu_client.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/common/content_switches.h"
#include "engine/content/common/content_utility_client.h"
#include "engine/content/gpu/gpu_main.h"
#include "engine/content/renderer/renderer_main.h"
#include "engine/content/utility/utility_main.h"
#include "engine/crash/crash_handler_main.h"
#include "engine/process/process_switches.h"

namespace engine {
namespace {

enum class ProcessKind { kBrowser, kRenderer, kUtility, kGpu, kOther };

ProcessKind KindOf(const std::string& type) {
  if (type.empty())
    return ProcessKind::kBrowser;
  if (type == switches::kRendererProcess)
    return ProcessKind::kRenderer;
  if (type == switches::kUtilityProcess)
    return ProcessKind::kUtility;
  if (type == switches::kGpuProcess)
    return ProcessKind::kGpu;
  return ProcessKind::kOther;
}

// The engine's default clients, for a delegate that creates none. They live
// for one ContentMain run.
struct DefaultClients {
  ContentClient content;
  ContentBrowserClient browser;
  ContentGpuClient gpu;
  ContentRendererClient renderer;
  ContentUtilityClient utility;
};

void CreateFeatureList(const ProcessCommandLine& command_line) {
  if (FeatureList::GetInstance())
    return;
  if (!FeatureList::InitializeInstance(
          command_line.GetSwitchValueASCII(switches::kEnableFeatures),
          command_line.GetSwitchValueASCII(switches::kDisableFeatures))) {
    // A malformed list from the command line: run with every default.
    LOG(ERROR) << "Ignoring malformed --" << switches::kEnableFeatures
               << " or --" << switches::kDisableFeatures << " list";
    FeatureList::SetInstance(std::make_unique<FeatureList>());
  }
}

// The engine's own mains of the child types: each serves its channel until
// the main process shuts it down or goes away.
int RunChildMain(ProcessKind kind,
                 ContentClient* client,
                 ChildMainParams params) {
  switch (kind) {
    case ProcessKind::kGpu:
      return GpuMain(client->gpu(), std::move(params));
    case ProcessKind::kRenderer:
      return RendererMain(client->renderer(), std::move(params));
    case ProcessKind::kUtility:
      return UtilityMain(client->utility(), std::move(params));
    case ProcessKind::kBrowser:
    case ProcessKind::kOther:
      break;
  }
  return kContentMainUnknownProcessType;
}

int RunBrowserMain(ContentClient* client) {
  BrowserMainRunner runner(client->browser()->CreateBrowserMainParts());
  return runner.Run();
}

// Everything after the crash-handler check; |delegate| is not null.
int RunContentMain(ContentMainDelegate* delegate,
                   const ProcessCommandLine& command_line,
                   const std::string& process_type) {
  DefaultClients defaults;
  ContentClient* client = delegate->CreateContentClient();
  if (!client)
    client = &defaults.content;
  SetContentClient(client);

  if (std::optional<int> code = delegate->BasicStartupComplete())
    return *code;
  std::string snapshot_file_name = delegate->GetBrowserSnapshotFileName();
  delegate->PreSandboxStartup();
  delegate->SandboxInitialized(process_type);
  // The engine itself adds no scheme yet: every list starts empty.
  ContentSchemes schemes;
  client->AddAdditionalSchemes(&schemes);
  SetContentSchemes(std::move(schemes));

  const ProcessKind kind = KindOf(process_type);
  switch (kind) {
    case ProcessKind::kBrowser: {
      ContentBrowserClient* browser = delegate->CreateContentBrowserClient();
      ContentClientInitializer::SetBrowser(
          client, browser ? browser : &defaults.browser);
      break;
    }
    case ProcessKind::kGpu: {
      ContentGpuClient* gpu = delegate->CreateContentGpuClient();
      ContentClientInitializer::SetGpu(client, gpu ? gpu : &defaults.gpu);
      break;
    }
    case ProcessKind::kRenderer: {
      ContentRendererClient* renderer = delegate->CreateContentRendererClient();
      ContentClientInitializer::SetRenderer(
          client, renderer ? renderer : &defaults.renderer);
      break;
    }
    case ProcessKind::kUtility: {
      ContentUtilityClient* utility = delegate->CreateContentUtilityClient();
      ContentClientInitializer::SetUtility(
          client, utility ? utility : &defaults.utility);
      break;
    }
    case ProcessKind::kOther:
      break;
  }

  std::variant<int, MainFunctionParams> ran = delegate->RunProcess(
      process_type,
      MainFunctionParams{.command_line = &command_line,
                         .snapshot_file_name = std::move(snapshot_file_name)});
  if (const int* code = std::get_if<int>(&ran))
    return *code;
  MainFunctionParams& main_params = std::get<MainFunctionParams>(ran);
  if (kind == ProcessKind::kOther) {
    LOG(ERROR) << "Unknown process type \"" << process_type << "\"";
    return kContentMainUnknownProcessType;
  }

  const ContentMainDelegate::InvokedIn invoked_in =
      kind == ProcessKind::kBrowser
          ? ContentMainDelegate::InvokedIn::kBrowserProcess
          : ContentMainDelegate::InvokedIn::kChildProcess;
  if (delegate->ShouldCreateFeatureList(invoked_in))
    CreateFeatureList(command_line);
  ChildMainParams child_params{
      .command_line = main_params.command_line,
      .snapshot_file_name = std::move(main_params.snapshot_file_name)};
  if (delegate->ShouldInitializeIpc(invoked_in) &&
      kind != ProcessKind::kBrowser) {
    // The main process has no parent channel; a child without a usable
    // descriptor runs without one (its main decides what that means).
    const ProcessCommandLine::StringVector& argv = command_line.argv();
    std::vector<const char*> pointers;
    for (const std::string& arg : argv)
      pointers.push_back(arg.c_str());
    child_params.ipc_fd =
        TakeInheritedIpcFd(static_cast<int>(pointers.size()), pointers.data());
  }

  if (kind == ProcessKind::kBrowser) {
    if (std::optional<int> code = delegate->PostEarlyInitialization(invoked_in))
      return *code;
    return RunBrowserMain(client);
  }
  return RunChildMain(kind, client, std::move(child_params));
}

}  // namespace

int ContentMain(ContentMainParams params) {
  CHECK(params.delegate) << "ContentMain needs a main delegate";
  // The process's at-exit manager for the whole run: what registers with it
  // (lazy instances, process-wide caches) is torn down before ContentMain
  // returns, on this thread. It is also what refuses a nested run.
  AtExitManager exit_manager;
  // The embedder's entry may have built the command line already (it reads
  // the process type before deciding to come here).
  ProcessCommandLine::Init(params.argc, params.argv);
  const ProcessCommandLine& command_line =
      *ProcessCommandLine::ForCurrentProcess();
  // The raw value: a type with non-ASCII bytes is an unknown type, never
  // mistaken for the main process's empty one.
  const std::string process_type =
      command_line.GetSwitchValueNative(kProcessTypeSwitch);

  // The crash handler serves other processes' crashes and takes no part in
  // the embedder's start-up.
  if (process_type == kCrashHandlerProcessType) {
    return RunCrashHandlerMain(
        command_line, command_line.GetSwitchValuePath(kCrashDatabaseSwitch));
  }

  // Test controls reach into a process (crash it, read it); an executable
  // built without them takes them only from a test's environment.
  if (command_line.HasSwitch(switches::kEngineTestControl) &&
      !EngineTestControlAllowed()) {
    LOG(ERROR) << "--" << switches::kEngineTestControl
               << " is refused: this executable was built without test "
                  "controls and "
               << kEngineTestControlEnvironmentMarker << " is not set";
    return kContentMainTestControlRefused;
  }

  int exit_code = RunContentMain(params.delegate, command_line, process_type);
  // The clients belong to the delegate (or to this run): nothing may reach
  // them through the process-wide pointer once ContentMain has returned.
  SetContentClient(nullptr);
  return exit_code;
}

}  // namespace engine
