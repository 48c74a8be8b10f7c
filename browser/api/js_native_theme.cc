// The native theme object: the theme's answers as properties, the theme
// source as the one writable property, and the user-interface theme's
// updates as posted events.
#include "browser/api/js_native_theme.h"

#include <string>

#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"

namespace vornelle {

namespace {

using ThemeSource = engine::EngineNativeTheme::ThemeSource;

// Gives script one object over two engine themes: the properties are read from the user-interface
// theme, while a new theme source is written to both. The accessors registered in
// GetObjectTemplateBuilder() are the way in from script. The way back starts when the observed
// theme calls HandleThemeUpdated(), which posts a task that ends in EmitUpdated(). The event
// emitter's prototype must be set before InitializeNativeThemeModule() runs, or the module throws
// this error.
constexpr char kWrapperUnavailableError[] =
    "The native theme object cannot be made before the event emitter's "
    "prototype is set";

}  // namespace

std::optional<ThemeSource> ThemeSourceFromWord(std::string_view word) {
  if (word == "system")
    return ThemeSource::kSystem;
  if (word == "dark")
    return ThemeSource::kForceDark;
  if (word == "light")
    return ThemeSource::kForceLight;
  return std::nullopt;
}

// The switch has no default, so a compiler can warn about a new enumerator; values without a case
// of their own fall to the last return.
const char* ThemeSourceToWord(ThemeSource source) {
  switch (source) {
    case ThemeSource::kForceDark:
      return "dark";
    case ThemeSource::kForceLight:
      return "light";
    case ThemeSource::kSystem:
      break;
  }
  return "system";
}

// static
v8::MaybeLocal<v8::Object> JsNativeTheme::Create(v8::Isolate* isolate) {
  // Both conditions are checked before the object is made, so a failure here registers no
  // observer. No exception is thrown either: the caller gets an empty handle and reports it.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    return {};
  }
  // GetWrapper() deletes an object it cannot wrap.
  return (new JsNativeTheme(isolate))->GetWrapper(isolate);
}

JsNativeTheme::JsNativeTheme(v8::Isolate* isolate)
    : isolate_(isolate),
      ui_theme_(engine::GetNativeThemeInstance()),
      web_theme_(engine::EngineNativeTheme::GetInstanceForWeb()) {
  ui_theme_->AddObserver(this);
}

// Unregisters while the pointer is still set; the constructor's AddObserver() is the matching
// call.
JsNativeTheme::~JsNativeTheme() {
  ui_theme_->RemoveObserver(this);
  ui_theme_ = nullptr;
  web_theme_ = nullptr;
}

engine::BindingTemplateBuilder JsNativeTheme::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  // Starting from the event emitter's builder is what makes the wrapper an emitter that "updated"
  // can be emitted on.
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  // themeSource alone has a setter. That setter takes the raw arguments, so it can throw its own
  // error text.
  builder.SetProperty("usesDarkColors", &JsNativeTheme::UsesDarkColors)
      .SetProperty("themeSource", &JsNativeTheme::GetThemeSource,
                   &JsNativeTheme::SetThemeSource)
      .SetProperty("prefersMoreContrast", &JsNativeTheme::PrefersMoreContrast)
      .SetProperty("prefersReducedTransparency",
                   &JsNativeTheme::ExtraThemeAnswer)
      .SetProperty("usesDarkHighContrast", &JsNativeTheme::UsesDarkHighContrast)
      .SetProperty("inForcedColors", &JsNativeTheme::InForcedColors)
      .SetProperty("systemSurfacesUseDarkColors",
                   &JsNativeTheme::RegistryPreferenceFlag);
  return builder;
}

bool JsNativeTheme::UsesDarkColors() {
  return ui_theme_->ShouldUseDarkColors();
}

v8::Local<v8::Value> JsNativeTheme::GetThemeSource(v8::Isolate* isolate) {
  return engine::StringToScript(isolate,
                                ThemeSourceToWord(ui_theme_->theme_source()))
      .ToLocalChecked();
}

void JsNativeTheme::SetThemeSource(engine::BindingArgumentCursor* arguments) {
  // The value is looked at unconverted, so a number or an object is refused instead of being
  // turned into a string.
  v8::Local<v8::Value> value = arguments->PeekNext();
  std::optional<ThemeSource> source;
  if (!value.IsEmpty() && value->IsString()) {
    // The length goes along with the pointer, so a text with a NUL after "dark" does not match
    // "dark".
    v8::String::Utf8Value text(arguments->isolate(), value);
    if (*text)
      source = ThemeSourceFromWord(std::string_view(*text, text.length()));
  }
  if (!source) {
    // Thrown before either theme is touched, so a bad value leaves the old source in place.
    arguments->ThrowTypeError(kThemeSourceError);
    return;
  }
  // Each theme tells its own observers, and only when its dark answer
  // changed; the web theme's observers are the pages' colour schemes.
  for (engine::EngineNativeTheme* theme : {ui_theme_, web_theme_}) {
    // Read before the write, to compare. On a dark system, going from "system" to "dark" gives
    // true both times and notifies nobody; going to "light" gives true, then false, and notifies.
    const bool was_dark = theme->ShouldUseDarkColors();
    theme->set_theme_source(*source);
    if (theme->ShouldUseDarkColors() != was_dark)
      theme->NotifyOnNativeThemeUpdated();
  }
}

bool JsNativeTheme::PrefersMoreContrast() {
  return ui_theme_->UserHasContrastPreference();
}

bool JsNativeTheme::ExtraThemeAnswer() {
  return ui_theme_->PrefersReducedTransparency();
}

bool JsNativeTheme::UsesDarkHighContrast() {
  return ui_theme_->GetPlatformHighContrastColorScheme() ==
         engine::EngineNativeTheme::PlatformHighContrastColorScheme::kDark;
}

bool JsNativeTheme::InForcedColors() {
  return ui_theme_->InForcedColorsMode();
}

bool JsNativeTheme::RegistryPreferenceFlag() {
  return ui_theme_->SystemSurfacesUseDarkColors();
}

void JsNativeTheme::HandleThemeUpdated(engine::EngineNativeTheme* theme) {
  // Without a task runner on this thread the update is dropped.
  auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
  if (!runner)
    return;
  // Updates are not merged: two before the loop runs post two tasks and give two events.
  runner->PostTask(FROM_HERE,
                   engine::BindOnce(
                       [](const engine::WeakPtr<JsNativeTheme>& object) {
                         if (object)
                           object->EmitUpdated();
                       },
                       weak_factory_.GetWeakPtr()));
}

// Runs from a posted task with no script on the stack, so it opens its own handle scope and enters
// the wrapper's context. When the wrapper is gone it emits nothing and does not make a new one.
void JsNativeTheme::EmitUpdated() {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  EmitPreventableEvent(isolate_, wrapper, kNativeThemeUpdatedEvent);
}

void InitializeNativeThemeModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> wrapper;
  if (!JsNativeTheme::Create(isolate).ToLocal(&wrapper)) {
    // The exports object is left without the property, and the pending exception reaches whoever
    // loads the module.
    ErrorThrower(isolate).ThrowError(kWrapperUnavailableError);
    return;
  }
  std::ignore = exports->Set(
      context,
      engine::InternalizedStringToScript(isolate, kNativeThemeExportsProperty),
      wrapper);
}

}  // namespace vornelle
