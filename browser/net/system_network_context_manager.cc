// The browser process's network context manager (placeholder).
#include "browser/net/system_network_context_manager.h"

#include "engine/base/check.h"

namespace vornelle {
namespace {

SystemNetworkContextManager* g_instance = nullptr;

}  // namespace

SystemNetworkContextManager::SystemNetworkContextManager(
    engine::PrefService* local_state)
    : local_state_(local_state) {
  CHECK(!g_instance) << "a second system network context manager";
  g_instance = this;
}

SystemNetworkContextManager::~SystemNetworkContextManager() {
  g_instance = nullptr;
}

// static
SystemNetworkContextManager* SystemNetworkContextManager::GetInstance() {
  return g_instance;
}

}  // namespace vornelle
