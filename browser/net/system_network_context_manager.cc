// The browser process's network context manager (placeholder).
#include "browser/net/system_network_context_manager.h"

#include "engine/base/process_wide.h"

namespace vornelle {
namespace {

// Keeps the manager findable while it lives: the constructor registers the object in g_instance,
// the destructor takes it out again, and GetInstance() reads the slot, so callers outside that
// span get null.
engine::RegisteredInstance<SystemNetworkContextManager> g_instance;

}  // namespace

SystemNetworkContextManager::SystemNetworkContextManager(
    engine::PrefService* local_state)
    : local_state_(local_state) {
  g_instance.Register(this, "system network context manager");
}

SystemNetworkContextManager::~SystemNetworkContextManager() {
  g_instance.Unregister(this);
}

// static
SystemNetworkContextManager* SystemNetworkContextManager::GetInstance() {
  return g_instance.GetIfExists();
}

}  // namespace vornelle
