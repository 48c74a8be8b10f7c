// JsScreen: the script-facing screen of the main process (made by the
// module's createScreen()): the displays and their geometry, the cursor
// position, conversions between screen pixels and DIPs, and the engine
// screen's display notifications as events.
//
// Ownership: the object belongs to its wrapper (collecting the wrapper
// deletes it; nothing pins it); one still alive when the script environment
// shuts down is deleted then, so it never outlives the isolate. From creation to destruction it observes the
// process's engine screen, which outlives every script object. Several may
// exist; each hears and emits every notification.
//
// Threading: UI thread. Notifications never emit at once: each posts a task
// bound to a weak pointer, so a screen object deleted meanwhile emits nothing.
#ifndef BROWSER_API_JS_SCREEN_H_
#define BROWSER_API_JS_SCREEN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/at_exit_cleanup_base.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/views/engine_screen.h"
#include "v8.h"

namespace vornelle {

class ScriptArguments;

inline constexpr char kScreenModuleName[] = "vornelle_screen";

// Script-visible names of the screen's events.
namespace screen_events {
// clang-format off
// The display description of the added display.
inline constexpr char kDisplayAdded[] = "display-added";
// The display description of one removed display (one event each).
inline constexpr char kDisplayRemoved[] = "display-removed";
// The display description and the names of the changed metrics.
inline constexpr char kDisplayMetricsChanged[] = "display-metrics-changed";
// clang-format on
}  // namespace screen_events

inline constexpr char kScreenBeforeReadyError[] =
    "The screen can only be used after the application is ready";
inline constexpr char kScreenUnavailableError[] =
    "The screen is not available: the engine has no screen";

// The names of the display-description properties that a changed-metric set
// touches, in bit order (bounds, work area, scale factor, rotation); other
// bits give no name.
std::vector<std::string> ChangedMetricNames(uint32_t changed_metrics);

class JsScreen : public engine::BindingWrappable,
                 public AtExitCleanupBase,
                 public engine::DisplayChangeObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"Screen"};

  // The body of createScreen(): a new screen object's wrapper, or null after
  // throwing an Error (before the application is ready, without an engine
  // screen).
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     ScriptArguments* arguments);

  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }

  JsScreen(const JsScreen&) = delete;
  JsScreen& operator=(const JsScreen&) = delete;
  ~JsScreen() override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // engine::DisplayChangeObserver:
  void OnDisplayAdded(const engine::DisplayInfo& display) override;
  void OnDisplayRemoved(const engine::DisplayInfo& display) override;
  void OnDisplayMetricsChanged(const engine::DisplayInfo& display,
                               uint32_t changed_metrics) override;

 private:
  JsScreen(v8::Isolate* isolate, engine::EngineScreen* screen);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // Script members (see GetObjectTemplateBuilder() for their names).
  v8::Local<v8::Value> CursorPosition(ScriptArguments* arguments);
  v8::Local<v8::Value> PrimaryDisplay(ScriptArguments* arguments);
  v8::Local<v8::Value> AllDisplays(ScriptArguments* arguments);
  v8::Local<v8::Value> DisplayNearestPoint(ScriptArguments* arguments);
  v8::Local<v8::Value> PointScreenToDip(ScriptArguments* arguments);
  v8::Local<v8::Value> PointDipToScreen(ScriptArguments* arguments);
  v8::Local<v8::Value> DisplayMatchingRect(ScriptArguments* arguments);

  // Emission from the posted tasks; nothing without a wrapper.
  void EmitDisplayEvent(const char* name, const engine::DisplayInfo& display);
  void EmitMetricsEvent(const engine::DisplayInfo& display,
                        const std::vector<std::string>& names);
  void PostDisplayEvent(const char* name, const engine::DisplayInfo& display);

  v8::Isolate* const isolate_;
  // Not owned; the process's screen outlives every script object.
  engine::EngineScreen* screen_;
  engine::WeakPtrFactory<JsScreen> weak_factory_{this};
};

// Initialiser of the built-in module: createScreen().
void InitializeScreenModule(v8::Local<v8::Object> exports,
                            v8::Local<v8::Value> module,
                            v8::Local<v8::Context> context,
                            void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_SCREEN_H_
