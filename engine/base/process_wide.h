// The two shapes process-wide state takes, and the list of the objects that may
// take them. Everything not listed here is passed explicitly (constructor
// arguments, parameters).
//
// RegisteredInstance<T>: the one live T of the process. T's constructor
// registers itself and its destructor clears the registration; a second live T
// is a CHECK. Readers on any thread get the instance through T's static getter.
//
// HookSlot<T>: a pointer one layer installs so that a lower layer, which cannot
// include it, can call it (the engine calling the runtime, common/ calling
// browser/). Installing replaces the previous hook; readers on any thread see
// either the old or the new pointer. The hook object must outlive every reader.
//
// Sanctioned process-wide objects, with the reason each cannot be passed
// explicitly:
// clang-format off
//   Registered instances
//     engine::BrowserProcess            the browser's global services; its users are reached
//                                       from script callbacks that carry no context
//     engine::BrowserMainRunner         the running main loop; SetResultCode comes from the
//                                       embedder's shutdown road
//     engine::ChildProcessMain          a child's running loop; UtilityProcessExit comes from
//                                       services that hold no handle
//     engine::RenderThread              a renderer's pages and isolate, one per renderer process
//     engine::EngineScreen              asked by views and converters that hold no window
//     engine::ToolkitSupport            the window toolkit's state, one per process by nature
//     engine::ToolkitState              running menus and widgets, reached by menus and widgets
//                                       made anywhere in the runtime
//     engine::ViewsDelegate             the embedder's toolkit hooks, asked by views that hold
//                                       no reference to the embedder
//     engine::OsWindowTable             the desktop's window layer, one per process by nature;
//                                       subclass procedures and hooks reach it without context
//     vornelle::AppLifecycle            reached by script bindings made before it exists
//     vornelle::EmbedderMainParts       holds the exit code that script sets
//     vornelle::EmbedderBrowserClient   made by the engine; script reaches its settings
//     vornelle::EmbedderRendererClientBase  made by the engine; renderer bindings reach it
//     vornelle::SystemNetworkContextManager the process's system network context
//     vornelle::JsApp                   the application object of the built-in module
//     vornelle::JsAutoUpdater           the updater object of the built-in module
//     engine::GpuStateRegistry          GPU switches that script sets before the GPU exists
//     the isolate of vornelle::JsEnvironment  process warnings from code without an isolate
//   Hook slots (owning where noted)
//     engine::ContentClient             the embedder's hooks, installed by the main delegate
//     engine::CrashReporterClient       the embedder's crash hooks
//     the crash handler's state (owning) read by the fatal-signal handler
//     engine::ExtensionsClient, engine::ExtensionsBrowserClient  the embedder's hooks
//     engine::ResourceBundle (owning)   the shared resources, read by any thread
//     engine::FeatureList (owning)      read by any thread through FeatureList::IsEnabled
//     vornelle::AppLifecycleHooks, vornelle::AppLifecycleProbe  browser/ hooks that common/
//                                       modules call without linking browser/
//     vornelle::AppProcessHooks         app/'s relauncher and sandbox switch, which the
//                                       application object (browser/) cannot link
//     vornelle::NativeImageCloneHooks   the native image's structured-clone hooks
//     vornelle::AutoUpdaterDelegate     the updater's delegate
//     vornelle::WebContentsScriptBridge, the parent-window resolver  the web contents and
//                                       window modules, above the converters that call them
//     engine::PageModuleCallbacks       the page contexts' import() and import.meta, which
//                                       the runtime's module dispatcher (common/) calls
//     vornelle::AutofillAnchorProvider  the window of a page, which the suggestion popups
//                                       (browser/) find through the web contents module
//     vornelle::AutofillPopup::TestObserver  the test controls' wait for popup changes
//   Made on first use, never destroyed (stateless, or used by code that runs at exit); a
//   function-local static in their getter, thread-safe by the language
//     engine::TraceLog, engine::PluginService, the two engine::EngineNativeTheme
//     instances, vornelle::MediaCaptureHub,
//     the main process's child hosts and service-process records (reached from the static
//     ServiceProcessHost calls and the shutdown), engine::GpuProcessHost,
//     the renderer hosts (RenderProcessHost::FromId, reached by ids that frames and
//     records carry), the live frame hosts by ids and by token, the frame-tree nodes by id,
//     a renderer's map from script contexts to their frames (the console's callbacks),
//     a renderer's map from main-world contexts to their documents' script runners
//     (the module callbacks),
//     a renderer's call-stack reporter state (its IO thread's reporter, the page isolate
//     that interrupts reach from there; guarded by its own lock),
//     vornelle::JsSession's sessions by browser context (the sessions live as long as
//     the process), vornelle::DevToolsFrontendHost's debugging targets by id,
//     vornelle::BadgeServiceFactory, vornelle::EmbedderWebUiControllerFactory,
//     vornelle::EmbedderCrashClient
//     engine::Clipboard                 the desktop's clipboard, one per session by nature;
//                                       guarded by its own lock
//     engine::ProcessAccessPolicy       renderer grants, asked by the file loader on the IO
//                                       thread; guarded by its own lock
//     engine::OsShell                   the desktop shell, stateless but for the launcher tests
//                                       install (an atomic slot)
//   Process facilities by nature: engine::AtExitManager (a stack of managers),
//     engine::PathService, engine::ProcessEnvironment, the logging settings, the
//     current thread's task runner and role (thread-local)
// clang-format on
#ifndef ENGINE_BASE_PROCESS_WIDE_H_
#define ENGINE_BASE_PROCESS_WIDE_H_

#include <atomic>

#include "engine/base/check.h"

namespace engine {

// Define one at namespace scope in T's .cc file; it is constant-initialised and
// needs no destructor, so it is usable from static initialisers and after exit
// handlers ran.
template <typename T>
class RegisteredInstance {
 public:
  constexpr RegisteredInstance() = default;
  RegisteredInstance(const RegisteredInstance&) = delete;
  RegisteredInstance& operator=(const RegisteredInstance&) = delete;

  // From T's constructor. `what` names the object in the CHECK's message.
  void Register(T* instance, const char* what) {
    T* expected = nullptr;
    CHECK(instance_.compare_exchange_strong(expected, instance,
                                            std::memory_order_acq_rel))
        << "a second " << what << " while one is alive";
  }

  // From T's destructor; does nothing when `instance` is not the registered
  // one.
  void Unregister(T* instance) {
    T* expected = instance;
    instance_.compare_exchange_strong(expected, nullptr,
                                      std::memory_order_acq_rel);
  }

  // The live instance; CHECKs that there is one.
  T& Get() const {
    T* instance = GetIfExists();
    CHECK(instance) << "no instance is registered";
    return *instance;
  }

  // The live instance, or null before the first and after the last.
  T* GetIfExists() const { return instance_.load(std::memory_order_acquire); }

 private:
  std::atomic<T*> instance_{nullptr};
};

// Define one at namespace scope in the .cc file of the layer that reads the
// hook.
template <typename T>
class HookSlot {
 public:
  constexpr HookSlot() = default;
  HookSlot(const HookSlot&) = delete;
  HookSlot& operator=(const HookSlot&) = delete;

  // Replaces the hook; null removes it. Returns the previous one.
  T* Install(T* hook) {
    return hook_.exchange(hook, std::memory_order_acq_rel);
  }

  // Installs `hook` only when the slot is empty; returns whether it did.
  bool InstallIfEmpty(T* hook) {
    T* expected = nullptr;
    return hook_.compare_exchange_strong(expected, hook,
                                         std::memory_order_acq_rel);
  }

  // The installed hook, or null.
  T* Get() const { return hook_.load(std::memory_order_acquire); }

 private:
  std::atomic<T*> hook_{nullptr};
};

}  // namespace engine

#endif  // ENGINE_BASE_PROCESS_WIDE_H_
