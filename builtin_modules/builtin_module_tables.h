// The tables of the runtime's built-in native modules, one per group. They sit
// above every library that defines a module, so that those libraries can build
// on common/ without common/ naming them.
#ifndef BUILTIN_MODULES_BUILTIN_MODULE_TABLES_H_
#define BUILTIN_MODULES_BUILTIN_MODULE_TABLES_H_

#include <span>

#include "common/builtin_modules.h"

namespace vornelle {

// Each group in registration order; a table lists only modules that exist.
std::span<const BuiltinModuleEntry> BrowserBuiltinModules();
std::span<const BuiltinModuleEntry> CommonBuiltinModules();
std::span<const BuiltinModuleEntry> RendererBuiltinModules();
std::span<const BuiltinModuleEntry> UtilityBuiltinModules();

// Installs the four tables for RegisterAllBuiltinModules(); main() calls it
// before anything else runs.
void InstallBuiltinModuleTables();

}  // namespace vornelle

#endif  // BUILTIN_MODULES_BUILTIN_MODULE_TABLES_H_
