// The network context of a storage partition.
#include "engine/content/browser/network_context.h"

#include <utility>

#include "engine/content/browser/cookie_manager.h"

namespace engine {

NetworkContext::NetworkContext(NativePath path, bool in_memory)
    : path_(std::move(path)),
      in_memory_(in_memory),
      cookie_manager_(std::make_unique<CookieManager>()) {}

NetworkContext::~NetworkContext() = default;

}  // namespace engine
