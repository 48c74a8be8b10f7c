// JsAutoUpdater: the auto-updater script object. It is the platform
// updater's delegate, turns each of its notifications into an event, and
// drives the restart that installs a downloaded update, closing the windows
// first.
#ifndef BROWSER_API_JS_AUTO_UPDATER_H_
#define BROWSER_API_JS_AUTO_UPDATER_H_

#include <string>

#include "browser/api/pinned_wrapper.h"
#include "browser/auto_updater.h"
#include "browser/ui/window_list_observer.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "v8.h"

namespace vornelle {

inline constexpr char kAutoUpdaterModuleName[] = "vornelle_auto_updater";
inline constexpr char kAutoUpdaterExportsProperty[] = "updater";

// Event names.
inline constexpr char kUpdaterErrorEvent[] = "updater-error";
inline constexpr char kCheckingForUpdateEvent[] = "checking-for-update";
inline constexpr char kUpdateAvailableEvent[] = "update-available";
inline constexpr char kUpdateNotAvailableEvent[] = "update-not-available";
inline constexpr char kUpdateReadyEvent[] = "update-ready";
inline constexpr char kBeforeUpdateInstallEvent[] = "before-update-install";

// One per process (Get()), made when the module is first loaded; it keeps
// its wrapper alive and is never destroyed there. Other instances (tests)
// belong to whoever made them. The delegate slot holds the instance made
// last and is emptied when that one goes. UI thread.
class JsAutoUpdater : public engine::BindingWrappable,
                      public AutoUpdaterDelegate,
                      public WindowListObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"Updater"};

  static JsAutoUpdater* Get();

  JsAutoUpdater();
  JsAutoUpdater(const JsAutoUpdater&) = delete;
  JsAutoUpdater& operator=(const JsAutoUpdater&) = delete;
  // Leaves the delegate slot (when it is this object's) and the window
  // list.
  ~JsAutoUpdater() override;

  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }
  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  // Made on the first call and held strongly; empty when none can be made.
  v8::MaybeLocal<v8::Object> GetOrCreateWrapper(v8::Isolate* isolate);

  // Emits "before-update-install"; with no window open, installs; else
  // closes every window and installs once the list is empty. Watches the
  // window list only while such a restart waits, and never twice.
  void RestartToInstall();

  bool watching_window_list() const { return watching_window_list_; }

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // AutoUpdaterDelegate:
  void OnErrorMessage(const std::string& message) override;
  void OnErrorDetails(const std::string& message,
                      int code,
                      const std::string& domain) override;
  void OnCheckingForUpdate() override;
  void OnUpdateAvailable() override;
  void OnUpdateNotAvailable() override;
  void OnUpdateReady(const std::string& release_notes,
                     const std::string& release_name,
                     engine::Time release_date,
                     const std::string& update_url) override;

  // WindowListObserver:
  void OnAllWindowsClosed() override;

 private:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;
  v8::Isolate* GetIsolate() const;
  void EmitError(const std::string& message,
                 const int* code,
                 const std::string* domain);
  void EmitPlain(const char* name);
  void StopWatchingWindowList();

  bool watching_window_list_ = false;
  PinnedWrapper wrapper_;
};

// Sets kAutoUpdaterExportsProperty on |exports| to the wrapper of
// JsAutoUpdater::Get(); throws an Error when it cannot be made.
void InitializeAutoUpdaterModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_AUTO_UPDATER_H_
