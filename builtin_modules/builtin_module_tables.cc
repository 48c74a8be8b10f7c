// Tables of the built-in native modules.
//
// To add a module: add a row {kFooModuleName, &InitializeFooModule} to its
// group's table below, include the module's header, and add the module's
// library to DEPS in builtin_modules/CMakeLists.txt. The module's library
// itself never links this one (nor names the table), so it may depend on
// common/ and on anything else below it; a browser-only module (browser/api)
// goes in BrowserBuiltinModules() the same way.
#include "builtin_modules/builtin_module_tables.h"

#include "browser/api/crash_reporter_module.h"
#include "browser/api/desktop_test_control.h"
#include "browser/api/js_app.h"
#include "browser/api/utility_process_object.h"
#include "browser/api/js_auto_updater.h"
#include "browser/api/js_image_view.h"
#include "browser/api/js_view.h"
#include "browser/api/js_browsing_window.h"
#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_contents_view.h"
#include "browser/api/js_web_frame.h"
#include "browser/api/js_native_theme.h"
#include "browser/api/js_screen.h"
#include "browser/api/js_menu.h"
#include "browser/api/menu_test_controls.h"
#include "browser/api/js_window.h"
#include "browser/api/tracing_module.h"
#include "browser/api/net_module.h"
#include "browser/api/web_view_manager_module.h"
#include "common/api/build_features_module.h"
#include "common/api/command_line_module.h"
#include "common/api/crash_support_module.h"
#include "common/api/environment_module.h"
#include "common/api/port_end.h"
#include "common/api/v8_util_module.h"
#include "common/archive/archive_module.h"
#include "common/clipboard/clipboard_module.h"
#include "common/event_emitter.h"
#include "utility/parent_port.h"
#include "common/native_image/native_image_module.h"
#include "common/shell/shell_module.h"
#include "renderer/js_page_frame.h"
#include "renderer/page_runtime_module.h"
#include "renderer/preload_scripts_module.h"
#include "renderer/renderer_crash_keys_module.h"
#include "renderer/web_utilities_module.h"
#include "renderer/context_bridge_module.h"
#include "renderer/renderer_ipc_module.h"

namespace vornelle {

// The rows arrive with their modules; until then a group is empty.
std::span<const BuiltinModuleEntry> BrowserBuiltinModules() {
  // Static storage is what keeps the returned span valid, because a span only points at the rows
  // and an automatic array would be gone once the function returned. Being constexpr, the rows are
  // constants with no run-time initialisation to order against other code. The event emitter,
  // ports and net rows appear again in UtilityBuiltinModules(), so dropping or renaming one of
  // those modules means editing both tables.
  static constexpr BuiltinModuleEntry kModules[] = {
      {kAppModuleName, &InitializeAppModule},
      {kAutoUpdaterModuleName, &InitializeAutoUpdaterModule},
      {kCrashReporterModuleName, &InitializeCrashReporterModule},
      {kEventEmitterModuleName, &InitializeEventEmitterModule},
      {kPortsModuleName, &InitializePortsModule},
      {kUtilityProcessModuleName, &InitializeUtilityProcessModule},
      {kTracingModuleName, &InitializeTracingModule},
      {kNetModuleName, &InitializeNetModule},
      {kWindowModuleName, &InitializeWindowModule},
      {kViewModuleName, &InitializeViewModule},
      {kImageViewModuleName, &InitializeImageViewModule},
      {kWebContentsModuleName, &InitializeWebContentsModule},
      {kWebContentsViewModuleName, &InitializeWebContentsViewModule},
      {kWebFrameModuleName, &InitializeWebFrameModule},
      {kWebViewManagerModuleName, &InitializeWebViewManagerModule},
      {kBrowsingWindowModuleName, &InitializeBrowsingWindowModule},
      {kScreenModuleName, &InitializeScreenModule},
      {kNativeThemeModuleName, &InitializeNativeThemeModule},
      {kDesktopTestControlModuleName, &InitializeDesktopTestControlModule},
      {kMenuModuleName, &InitializeMenuModule},
      {kMenuTestControlsModuleName, &InitializeMenuTestControlsModule},
  };
  // The span takes its length from the array type, here 21 rows, so a new row needs no count or
  // end marker changed.
  return kModules;
}

// This group is registered in every process kind, so a module listed here must not rely on
// something only the browser or a renderer has. common_modules_registration_test.cc feeds this
// table to a bare Node environment and compares the number of exports of eight of the nine
// modules, for example 6 for build features. Adding or removing an exported function therefore
// changes that expected text too.
std::span<const BuiltinModuleEntry> CommonBuiltinModules() {
  // Initialisers are spelled both InitializeX and XInitialize. The table accepts either, since a
  // row holds only the function's address and the compiler checks its signature.
  static constexpr BuiltinModuleEntry kModules[] = {
      {kArchiveModuleName, &ArchiveModuleInitialize},
      {kClipboardModuleName, &ClipboardModuleInitialize},
      {kCommandLineModuleName, &InitializeCommandLineModule},
      {kCrashSupportModuleName, &InitializeCrashSupportModule},
      {kEnvironmentModuleName, &InitializeEnvironmentModule},
      {kBuildFeaturesModuleName, &InitializeBuildFeaturesModule},
      {kNativeImageModuleName, &NativeImageModuleInitialize},
      {kShellModuleName, &ShellModuleInitialize},
      {kV8UtilModuleName, &InitializeV8UtilModule},
  };
  return kModules;
}

// None of these seven rows is shared with another group, so a module added here reaches neither
// the browser nor the utility table unless it is listed there as well.
std::span<const BuiltinModuleEntry> RendererBuiltinModules() {
  static constexpr BuiltinModuleEntry kModules[] = {
      {kPageFrameModuleName, &InitializePageFrameModule},
      {kPageRuntimeModuleName, &InitializePageRuntimeModule},
      {kPreloadScriptsModuleName, &InitializePreloadScriptsModule},
      {kRendererCrashKeysModuleName, &InitializeRendererCrashKeysModule},
      {kWebUtilitiesModuleName, &InitializeWebUtilitiesModule},
      {kWorldBridgeModuleName, &InitializeWorldBridgeModule},
      {kRendererIpcModuleName, &InitializeRendererIpcModule},
  };
  return kModules;
}

// Three of the four rows repeat the browser table's pairs, and only the parent port is particular
// to this group. The shared initialisers, including the net module's from browser/api, must
// therefore work in both kinds of process.
std::span<const BuiltinModuleEntry> UtilityBuiltinModules() {
  static constexpr BuiltinModuleEntry kModules[] = {
      {kEventEmitterModuleName, &InitializeEventEmitterModule},
      {kPortsModuleName, &InitializePortsModule},
      {kParentPortModuleName, &InitializeParentPortModule},
      {kNetModuleName, &InitializeNetModule},
  };
  return kModules;
}

// Must run before RegisterAllBuiltinModules(), which finds its rows through the tables set here.
// The spans refer to static arrays, so the caller has nothing to keep alive, and a repeated call
// hands over the same four tables again.
void InstallBuiltinModuleTables() {
  // Designated initialisers have to follow the order in which the struct declares its members. The
  // language accepts a missing one, so a new group needs its own line here as well as its
  // function.
  SetBuiltinModuleTables({
      .browser = BrowserBuiltinModules(),
      .common = CommonBuiltinModules(),
      .renderer = RendererBuiltinModules(),
      .utility = UtilityBuiltinModules(),
  });
}

}  // namespace vornelle
