// The auto-updater script object: updater notifications as events, and the
// restart road that closes the windows before the install.
#include "browser/api/js_auto_updater.h"

#include <utility>

#include "browser/api/member_function_template.h"
#include "browser/ui/window_list.h"
#include "common/converters/generic_value_converters.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/native_function.h"
#include "common/script_arguments.h"
#include "engine/base/process_wide.h"
#include "engine/binding/binding_per_isolate_data.h"

namespace vornelle {
namespace {

// Connects the platform updater to script: delegate calls come in, are turned into events on the
// object's script wrapper, and script calls go back out to the static AutoUpdater functions. The
// emitters need the wrapper to exist, so a notification that arrives before GetOrCreateWrapper has
// succeeded is dropped. Installing is a loop through the window list: RestartToInstall asks the
// windows to close, and OnAllWindowsClosed enters it again to find the list empty. The watching
// flag ties these two steps together and keeps observer registration balanced.
constexpr char kErrorCodeKey[] = "code";
constexpr char kErrorDomainKey[] = "domain";
constexpr char kWrapperUnavailableError[] =
    "The updater object cannot be made before the event emitter's prototype "
    "is set";

engine::RegisteredInstance<JsAutoUpdater> g_updater;

}  // namespace

// static
JsAutoUpdater* JsAutoUpdater::Get() {
  if (JsAutoUpdater* updater = g_updater.GetIfExists())
    return updater;
  // The constructor already takes the delegate slot, so the first Get() also starts the flow of
  // notifications. Only this path registers the instance; one made directly with new is not what
  // Get() returns.
  auto* updater = new JsAutoUpdater();
  g_updater.Register(updater, "auto-updater object");
  return updater;
}

JsAutoUpdater::JsAutoUpdater() {
  AutoUpdater::SetDelegate(this);
}

JsAutoUpdater::~JsAutoUpdater() {
  g_updater.Unregister(this);
  // A newer instance may have taken the slot since, and clearing it unconditionally would cut that
  // one off from the updater.
  if (AutoUpdater::GetDelegate() == this)
    AutoUpdater::SetDelegate(nullptr);
  StopWatchingWindowList();
  wrapper_.Reset();
}

// static
v8::Local<v8::FunctionTemplate> JsAutoUpdater::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

// Null means there is no script side to tell; the emitters check for it before opening a handle
// scope.
v8::Isolate* JsAutoUpdater::GetIsolate() const {
  return wrapper_.isolate();
}

v8::MaybeLocal<v8::Object> JsAutoUpdater::GetOrCreateWrapper(
    v8::Isolate* isolate) {
  return wrapper_.GetOrCreate(this, isolate);
}

engine::BindingTemplateBuilder JsAutoUpdater::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = GetTypeName();
  // The callbacks capture no object and call static AutoUpdater functions, so they act on the
  // process's updater whichever instance they are called on. Arguments are converted first:
  // setFeedUrl(5) throws a TypeError.
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  builder
      .SetValue("setFeedUrl", member([](v8::Isolate*, const std::string& url) {
                  AutoUpdater::SetFeedUrl(url);
                }))
      .SetValue("getFeedUrl",
                member([](v8::Isolate*) { return AutoUpdater::GetFeedUrl(); }))
      .SetValue("checkForUpdates",
                member([](v8::Isolate*) { AutoUpdater::CheckForUpdates(); }));
  return builder;
}

// Null pointers mark absent details, so a code of 0 is still set on the error.
// OnErrorDetails("detailed", 7, "net") yields an Error with code 7 and domain "net", while
// OnErrorMessage("plain") leaves both properties undefined.
void JsAutoUpdater::EmitError(const std::string& message,
                              const int* code,
                              const std::string* domain) {
  v8::Isolate* isolate = GetIsolate();
  if (!isolate)
    return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // The context must be entered before the Error is built, since V8 creates it in the current
  // context.
  v8::Context::Scope context_scope(context);
  v8::Local<v8::String> text;
  if (!engine::StringToScript(isolate, message).ToLocal(&text))
    return;
  v8::Local<v8::Object> error = v8::Exception::Error(text).As<v8::Object>();
  if (code) {
    std::ignore = error->Set(
        context, engine::InternalizedStringToScript(isolate, kErrorCodeKey),
        v8::Integer::New(isolate, *code));
  }
  if (domain) {
    v8::Local<v8::String> domain_text;
    // A domain that cannot be converted is left off, and the event still goes out.
    if (engine::StringToScript(isolate, *domain).ToLocal(&domain_text)) {
      std::ignore = error->Set(
          context, engine::InternalizedStringToScript(isolate, kErrorDomainKey),
          domain_text);
    }
  }
  // No event object: the error and its message only.
  EmitScriptEventWithoutEvent(isolate, wrapper, kUpdaterErrorEvent,
                              v8::Local<v8::Value>(error), message);
}

// The listeners' preventDefault answer is discarded here, so these events inform script but cannot
// stop what follows.
void JsAutoUpdater::EmitPlain(const char* name) {
  v8::Isolate* isolate = GetIsolate();
  if (!isolate)
    return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  EmitPreventableEvent(isolate, wrapper, name);
}

void JsAutoUpdater::OnErrorMessage(const std::string& message) {
  EmitError(message, nullptr, nullptr);
}

void JsAutoUpdater::OnErrorDetails(const std::string& message,
                                   int code,
                                   const std::string& domain) {
  // The addresses are those of this call's parameters, which is enough because EmitError reads
  // them before it returns.
  EmitError(message, &code, &domain);
}

void JsAutoUpdater::OnCheckingForUpdate() {
  EmitPlain(kCheckingForUpdateEvent);
}

void JsAutoUpdater::OnUpdateAvailable() {
  EmitPlain(kUpdateAvailableEvent);
}

void JsAutoUpdater::OnUpdateNotAvailable() {
  EmitPlain(kUpdateNotAvailableEvent);
}

void JsAutoUpdater::OnUpdateReady(const std::string& release_notes,
                                  const std::string& release_name,
                                  engine::Time release_date,
                                  const std::string& update_url) {
  v8::Isolate* isolate = GetIsolate();
  if (!isolate)
    return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // Calling it restarts to install; it runs once (a second call throws and
  // runs nothing). It holds this object only weakly in spirit: the process's
  // updater is never destroyed, and a test's outlives its script.
  v8::Local<v8::Function> restart = CreateFunctionFromNativeCallback(
      isolate, [this](ScriptArguments*) { RestartToInstall(); },
      /*one_time=*/true);
  // Listeners receive the event object, notes, name, date, URL and restart function, in that
  // order. The date arrives as a script Date: a time of 0 ms since the Unix epoch reads
  // 1970-01-01T00:00:00.000Z.
  EmitPreventableEvent(isolate, wrapper, kUpdateReadyEvent, release_notes,
                       release_name, TimeToScriptDate(isolate, release_date),
                       update_url, v8::Local<v8::Value>(restart));
}

// Each pass emits the event again, so a restart that had to wait for windows emits it once when
// asked and once more when the last window has closed.
void JsAutoUpdater::RestartToInstall() {
  EmitPlain(kBeforeUpdateInstallEvent);
  // Checked after the event, because a listener may open or close windows while it runs.
  if (WindowList::IsEmpty()) {
    // Watching ends before the install, so a later emptying of the list cannot start a second one.
    StopWatchingWindowList();
    AutoUpdater::InstallUpdate();
    return;
  }
  // Registration comes before CloseAllWindows, since windows may close during that call and the
  // notice of the last one would otherwise be missed. The flag covers a repeated restart while a
  // window still refuses to close.
  if (!watching_window_list_) {
    WindowList::AddObserver(this);
    watching_window_list_ = true;
  }
  WindowList::CloseAllWindows();
}

void JsAutoUpdater::OnAllWindowsClosed() {
  // The flag tells a pending restart from the user simply closing the last window, which must not
  // install anything.
  if (watching_window_list_)
    RestartToInstall();
}

void JsAutoUpdater::StopWatchingWindowList() {
  // Makes the call harmless when nothing is watched, as in a restart with no windows open or a
  // destructor with no restart pending.
  if (!watching_window_list_)
    return;
  WindowList::RemoveObserver(this);
  watching_window_list_ = false;
}

void InitializeAutoUpdaterModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> wrapper;
  // Get() creates the updater and sets it as delegate before the wrapper is tried, so after a
  // failure here the same instance remains and a later load reuses it.
  if (!JsAutoUpdater::Get()->GetOrCreateWrapper(isolate).ToLocal(&wrapper)) {
    ErrorThrower(isolate).ThrowError(kWrapperUnavailableError);
    return;
  }
  std::ignore = exports->Set(
      context,
      engine::InternalizedStringToScript(isolate, kAutoUpdaterExportsProperty),
      wrapper);
}

}  // namespace vornelle
