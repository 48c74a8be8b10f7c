// Tables of the built-in native modules.
#include "common/builtin_modules.h"

#include "common/api/build_features_module.h"
#include "common/api/command_line_module.h"
#include "common/api/crash_support_module.h"
#include "common/api/environment_module.h"
#include "common/api/v8_util_module.h"
#include "common/archive/archive_module.h"
#include "common/process_kind.h"

namespace vornelle {

// The rows arrive with their modules; until then a group is empty.
std::span<const BuiltinModuleEntry> BrowserBuiltinModules() {
  return {};
}

std::span<const BuiltinModuleEntry> CommonBuiltinModules() {
  static constexpr BuiltinModuleEntry kModules[] = {
      {kArchiveModuleName, &ArchiveModuleInitialize},
      {kCommandLineModuleName, &InitializeCommandLineModule},
      {kCrashSupportModuleName, &InitializeCrashSupportModule},
      {kEnvironmentModuleName, &InitializeEnvironmentModule},
      {kBuildFeaturesModuleName, &InitializeBuildFeaturesModule},
      {kV8UtilModuleName, &InitializeV8UtilModule},
  };
  return kModules;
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
