// KeyedService: a service that lives with one browser context, kept by the
// context under the service's name and destroyed with it.
#ifndef ENGINE_CONTENT_BROWSER_KEYED_SERVICE_H_
#define ENGINE_CONTENT_BROWSER_KEYED_SERVICE_H_

namespace engine {

// Owned by its BrowserContext. Destruction runs in two passes over every
// service of the context, newest first: Shutdown() on all of them (each may
// still reach the others), then the destructors. UI thread.
class KeyedService {
 public:
  KeyedService() = default;
  KeyedService(const KeyedService&) = delete;
  KeyedService& operator=(const KeyedService&) = delete;
  virtual ~KeyedService() = default;

  // Drops references to other services and stops work in flight.
  virtual void Shutdown() {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_KEYED_SERVICE_H_
