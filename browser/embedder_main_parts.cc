// The runtime's browser main parts: every stage of the main process's
// start-up and shutdown.
#include "browser/embedder_main_parts.h"

#include <utility>
#include <vector>

#include "browser/app_lifecycle.h"
#include "browser/browser_process_state.h"
#include "browser/embedder_browser_client.h"
#include "browser/embedder_browser_context.h"
#include "browser/embedder_web_ui_controller_factory.h"
#include "browser/extensions/builtin_plugins.h"
#include "browser/extensions/embedder_extensions_browser_client.h"
#include "browser/extensions/embedder_extensions_client.h"
#include "browser/extensions/extension_factories.h"
#include "browser/js_utility_process.h"
#include "browser/media_capture_hub.h"
#include "browser/net/browser_network_service.h"
#include "browser/ui/devtools_http_handler.h"
#include "browser/ui/embedder_views_delegate.h"
#include "common/api/process_bindings.h"
#include "common/archive/app_archive_preopen.h"
#include "common/feature_list_setup.h"
#include "common/js_environment.h"
#include "common/node_environment.h"
#include "common/node_integration.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/process_wide.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/system_locale.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/base/values.h"
#include "engine/content/app/browser_main_runner.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/plugin_service.h"
#include "engine/content/browser/utility_process_list.h"
#include "engine/content/browser/web_ui_controller_factory.h"
#include "engine/content/common/resource_bundle.h"
#include "engine/content/common/resource_ids.h"
#include "engine/devtools/devtools_switches.h"
#include "engine/devtools/remote_debugging_pipe_handler.h"
#include "engine/extensions/extensions_browser_client.h"
#include "engine/extensions/extensions_client.h"
#include "engine/media/media_strings.h"
#include "engine/os/geolocation_control.h"
#include "engine/os/icon_manager.h"
#include "engine/os/os_encryption.h"
#include "engine/os/os_window_table.h"
#include "engine/views/color_mixers.h"
#include "engine/views/engine_screen.h"
#include "engine/views/font_settings.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/toolkit_support.h"
#include "node.h"
#include "v8.h"

namespace vornelle {

namespace {

// UI thread only.
engine::RegisteredInstance<EmbedderMainParts> g_main_parts;

// The smallest font size of the locale: message 400 of the resource bundle
// as a decimal number; 0 when the bundle or the message is missing or the
// text is not a number.
int GetMinimumFontSizeOfLocale() {
  const engine::ResourceBundle* bundle =
      engine::ResourceBundle::GetSharedInstance();
  if (!bundle)
    return 0;
  std::optional<std::u16string> text =
      bundle->GetLocalizedString(engine::kIdsMinimumFontSize);
  int size = 0;
  if (!text || !engine::StringToInt(engine::UTF16ToUTF8(*text), &size))
    return 0;
  return size;
}

// The media layer's device names.
std::u16string GetMediaStringOfRuntime(int message_id) {
  switch (message_id) {
    case engine::kMediaDefaultDeviceName:
      return u"Default";
    case engine::kMediaCommunicationsDeviceName:
      return u"Communications";
    default:
      return std::u16string();
  }
}

}  // namespace

EmbedderMainParts::EmbedderMainParts()
    : browser_process_state_(std::make_unique<BrowserProcessState>()),
      network_service_(std::make_unique<BrowserNetworkService>()),
      node_integration_(
          NodeIntegration::CreateForPlatform(NodeProcessKind::kBrowser)),
      process_bindings_(
          std::make_unique<ProcessBindings>(node_integration_->uv_loop())),
      lifecycle_(std::make_unique<AppLifecycle>()) {
  if (ChooseRemoteDebugging(*engine::ProcessCommandLine::ForCurrentProcess()) ==
      RemoteDebugging::kPipe) {
    pipe_handler_ = std::make_unique<engine::RemoteDebuggingPipeHandler>();
  }
  g_main_parts.Register(this, "EmbedderMainParts");
}

EmbedderMainParts::~EmbedderMainParts() {
  g_main_parts.Unregister(this);
  // Registrations that would otherwise outlive their clients.
  if (extensions_client_ &&
      engine::ExtensionsClient::Get() == extensions_client_.get()) {
    engine::ExtensionsClient::Set(nullptr);
  }
  if (extensions_browser_client_ && engine::ExtensionsBrowserClient::Get() ==
                                        extensions_browser_client_.get()) {
    engine::ExtensionsBrowserClient::Set(nullptr);
  }
}

// static
EmbedderMainParts* EmbedderMainParts::Get() {
  return g_main_parts.GetIfExists();
}

// static
EmbedderMainParts::RemoteDebugging EmbedderMainParts::ChooseRemoteDebugging(
    const engine::ProcessCommandLine& command_line) {
  if (command_line.HasSwitch(engine::switches::kRemoteDebuggingPipe))
    return RemoteDebugging::kPipe;
  if (command_line.HasSwitch(engine::switches::kRemoteDebuggingPort))
    return RemoteDebugging::kPort;
  return RemoteDebugging::kNone;
}

// static
engine::OnceClosure EmbedderMainParts::MakeQuitOnPipeClosed(
    engine::scoped_refptr<engine::SingleThreadTaskRunner> ui_runner) {
  return engine::BindOnce(
      [](engine::scoped_refptr<engine::SingleThreadTaskRunner> ui_runner) {
        ui_runner->PostTask(FROM_HERE, engine::BindOnce([] {
                              // Gone when the pipe closed during shutdown.
                              if (AppLifecycle* lifecycle = AppLifecycle::Get())
                                lifecycle->Quit();
                            }));
      },
      std::move(ui_runner));
}

int EmbedderMainParts::GetExitCode() const {
  return exit_code_.value_or(0);
}

// static
int EmbedderMainParts::ChooseExitCode(std::optional<int> requested,
                                      std::optional<int> process_exit_code,
                                      int held) {
  if (requested)
    return *requested;
  return process_exit_code.value_or(held);
}

int EmbedderMainParts::FixExitCode(std::optional<int> requested) {
  if (script_exit_code_)
    return *script_exit_code_;
  if (fixed_exit_code_)
    return *fixed_exit_code_;
  std::optional<int> process_exit_code;
  if (node_environment_)
    process_exit_code = node_environment_->ReadProcessExitCode();
  const int code = ChooseExitCode(requested, process_exit_code, GetExitCode());
  fixed_exit_code_ = code;
  if (exit_code_) {
    exit_code_ = code;
    engine::BrowserMainRunner::SetResultCode(code);
  }
  return code;
}

bool EmbedderMainParts::SetExitCode(int code) {
  if (!exit_code_)
    return false;
  if (script_exit_code_ || fixed_exit_code_)
    return true;
  exit_code_ = code;
  engine::BrowserMainRunner::SetResultCode(code);
  return true;
}

void EmbedderMainParts::OnScriptExit(int code) {
  if (script_exit_code_)
    return;
  // Before anything else: the observers of the shutdown below must not reach
  // script, and neither may the script's own next statement. Node refuses
  // calls into the environment from here on.
  if (node_environment_)
    node::Stop(node_environment_->env());
  // An exit during the shutdown (from an "exiting" listener) ends the
  // process with the code that event reported.
  if (fixed_exit_code_)
    code = *fixed_exit_code_;
  if (exit_code_) {
    exit_code_ = code;
    engine::BrowserMainRunner::SetResultCode(code);
  }
  script_exit_code_ = code;
  lifecycle_->ShutDownForExit();
}

engine::IconManager* EmbedderMainParts::GetIconLoader() {
  if (!icon_loader_)
    icon_loader_ = std::make_unique<engine::IconManager>();
  return icon_loader_.get();
}

engine::GeolocationControl* EmbedderMainParts::GetGeolocationControl() {
  if (!geolocation_control_)
    geolocation_control_ = std::make_unique<engine::GeolocationControl>();
  return geolocation_control_.get();
}

int EmbedderMainParts::PreEarlyInitialization() {
  // The field trials are process-wide in the engine: nothing to create.
  engine::AddDefaultColorMixers();
  return GetExitCode();
}

void EmbedderMainParts::PostEarlyInitialization() {
  // The application's archive is opened and its header checked on a pool
  // thread while the script environment starts.
  if (engine::ProcessCommandLine::InitializedForCurrentProcess()) {
    PreopenApplicationArchive(
        engine::ProcessCommandLine::ForCurrentProcess()->argv());
  }
  js_environment_ = std::make_unique<JsEnvironment>(
      node_integration_->uv_loop(), /*setup_wasm_streaming=*/false);
  v8::Isolate* isolate = js_environment_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();

  node_integration_->Initialize(context);
  node_environment_ = node_integration_->CreateEnvironment(
      context, js_environment_->platform(),
      js_environment_->max_young_generation_size());
  // Node's own handler would end the process at once, skipping the stages
  // that save state. The environment dies in PostMainMessageLoopRun(), well
  // before the parts.
  node::SetProcessExitHandler(
      node_environment_->env(),
      [this](node::Environment*, int code) { OnScriptExit(code); });

  v8::Local<v8::Value> process;
  if (context->Global()
          ->Get(context, v8::String::NewFromUtf8Literal(isolate, "process"))
          .ToLocal(&process) &&
      process->IsObject()) {
    process_bindings_->BindTo(isolate, process.As<v8::Object>());
  }
  js_environment_->CreateMicrotasksRunner();
  node_integration_->set_environment(node_environment_.get());
  // The application's main script starts here, and runs (with Node's loop
  // driven from here) until it reports that its code has loaded, the
  // application shuts down, or the loop runs out of work.
  node_integration_->LoadEnvironment(node_environment_.get());
  node_integration_->WaitForAppCode();

  // Switches the application appended while loading take effect.
  ReinitFeatureList();
  InitFieldTrials();
  // So does a log path it chose.
  if (EmbedderBrowserClient* client = EmbedderBrowserClient::Get())
    client->RunLoggingSetUp(*engine::ProcessCommandLine::ForCurrentProcess());
  browser_process_state_->OnPostEarlyStage();
}

void EmbedderMainParts::ToolkitInitialized() {
  toolkit_state_ = std::make_unique<engine::ToolkitState>();
  engine::FontSettings::SetCallbacks(
      engine::BindRepeating(&engine::AdjustDefaultFont),
      engine::BindRepeating(&GetMinimumFontSizeOfLocale));
  views_delegate_ = std::make_unique<EmbedderViewsDelegate>();
}

void EmbedderMainParts::PreCreateMainMessageLoop() {
  engine::SetMediaStringProvider(&GetMediaStringOfRuntime);
  engine::OsEncryption::Initialize(browser_process_state_->local_state());
}

int EmbedderMainParts::PreCreateThreads() {
  if (!engine::ToolkitSupport::Get())
    toolkit_support_ = std::make_unique<engine::ToolkitSupport>();
  browser_process_state_->SetSystemLocale(engine::GetSystemLocale());
  const std::string loaded_locale = engine::ResourceBundle::InitSharedInstance(
      engine::ProcessCommandLine::ForCurrentProcess()->GetSwitchValueASCII(
          engine::switches::kLang));
  if (!engine::OsWindowTable::Get())
    window_table_ = std::make_unique<engine::OsWindowTable>();
  if (!engine::GetScreenInstance())
    screen_ = std::make_unique<engine::EngineScreen>();
  const std::string application_locale =
      engine::GetApplicationLocale(loaded_locale);
  if (EmbedderBrowserClient* client = EmbedderBrowserClient::Get())
    client->SetApplicationLocale(application_locale);
  browser_process_state_->SetApplicationLocale(application_locale);
  MediaCaptureHub::GetInstance();
  browser_process_state_->OnPreCreateThreadsStage();
  lifecycle_->NotifyThreadsAboutToStart();
  return 0;
}

void EmbedderMainParts::PostCreateThreads() {
  engine::PluginService* plugin_service = engine::PluginService::GetInstance();
  plugin_service->RefreshPlugins();
  std::vector<engine::ContentPluginInfo> plugins;
  ListBuiltInPlugins(&plugins);
  for (const engine::ContentPluginInfo& plugin : plugins)
    plugin_service->RegisterInternalPlugin(plugin, /*add_at_beginning=*/true);
}

int EmbedderMainParts::PreMainMessageLoopRun() {
  // A script that has exited gets no loop steps, no debugging and no launch:
  // the main loop (when its code is 0) only runs the shutdown's quit.
  const bool script_exited = script_exit_code_.has_value();
  if (!script_exited) {
    // From here on Node's loop runs inside the engine's message loop.
    node_integration_->PrepareEmbedThread();
    node_integration_->StartPolling();
  }

  extensions_client_ = std::make_unique<EmbedderExtensionsClient>();
  engine::ExtensionsClient::Set(extensions_client_.get());
  extensions_browser_client_ =
      std::make_unique<EmbedderExtensionsBrowserClient>();
  engine::ExtensionsBrowserClient::Set(extensions_browser_client_.get());
  engine::EnsureExtensionsLayerFactoriesBuilt();
  EnsureExtensionFactoriesBuilt();
  engine::WebUiControllerFactory::RegisterFactory(
      EmbedderWebUiControllerFactory::GetInstance());

  if (!script_exited) {
    StartRemoteDebugging();
    lifecycle_->NotifyLaunchWillFinish();
    lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
    lifecycle_->NotifyMainLoopAboutToRun();
    // The script those notifications ran (outside any task) may have set
    // timers or immediates the polling thread does not wait for yet.
    node_integration_->WakeupEmbedThread();
  }
  browser_process_state_->OnPreMainLoopStage();
  // Also when the script exited during the launch notifications.
  return script_exit_code_.value_or(GetExitCode());
}

void EmbedderMainParts::StartRemoteDebugging() {
  switch (
      ChooseRemoteDebugging(*engine::ProcessCommandLine::ForCurrentProcess())) {
    case RemoteDebugging::kPipe:
      // A pipe that cannot be used is logged; the application runs on.
      if (pipe_handler_) {
        pipe_handler_->Start(MakeQuitOnPipeClosed(
            engine::SingleThreadTaskRunner::GetCurrentDefault()));
      }
      break;
    case RemoteDebugging::kPort:
      StartDevToolsHttpHandler();
      break;
    case RemoteDebugging::kNone:
      break;
  }
}

void EmbedderMainParts::WillRunMainMessageLoop(engine::RunLoop& run_loop) {
  // A script that exited got here only with code 0. A code fixed before the
  // loop (a quit while launching) is the loop's result.
  exit_code_ = script_exit_code_.value_or(fixed_exit_code_.value_or(0));
  if (fixed_exit_code_ && !script_exit_code_)
    engine::BrowserMainRunner::SetResultCode(*fixed_exit_code_);
  lifecycle_->SetMainLoopQuitClosure(run_loop.QuitClosure());
}

void EmbedderMainParts::PostMainMessageLoopRun() {
  // The first step after the loop: requests still running are cancelled, and
  // the script objects that made them hear it while script can still run.
  network_service_->Shutdown();
  for (EmbedderBrowserContext* context : EmbedderBrowserContext::GetAll()) {
    // A context that never had downloads gets no manager just to stop it.
    if (engine::DownloadManager* downloads =
            context->GetExistingDownloadManager())
      downloads->Shutdown();
  }
  for (const engine::RunningUtilityProcess& process :
       engine::GetRunningUtilityProcesses()) {
    // Other services' processes are left to the engine.
    if (process.service_name != engine::kEmbedderUtilityServiceName)
      continue;
    if (JsUtilityProcess* utility =
            JsUtilityProcess::FromProcessId(process.pid))
      utility->Shutdown(0);
  }
  if (js_environment_)
    js_environment_->DestroyMicrotasksRunner();
  if (node_environment_) {
    node::Environment* env = node_environment_->env();
    node::Stop(env, node::StopFlags::kDoNotTerminateIsolate);
    // The polling thread must not wait on the loop while the environment's
    // handles close.
    node_integration_->StopEmbedThread();
    node_integration_->set_environment(nullptr);
    process_bindings_->RemoveEnvironment(env);
    node_environment_.reset();
  }
  EmbedderBrowserContext::DestroyAll();
  browser_process_state_->OnPostMainLoopStage();
  if (pipe_handler_)
    pipe_handler_->Stop();
}

void EmbedderMainParts::PostDestroyThreads() {
  engine::ExtensionsBrowserClient::Set(nullptr);
  extensions_browser_client_.reset();
  LOG(INFO) << "The main process has shut down";
}

}  // namespace vornelle
