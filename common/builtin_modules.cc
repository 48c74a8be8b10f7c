// Tables of the built-in native modules.
#include "common/builtin_modules.h"

#include "common/process_kind.h"

namespace vornelle {

// The rows arrive with their modules; until then a group is empty.
std::span<const BuiltinModuleEntry> BrowserBuiltinModules() {
  return {};
}

std::span<const BuiltinModuleEntry> CommonBuiltinModules() {
  return {};
}

std::span<const BuiltinModuleEntry> RendererBuiltinModules() {
  return {};
}

std::span<const BuiltinModuleEntry> UtilityBuiltinModules() {
  return {};
}

void AddBuiltinModules(node::Environment* env,
                       std::span<const BuiltinModuleEntry> modules) {
  for (const BuiltinModuleEntry& module : modules)
    node::AddLinkedBinding(env, module.name, module.register_function, nullptr);
}

void RegisterAllBuiltinModules(node::Environment* env) {
  if (IsBrowserProcess())
    AddBuiltinModules(env, BrowserBuiltinModules());
  AddBuiltinModules(env, CommonBuiltinModules());
  if (IsRendererProcess())
    AddBuiltinModules(env, RendererBuiltinModules());
  if (IsUtilityProcess())
    AddBuiltinModules(env, UtilityBuiltinModules());
}

}  // namespace vornelle
