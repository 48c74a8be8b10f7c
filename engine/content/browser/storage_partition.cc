// A browser context's storage partition.
#include "engine/content/browser/storage_partition.h"

#include <utility>

#include "engine/content/browser/cookie_manager.h"
#include "engine/content/browser/network_context.h"

namespace engine {

StoragePartition::StoragePartition(NativePath path, bool in_memory)
    : path_(std::move(path)), in_memory_(in_memory) {}

StoragePartition::~StoragePartition() = default;

NetworkContext* StoragePartition::GetNetworkContext() {
  if (shut_down_)
    return nullptr;
  if (!network_context_)
    network_context_ = std::make_unique<NetworkContext>(path_, in_memory_);
  return network_context_.get();
}

CookieManager* StoragePartition::GetCookieManagerForBrowserProcess() {
  NetworkContext* context = GetNetworkContext();
  return context ? context->GetCookieManager() : nullptr;
}

void StoragePartition::ResetNetworkContext() {
  network_context_.reset();
}

void StoragePartition::Shutdown() {
  shut_down_ = true;
  network_context_.reset();
}

}  // namespace engine
