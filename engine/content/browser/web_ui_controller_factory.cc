// The registry of web-UI controller factories.
#include "engine/content/browser/web_ui_controller_factory.h"

#include <algorithm>

#include "engine/base/check.h"
#include "engine/base/no_destructor.h"

namespace engine {
namespace {

// Keeps one process-wide list of factory pointers, made on first use and, through NoDestructor,
// not destroyed at exit. Registering appends to it, unregistering removes from it, and
// GetFactories hands out the list itself.
std::vector<WebUiControllerFactory*>& Factories() {
  static NoDestructor<std::vector<WebUiControllerFactory*>> factories;
  return *factories;
}

}  // namespace

// static
void WebUiControllerFactory::RegisterFactory(WebUiControllerFactory* factory) {
  CHECK(factory);
  std::vector<WebUiControllerFactory*>& factories = Factories();
  // A second entry would have the same factory asked twice.
  CHECK(std::find(factories.begin(), factories.end(), factory) ==
        factories.end())
      << "a web-UI controller factory is registered once";
  factories.push_back(factory);
}

// static
const std::vector<WebUiControllerFactory*>&
WebUiControllerFactory::GetFactories() {
  // A reference to the live list, not a copy: registering during a loop over it can invalidate the
  // loop's iterators.
  return Factories();
}

// static
void WebUiControllerFactory::UnregisterFactoryForTesting(
    WebUiControllerFactory* factory) {
  std::vector<WebUiControllerFactory*>& factories = Factories();
  // A factory that is not in the list changes nothing.
  factories.erase(std::remove(factories.begin(), factories.end(), factory),
                  factories.end());
}

}  // namespace engine
