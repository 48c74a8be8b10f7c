// The runtime's browser client: main parts, application locale, user agent.
#include "browser/embedder_browser_client.h"

#include <utility>

#include "browser/app_process_hooks.h"
#include "browser/embedder_main_parts.h"
#include "browser/frame_message_handler.h"
#include "browser/autofill_driver.h"
#include "browser/frame_utility_handler.h"
#include "browser/web_contents_preferences.h"
#include "common/api/application_identity.h"
#include "common/api/frame_utility_interface.h"
#include "common/embedder_schemes.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/location.h"
#include "engine/base/named_threads.h"
#include "engine/base/no_destructor.h"
#include "engine/base/process_wide.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/common/content_switches.h"
#include "engine/process/process_switches.h"

namespace vornelle {

namespace {

// UI thread only.
engine::RegisteredInstance<EmbedderBrowserClient> g_browser_client;

// The application locale, one copy per thread that reads it: the UI
// thread's (also read by threads other than the IO thread) and the IO
// thread's, each written only by its own thread once that thread runs.
std::string& UiThreadLocale() {
  static engine::NoDestructor<std::string> locale;
  return *locale;
}
std::string& IoThreadLocale() {
  static engine::NoDestructor<std::string> locale;
  return *locale;
}

}  // namespace

EmbedderBrowserClient::EmbedderBrowserClient(LoggingSetUp logging_set_up)
    : logging_set_up_(logging_set_up) {
  g_browser_client.Register(this, "EmbedderBrowserClient");
  frame_interface_slots_.renderer_ipc = {
      RendererIpcInterface::kName,
      engine::BindRepeating(&FrameMessageHandler::Create)};
  frame_interface_slots_.frame_utility = {
      FrameUtilityInterface::kName,
      engine::BindRepeating(&FrameUtilityHandler::Create)};
  frame_interface_slots_.autofill_driver = {
      SuggestionPopupHostInterface::kName,
      engine::BindRepeating(&AutofillDriverFactory::BindDriver)};
}

EmbedderBrowserClient::~EmbedderBrowserClient() {
  g_browser_client.Unregister(this);
}

// static
EmbedderBrowserClient* EmbedderBrowserClient::Get() {
  return g_browser_client.GetIfExists();
}

void EmbedderBrowserClient::SetApplicationLocale(const std::string& locale) {
  // Copied first: `locale` may be one of the two copies.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::string value = locale;
  engine::scoped_refptr<engine::SingleThreadTaskRunner> io_runner =
      engine::GetTaskRunnerForRole(engine::ThreadRole::kIO);
  const bool posted =
      io_runner && io_runner->PostTask(FROM_HERE, engine::BindOnce(
                                                      [](std::string value) {
                                                        IoThreadLocale() =
                                                            std::move(value);
                                                      },
                                                      value));
  if (!posted)
    IoThreadLocale() = value;
  UiThreadLocale() = value;
}

void EmbedderBrowserClient::RunLoggingSetUp(
    const engine::ProcessCommandLine& command_line) const {
  if (logging_set_up_)
    logging_set_up_(command_line, /*first_phase=*/false);
}

std::unique_ptr<engine::BrowserMainParts>
EmbedderBrowserClient::CreateBrowserMainParts() {
  return std::make_unique<EmbedderMainParts>();
}

std::string EmbedderBrowserClient::GetApplicationLocale() {
  if (engine::CurrentlyOnRole(engine::ThreadRole::kIO))
    return IoThreadLocale();
  return UiThreadLocale();
}

void EmbedderBrowserClient::AppendExtraCommandLineSwitches(
    engine::ProcessCommandLine* command_line,
    int child_process_id) {
  const AppProcessHooks* hooks = GetAppProcessHooks();
  if (hooks && hooks->append_child_crash_switches)
    hooks->append_child_crash_switches(command_line);
  const std::string type =
      command_line->GetSwitchValueASCII(engine::kProcessTypeSwitch);
  if (type != engine::switches::kRendererProcess &&
      type != engine::switches::kUtilityProcess) {
    return;
  }
  if (type == engine::switches::kRendererProcess) {
    // The page the renderer is launched for decides its client and powers
    // (a contents still being made has no record on it yet).
    engine::RenderProcessHost* host =
        engine::RenderProcessHost::FromId(child_process_id);
    engine::WebContents* contents =
        host ? host->GetContentsBeingLaunchedFor() : nullptr;
    const WebContentsPreferences* preferences =
        WebContentsPreferences::FromWebContents(contents);
    if (!preferences && contents)
      preferences = WebContentsPreferences::ForContentsBeingMade();
    if (preferences)
      preferences->AppendRendererSwitches(command_line);
  }
  // The children that load URLs read the application's scheme privileges
  // from the main process's own switches (written there as the application
  // registers its schemes).
  // clang-format off
  static constexpr const char* kCopiedSwitches[] = {
      kStandardSchemesSwitch, kCorsSchemesSwitch, kBypassCspSchemesSwitch,
      kSecureSchemesSwitch, kServiceWorkerSchemesSwitch,
  };
  // clang-format on
  if (!engine::ProcessCommandLine::InitializedForCurrentProcess())
    return;
  const engine::ProcessCommandLine* own =
      engine::ProcessCommandLine::ForCurrentProcess();
  for (const char* name : kCopiedSwitches) {
    if (own->HasSwitch(name) && !command_line->HasSwitch(name))
      command_line->AppendSwitchNative(name, own->GetSwitchValueNative(name));
  }
}

std::string EmbedderBrowserClient::GetUserAgent() {
  if (!user_agent_override_.empty())
    return user_agent_override_;
  return BuildDefaultUserAgent();
}

}  // namespace vornelle
