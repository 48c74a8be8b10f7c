// ServiceFactoryTable: the services a utility process offers, by interface
// name. The utility client fills it (ContentUtilityClient's ExposeInterfaces,
// RegisterServices, RegisterMoreServices); UtilityMain runs a service's
// factory with the requested end when the main process binds its name.
//
// Threading: filled and used on the utility process's main thread.
#ifndef ENGINE_CONTENT_UTILITY_SERVICE_FACTORY_TABLE_H_
#define ENGINE_CONTENT_UTILITY_SERVICE_FACTORY_TABLE_H_

#include <map>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

class ServiceFactoryTable {
 public:
  // Gets the service's end (its receiver side) and starts the service; the
  // factory decides who owns the service it makes.
  using Factory = RepeatingCallback<void(ipc::ScopedEndpoint)>;

  ServiceFactoryTable();
  ServiceFactoryTable(ServiceFactoryTable&&) noexcept;
  ServiceFactoryTable& operator=(ServiceFactoryTable&&) noexcept;
  ~ServiceFactoryTable();

  // Adds the factory for `interface_name`; a name already present gets the
  // new factory. A null factory is refused (false, logged).
  bool Add(const std::string& interface_name, Factory factory);
  // Null when `interface_name` has no factory.
  const Factory* Find(const std::string& interface_name) const;
  // Every name, in byte order.
  std::vector<std::string> Names() const;
  bool empty() const { return factories_.empty(); }

 private:
  std::map<std::string, Factory> factories_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_UTILITY_SERVICE_FACTORY_TABLE_H_
