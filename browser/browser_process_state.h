// BrowserProcessState: the main process's process-wide state behind the
// engine's browser-process interface: local-state preferences, the
// application and system locales, and the process-wide network objects.
#ifndef BROWSER_BROWSER_PROCESS_STATE_H_
#define BROWSER_BROWSER_PROCESS_STATE_H_

#include <memory>
#include <string>
#include <string_view>

#include "engine/base/ref_counted.h"
#include "engine/content/browser/browser_process.h"

namespace engine {
class InMemoryPrefStore;
class NetworkConnectionTracker;
class NetworkQualityTracker;
class PrefService;
class WriteablePrefStore;
}  // namespace engine

namespace vornelle {

class ProxyResolutionQueue;
class SystemNetworkContextManager;

// Writes the proxy preference into |store| from the proxy switches of the
// process's command line, the first that applies winning: proxies off, a PAC
// script URL, auto-detection, fixed servers (with the bypass list). Without
// any of them, or without a store, nothing is written.
void ApplyProxySwitches(engine::WriteablePrefStore* store);

// Created by the browser main parts' constructor and destroyed with them;
// Get() names it meanwhile, and the engine reads it as its browser-process
// object. The main parts call the stage steps below in order. UI thread.
class BrowserProcessState : public engine::BrowserProcess {
 public:
  // Under the session-data directory.
  static constexpr char kLocalStateFileName[] = "Local State";
  // The preference ApplyProxySwitches writes.
  static constexpr char kProxyPrefName[] = "proxy";

  BrowserProcessState();
  BrowserProcessState(const BrowserProcessState&) = delete;
  BrowserProcessState& operator=(const BrowserProcessState&) = delete;
  ~BrowserProcessState() override;

  // The instance, or null before construction and after destruction.
  static BrowserProcessState* Get();

  // Stage steps. Post-early: local state from the command-line store (the
  // proxy switches) over the local-state file, read synchronously. When the
  // data directory cannot be named, local state is kept in memory for the
  // session.
  void OnPostEarlyStage();
  void OnPreCreateThreadsStage();
  void OnPreMainLoopStage();
  // Starts writing pending local-state changes and deletes the system
  // network context manager.
  void OnPostMainLoopStage();

  void SetApplicationLocale(std::string_view locale);
  void SetSystemLocale(std::string_view locale);
  const std::string& GetSystemLocale() const { return system_locale_; }

  // engine::BrowserProcess:
  engine::PrefService* local_state() override { return local_state_.get(); }
  const std::string& GetApplicationLocale() override { return locale_; }

  // Null outside the pre-create-threads step .. post-main-loop step.
  SystemNetworkContextManager* system_network_context_manager() const {
    return system_network_context_manager_.get();
  }
  engine::NetworkConnectionTracker* network_connection_tracker() const {
    return network_connection_tracker_.get();
  }
  engine::NetworkQualityTracker* network_quality_tracker() const {
    return network_quality_tracker_.get();
  }
  engine::InMemoryPrefStore* command_line_pref_store() const {
    return command_line_pref_store_.get();
  }

  // The browser process's own queue (no browser context), created on first
  // request.
  engine::scoped_refptr<ProxyResolutionQueue> GetProxyResolutionQueue();

 private:
  std::unique_ptr<engine::PrefService> local_state_;
  std::string locale_;
  std::string system_locale_;
  engine::scoped_refptr<engine::InMemoryPrefStore> command_line_pref_store_;
  engine::scoped_refptr<ProxyResolutionQueue> proxy_resolution_queue_;
  std::unique_ptr<engine::NetworkConnectionTracker> network_connection_tracker_;
  std::unique_ptr<engine::NetworkQualityTracker> network_quality_tracker_;
  std::unique_ptr<SystemNetworkContextManager> system_network_context_manager_;
};

}  // namespace vornelle

#endif  // BROWSER_BROWSER_PROCESS_STATE_H_
