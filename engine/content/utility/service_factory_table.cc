// The utility process's service table.
#include "engine/content/utility/service_factory_table.h"

#include <utility>

#include "engine/base/logging.h"

namespace engine {

// Keeps one factory per interface name in an ordered map. Add() is the only way in and refuses
// null factories, so one that Find() returns can be run without a further null check.
ServiceFactoryTable::ServiceFactoryTable() = default;
ServiceFactoryTable::ServiceFactoryTable(ServiceFactoryTable&&) noexcept =
    default;
ServiceFactoryTable& ServiceFactoryTable::operator=(
    ServiceFactoryTable&&) noexcept = default;
ServiceFactoryTable::~ServiceFactoryTable() = default;

bool ServiceFactoryTable::Add(const std::string& interface_name,
                              Factory factory) {
  if (!factory) {
    LOG(ERROR) << "No factory given for the service \"" << interface_name
               << "\"";
    return false;
  }
  // Plain insert() would keep the old factory for a repeated name.
  factories_.insert_or_assign(interface_name, std::move(factory));
  return true;
}

const ServiceFactoryTable::Factory* ServiceFactoryTable::Find(
    const std::string& interface_name) const {
  auto it = factories_.find(interface_name);
  // Points into the map's node, so adding other names leaves it valid.
  return it == factories_.end() ? nullptr : &it->second;
}

std::vector<std::string> ServiceFactoryTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, factory] : factories_)
    names.push_back(name);
  return names;
}

}  // namespace engine
