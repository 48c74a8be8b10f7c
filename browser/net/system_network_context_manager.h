// SystemNetworkContextManager: the network context of the browser process
// itself (requests no session owns) and the network service's process-wide
// settings.
#ifndef BROWSER_NET_SYSTEM_NETWORK_CONTEXT_MANAGER_H_
#define BROWSER_NET_SYSTEM_NETWORK_CONTEXT_MANAGER_H_

namespace engine {
class PrefService;
}

namespace vornelle {

// A placeholder: the network work adds the system network context, its
// shared URL loader factory and the authentication settings given to the
// network service when it starts. Owned by BrowserProcessState, which creates
// it before the threads and deletes it after the main loop; GetInstance()
// names it meanwhile. UI thread.
class SystemNetworkContextManager {
 public:
  // |local_state| outlives the manager.
  explicit SystemNetworkContextManager(engine::PrefService* local_state);
  SystemNetworkContextManager(const SystemNetworkContextManager&) = delete;
  SystemNetworkContextManager& operator=(const SystemNetworkContextManager&) =
      delete;
  ~SystemNetworkContextManager();

  // The live manager, or null.
  static SystemNetworkContextManager* GetInstance();

  engine::PrefService* local_state() const { return local_state_; }

 private:
  engine::PrefService* const local_state_;
};

}  // namespace vornelle

#endif  // BROWSER_NET_SYSTEM_NETWORK_CONTEXT_MANAGER_H_
