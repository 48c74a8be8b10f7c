// JsNativeTheme: the script-facing native theme of the main process (the
// module's "nativeTheme" export): how the system's theme looks (dark colours,
// contrast, forced colours, the high-contrast scheme) and the application's
// choice of theme source, written into the engine's user-interface theme and
// its web theme. The user-interface theme's updates become "updated" events.
//
// Ownership: the object belongs to its wrapper, which the module's exports
// hold; the script environment's shutdown deletes it, so the process-wide
// themes never tell an object whose isolate is gone. It observes the user-interface theme from creation to destruction;
// both engine themes live for the whole process.
//
// Threading: UI thread. An update never emits at once: it posts a task bound
// to a weak pointer, so an object deleted meanwhile emits nothing.
#ifndef BROWSER_API_JS_NATIVE_THEME_H_
#define BROWSER_API_JS_NATIVE_THEME_H_

#include <optional>
#include <string_view>

#include "common/at_exit_cleanup_base.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/views/engine_native_theme.h"
#include "v8.h"

namespace vornelle {

inline constexpr char kNativeThemeModuleName[] = "vornelle_native_theme";
inline constexpr char kNativeThemeExportsProperty[] = "nativeTheme";
inline constexpr char kNativeThemeUpdatedEvent[] = "updated";
inline constexpr char kThemeSourceError[] =
    "themeSource must be one of the strings \"system\", \"dark\" and \"light\"";

// The theme-source words: exactly "system", "dark" or "light" (case
// matters); nullopt for any other text.
std::optional<engine::EngineNativeTheme::ThemeSource> ThemeSourceFromWord(
    std::string_view word);
// "dark", "light", and "system" for every other value.
const char* ThemeSourceToWord(engine::EngineNativeTheme::ThemeSource source);

class JsNativeTheme : public engine::BindingWrappable,
                      public AtExitCleanupBase,
                      public engine::ThemeChangeObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"NativeTheme"};

  // A new object and its wrapper (empty when none can be made).
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }

  JsNativeTheme(const JsNativeTheme&) = delete;
  JsNativeTheme& operator=(const JsNativeTheme&) = delete;
  ~JsNativeTheme() override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // engine::ThemeChangeObserver:
  void HandleThemeUpdated(engine::EngineNativeTheme* theme) override;

 private:
  explicit JsNativeTheme(v8::Isolate* isolate);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // Script properties (see GetObjectTemplateBuilder() for their names).
  bool UsesDarkColors();
  v8::Local<v8::Value> GetThemeSource(v8::Isolate* isolate);
  void SetThemeSource(engine::BindingArgumentCursor* arguments);
  bool PrefersMoreContrast();
  // The user's preference for reduced transparency.
  bool ExtraThemeAnswer();
  bool UsesDarkHighContrast();
  bool InForcedColors();
  // The desktop's own surfaces (task bar, start menu) are dark: the per-user
  // setting beside the applications' dark-mode preference.
  bool RegistryPreferenceFlag();

  void EmitUpdated();

  v8::Isolate* const isolate_;
  // Not owned; both live for the whole process.
  engine::EngineNativeTheme* ui_theme_;
  engine::EngineNativeTheme* web_theme_;
  engine::WeakPtrFactory<JsNativeTheme> weak_factory_{this};
};

// Initialiser of the built-in module: sets kNativeThemeExportsProperty to a
// new native theme object; throws an Error when it cannot be made.
void InitializeNativeThemeModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_NATIVE_THEME_H_
