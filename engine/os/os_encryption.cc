// Encryption of stored secrets (initialisation only until secrets are stored).
#include "engine/os/os_encryption.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<bool> g_initialized{false};
}  // namespace

// static
void OsEncryption::Initialize(PrefService* local_state) {
  g_initialized.store(true);
}

// static
bool OsEncryption::IsInitialized() {
  return g_initialized.load();
}

}  // namespace engine
