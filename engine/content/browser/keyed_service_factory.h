// KeyedServiceFactory: builds one kind of keyed service for a browser context
// on first request and finds it again afterwards.
#ifndef ENGINE_CONTENT_BROWSER_KEYED_SERVICE_FACTORY_H_
#define ENGINE_CONTENT_BROWSER_KEYED_SERVICE_FACTORY_H_

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class BrowserContext;
class KeyedService;

// A factory is a process-wide object (one per service kind, usually behind a
// NoDestructor getter); the services it builds are owned by their contexts.
// UI thread.
class KeyedServiceFactory {
 public:
  explicit KeyedServiceFactory(std::string_view name);
  KeyedServiceFactory(const KeyedServiceFactory&) = delete;
  KeyedServiceFactory& operator=(const KeyedServiceFactory&) = delete;
  virtual ~KeyedServiceFactory();

  const std::string& name() const { return name_; }

  // The context's service, built on first request when |create| is set.
  // Null when it does not exist and may not be built: |create| is false, the
  // context is shutting down, or BuildServiceInstanceFor gave none.
  KeyedService* GetServiceForContext(BrowserContext* context, bool create);

 protected:
  // The new service for |context|, or null for a context that gets none.
  virtual std::unique_ptr<KeyedService> BuildServiceInstanceFor(
      BrowserContext* context) const = 0;

 private:
  const std::string name_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_KEYED_SERVICE_FACTORY_H_
