// The runtime's native script modules, registered with every Node environment
// as linked bindings that the runtime's library reads back with
// process._linkedBinding(name).
#ifndef COMMON_BUILTIN_MODULES_H_
#define COMMON_BUILTIN_MODULES_H_

#include <span>
#include <string_view>

#include "node.h"

namespace vornelle {

// One module: its binding name (a static string: Node keeps the pointer) and
// the function that fills its exports object.
struct BuiltinModuleEntry {
  const char* name;
  node::addon_context_register_func register_function;
};

// The four groups, each in registration order. The modules live in libraries
// that build on this one, so the tables themselves are defined above them
// (builtin_modules/builtin_module_tables.h) and installed here at start-up.
struct BuiltinModuleTables {
  std::span<const BuiltinModuleEntry> browser;
  std::span<const BuiltinModuleEntry> common;
  std::span<const BuiltinModuleEntry> renderer;
  std::span<const BuiltinModuleEntry> utility;
};

// Installs the tables RegisterAllBuiltinModules() reads; the spans must
// outlive every environment. The executable does this first thing in main(),
// before any thread or environment exists; a process that installs none (a
// unit test of the embedding) registers no modules.
void SetBuiltinModuleTables(const BuiltinModuleTables& tables);

// Adds `modules` to `env` as linked bindings.
void AddBuiltinModules(node::Environment* env,
                       std::span<const BuiltinModuleEntry> modules);

// The installed module `name` of the renderer group, or null. Renderers
// without Node look their modules up here.
const BuiltinModuleEntry* FindRendererBuiltinModule(std::string_view name);
// The same in the common group.
const BuiltinModuleEntry* FindCommonBuiltinModule(std::string_view name);

// Adds the installed groups this process kind offers, in order: browser (main
// process only), common, renderer (renderers only), utility (utility processes
// only).
void RegisterAllBuiltinModules(node::Environment* env);
// A renderer's worker thread: the common group alone. The renderer group's
// modules serve frames, which live on the renderer's main thread.
void RegisterWorkerBuiltinModules(node::Environment* env);

}  // namespace vornelle

#endif  // COMMON_BUILTIN_MODULES_H_
