// The proxy resolution queue (placeholder).
#include "browser/net/proxy_resolution_queue.h"

namespace vornelle {

ProxyResolutionQueue::ProxyResolutionQueue(engine::BrowserContext* context)
    : context_(context) {}

ProxyResolutionQueue::~ProxyResolutionQueue() = default;

}  // namespace vornelle
