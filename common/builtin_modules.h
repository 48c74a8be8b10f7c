// The runtime's native script modules, registered with every Node environment
// as linked bindings that the runtime's library reads back with
// process._linkedBinding(name).
#ifndef COMMON_BUILTIN_MODULES_H_
#define COMMON_BUILTIN_MODULES_H_

#include <span>

#include "node.h"

namespace vornelle {

// One module: its binding name (a static string: Node keeps the pointer) and
// the function that fills its exports object.
struct BuiltinModuleEntry {
  const char* name;
  node::addon_context_register_func register_function;
};

// The four groups, each in registration order. A table lists only modules
// that exist; each module's code adds its row.
std::span<const BuiltinModuleEntry> BrowserBuiltinModules();
std::span<const BuiltinModuleEntry> CommonBuiltinModules();
std::span<const BuiltinModuleEntry> RendererBuiltinModules();
std::span<const BuiltinModuleEntry> UtilityBuiltinModules();

// Adds `modules` to `env` as linked bindings.
void AddBuiltinModules(node::Environment* env,
                       std::span<const BuiltinModuleEntry> modules);

// Adds the groups this process kind offers, in order: browser (main process
// only), common, renderer (renderers only), utility (utility processes only).
void RegisterAllBuiltinModules(node::Environment* env);

}  // namespace vornelle

#endif  // COMMON_BUILTIN_MODULES_H_
