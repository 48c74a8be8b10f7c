// ProxyResolutionQueue: the proxy lookups scripts ask for, for one browser
// context or for the browser process.
#ifndef BROWSER_NET_PROXY_RESOLUTION_QUEUE_H_
#define BROWSER_NET_PROXY_RESOLUTION_QUEUE_H_

#include "engine/base/ref_counted.h"

namespace engine {
class BrowserContext;
}

namespace vornelle {

// A placeholder: the network work adds the queued lookups, answered one at a
// time through the context's network context (the system one without a
// context). Shared by its creator and the lookups in flight; the context, when
// given, outlives it. UI thread.
class ProxyResolutionQueue : public engine::RefCounted<ProxyResolutionQueue> {
 public:
  // |context| may be null: the browser process's queue.
  explicit ProxyResolutionQueue(engine::BrowserContext* context);
  ProxyResolutionQueue(const ProxyResolutionQueue&) = delete;
  ProxyResolutionQueue& operator=(const ProxyResolutionQueue&) = delete;

  engine::BrowserContext* browser_context() const { return context_; }

 private:
  friend class engine::RefCounted<ProxyResolutionQueue>;
  ~ProxyResolutionQueue();

  engine::BrowserContext* const context_;
};

}  // namespace vornelle

#endif  // BROWSER_NET_PROXY_RESOLUTION_QUEUE_H_
