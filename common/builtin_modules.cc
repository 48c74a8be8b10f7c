// Registration of the installed built-in module tables.
#include "common/builtin_modules.h"

#include "common/process_kind.h"

namespace vornelle {
namespace {

// Written once by SetBuiltinModuleTables() before any environment exists, then
// only read.
BuiltinModuleTables g_tables;

}  // namespace

void SetBuiltinModuleTables(const BuiltinModuleTables& tables) {
  // Copies four pointer-and-length pairs, not the entries, so the caller's arrays stay in use; a
  // second call replaces all four groups.
  g_tables = tables;
}

void AddBuiltinModules(node::Environment* env,
                       std::span<const BuiltinModuleEntry> modules) {
  for (const BuiltinModuleEntry& module : modules)
    node::AddLinkedBinding(env, module.name, module.register_function, nullptr);
}

namespace {

// A linear scan in table order, so the first of two equal names wins. The result points into the
// installed array, not a copy.
const BuiltinModuleEntry* FindModule(std::span<const BuiltinModuleEntry> group,
                                     std::string_view name) {
  for (const BuiltinModuleEntry& module : group) {
    // Compares characters, not addresses, so `name` needs no terminating null.
    if (name == module.name)
      return &module;
  }
  return nullptr;
}

}  // namespace

const BuiltinModuleEntry* FindRendererBuiltinModule(std::string_view name) {
  return FindModule(g_tables.renderer, name);
}

const BuiltinModuleEntry* FindCommonBuiltinModule(std::string_view name) {
  return FindModule(g_tables.common, name);
}

void RegisterAllBuiltinModules(node::Environment* env) {
  if (IsBrowserProcess())
    AddBuiltinModules(env, g_tables.browser);
  // Unconditional: a process of no kind tested here still gets this group.
  AddBuiltinModules(env, g_tables.common);
  if (IsRendererProcess())
    AddBuiltinModules(env, g_tables.renderer);
  if (IsUtilityProcess())
    AddBuiltinModules(env, g_tables.utility);
}

void RegisterWorkerBuiltinModules(node::Environment* env) {
  // The process-kind tests hold for a whole process, so RegisterAllBuiltinModules() would add the
  // renderer group on a worker too.
  AddBuiltinModules(env, g_tables.common);
}

}  // namespace vornelle
