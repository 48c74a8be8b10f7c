// The browser process's state and its stage steps.
#include "browser/browser_process_state.h"

#include <utility>

#include "browser/net/proxy_resolution_queue.h"
#include "browser/net/system_network_context_manager.h"
#include "common/embedder_path_keys.h"
#include "engine/base/command_line.h"
#include "engine/base/in_memory_pref_store.h"
#include "engine/base/json_pref_store.h"
#include "engine/base/logging.h"
#include "engine/base/path_service.h"
#include "engine/base/pref_registry.h"
#include "engine/base/pref_service.h"
#include "engine/base/thread_pool.h"
#include "engine/base/thread_restrictions.h"
#include "engine/content/browser/network_connection_tracker.h"
#include "engine/content/browser/network_quality_tracker.h"
#include "engine/content/browser/proxy_config_dictionary.h"

namespace vornelle {
namespace {

// The engine's proxy switches.
constexpr char kNoProxyServerSwitch[] = "no-proxy-server";
constexpr char kProxyPacUrlSwitch[] = "proxy-pac-url";
constexpr char kProxyAutoDetectSwitch[] = "proxy-auto-detect";
constexpr char kProxyServerSwitch[] = "proxy-server";
constexpr char kProxyBypassListSwitch[] = "proxy-bypass-list";

}  // namespace

// Before the process's command line is set up this returns without writing, just as it does for a
// null store.
void ApplyProxySwitches(engine::WriteablePrefStore* store) {
  if (!store || !engine::ProcessCommandLine::InitializedForCurrentProcess())
    return;
  const engine::ProcessCommandLine& command_line =
      *engine::ProcessCommandLine::ForCurrentProcess();
  engine::GenericValue::Dict config;
  // The order of the branches is the precedence, and losing switches are ignored rather than
  // merged: --no-proxy-server with --proxy-server=a:1 gives the direct configuration.
  if (command_line.HasSwitch(kNoProxyServerSwitch)) {
    config = engine::CreateDirectProxyConfig();
  } else if (command_line.HasSwitch(kProxyPacUrlSwitch)) {
    config = engine::CreatePacScriptProxyConfig(
        command_line.GetSwitchValueASCII(kProxyPacUrlSwitch),
        /*pac_mandatory=*/false);
  } else if (command_line.HasSwitch(kProxyAutoDetectSwitch)) {
    config = engine::CreateAutoDetectProxyConfig();
  } else if (command_line.HasSwitch(kProxyServerSwitch)) {
    // The bypass list is optional; when its switch is absent the value is empty and the fixed
    // servers apply without exceptions.
    config = engine::CreateFixedServersProxyConfig(
        command_line.GetSwitchValueASCII(kProxyServerSwitch),
        command_line.GetSwitchValueASCII(kProxyBypassListSwitch));
  } else {
    // A bypass list on its own ends here too. The preference stays unset instead of holding an
    // empty dictionary, which would hide a value from a lower level.
    return;
  }
  store->SetValue(BrowserProcessState::kProxyPrefName,
                  engine::GenericValue(std::move(config)));
}

// static
BrowserProcessState* BrowserProcessState::Get() {
  // The cast is unchecked: it relies on the engine's browser-process object being a
  // BrowserProcessState. A null pointer stays null.
  return static_cast<BrowserProcessState*>(engine::BrowserProcess::Get());
}

BrowserProcessState::BrowserProcessState() = default;

BrowserProcessState::~BrowserProcessState() {
  // Runs before the members are destroyed, so Get() no longer hands out this object while its
  // preferences and network objects go away.
  ClearInstance();
}

void BrowserProcessState::OnPostEarlyStage() {
  auto registry = engine::MakeRefCounted<engine::PrefRegistry>();
  // The engine components with local-state preferences (the network work's
  // among them) register them here as they are built. The proxy preference
  // is read by the network work through the store, whatever its type.

  command_line_pref_store_ =
      engine::MakeRefCounted<engine::InMemoryPrefStore>();
  // The switches are written before the PrefService below is built over this store, so the proxy
  // preference is there from the first read.
  ApplyProxySwitches(command_line_pref_store_.get());

  engine::scoped_refptr<engine::PersistentPrefStore> user_store;
  engine::NativePath directory;
  if (engine::PathService::Get(DIR_SESSION_DATA, &directory)) {
    // The thread pool shuts down right after the last commit (post-main-loop
    // step): the writes must finish all the same.
    user_store = engine::MakeRefCounted<engine::JsonPrefStore>(
        directory.Append(kLocalStateFileName),
        engine::ThreadPool::CreateSequencedTaskRunner(
            {engine::MayBlock(),
             engine::TaskShutdownBehavior::kBlockShutdown}));
  } else {
    LOG(ERROR) << "no session data directory: local state stays in memory";
    // The rest of the start-up goes on unchanged with this store, but what is set in it is lost
    // when the process ends.
    user_store = engine::MakeRefCounted<engine::InMemoryPrefStore>();
  }
  {
    // The inner scope limits the permission to block to this one read. Reading before the
    // PrefService is built means that the service starts with the saved values.
    engine::ScopedAllowBlocking allow_blocking;
    // An unreadable file gives empty local state; one that does not parse is
    // moved aside by the store, never overwritten.
    user_store->ReadPrefs();
  }
  // The service shares the command-line store with this object, hence the copied reference, while
  // the registry and the user store are handed over. Later registrations go through
  // local_state()->registry().
  local_state_ = std::make_unique<engine::PrefService>(
      std::move(registry), std::move(user_store), command_line_pref_store_);
}

void BrowserProcessState::OnPreCreateThreadsStage() {
  // Needs the post-early step first, because the manager is given a plain pointer to local_state_.
  // A repeated call keeps the existing manager, so pointers to it stay valid.
  if (!system_network_context_manager_) {
    system_network_context_manager_ =
        std::make_unique<SystemNetworkContextManager>(local_state_.get());
  }
}

void BrowserProcessState::OnPreMainLoopStage() {
  // Each tracker is created once and kept until this object is destroyed; the post-main-loop step
  // does not drop them.
  if (!network_connection_tracker_) {
    network_connection_tracker_ =
        std::make_unique<engine::NetworkConnectionTracker>();
  }
  if (!network_quality_tracker_) {
    network_quality_tracker_ =
        std::make_unique<engine::NetworkQualityTracker>();
  }
}

void BrowserProcessState::OnPostMainLoopStage() {
  // Local state is null when the post-early step never ran. The commit only starts the write; the
  // block-shutdown task runner chosen for the store carries it through the pool's shutdown.
  if (local_state_)
    local_state_->CommitPendingWrite();
  // The manager goes while local_state_, which it points to, still exists. Should this step be
  // skipped, the member order gives the same result: the manager is declared last and so destroyed
  // first.
  system_network_context_manager_.reset();
}

// The text is copied into the member, so the caller's buffer may go away after the call.
void BrowserProcessState::SetApplicationLocale(std::string_view locale) {
  locale_ = locale;
}

void BrowserProcessState::SetSystemLocale(std::string_view locale) {
  system_locale_ = locale;
}

engine::scoped_refptr<ProxyResolutionQueue>
BrowserProcessState::GetProxyResolutionQueue() {
  // The null argument marks the queue as belonging to no browser context. This object keeps one
  // reference, so later calls return the same queue.
  if (!proxy_resolution_queue_)
    proxy_resolution_queue_ =
        engine::MakeRefCounted<ProxyResolutionQueue>(nullptr);
  return proxy_resolution_queue_;
}

}  // namespace vornelle
