// Keyed-service factories: lookup first, build on demand.
#include "engine/content/browser/keyed_service_factory.h"

#include <utility>

#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/keyed_service.h"

namespace engine {

// Only a miss in the lookup can lead to a build, and the context stores the result under the same
// name, so later calls find it.
KeyedServiceFactory::KeyedServiceFactory(std::string_view name) : name_(name) {}

KeyedServiceFactory::~KeyedServiceFactory() = default;

KeyedService* KeyedServiceFactory::GetServiceForContext(BrowserContext* context,
                                                        bool create) {
  if (KeyedService* service = context->GetKeyedService(name_))
    return service;
  // The lookup comes before this check, so a context that is shutting down still hands out a
  // service it finds; only building is refused.
  if (!create || context->IsShuttingDown())
    return nullptr;
  std::unique_ptr<KeyedService> service = BuildServiceInstanceFor(context);
  if (!service)
    return nullptr;
  return context->SetKeyedService(name_, std::move(service));
}

}  // namespace engine
