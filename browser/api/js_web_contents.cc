// Script web contents: creation, the id map, lifetime, the small members, the
// class and the module.
#include "browser/api/js_web_contents.h"

#include <map>
#include <utility>

#include "browser/api/js_session.h"
#include "browser/api/js_web_contents_messages.h"
#include "browser/api/member_function_template.h"
#include "browser/api/messages_module.h"
#include "browser/api/script_class_export.h"
#include "browser/api/desktop_test_control.h"
#include "browser/app_lifecycle.h"
#include "browser/autofill_driver.h"
#include "browser/contents_permission_helper.h"
#include "browser/devtools_frontend_host.h"
#include "browser/embedder_browser_context.h"
#include "browser/embedder_main_parts.h"
#include "browser/embedder_navigation_throttle.h"
#include "browser/frame_subscriber.h"
#include "browser/guest_contents_delegate.h"
#include "browser/net/browser_network_service.h"
#include "browser/ui/shell_window.h"
#include "browser/web_contents_preferences.h"
#include "browser/zoom_controller.h"
#include "common/api/module_function.h"
#include "common/converters/generic_value_converters.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/views/root_view.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

// The creation options read here (the page options are
// WebContentsPreferences').
constexpr char kKindOption[] = "kind";
// The four names below are matched in CreateFromOptions. A missing or unknown name falls through
// to the window kind without an error, so a misspelt kind makes a window page.
constexpr char kKindWindow[] = "window";
constexpr char kKindView[] = "view";
constexpr char kKindGuest[] = "guest";
constexpr char kKindBackgroundPage[] = "backgroundPage";
// The page's default zoom factor (a number above 0).
constexpr char kZoomOption[] = "zoom";

// The default page backgrounds: opaque white for windows, transparent for
// views and guests (what shows them shows through).
constexpr uint32_t kDefaultBackgroundColor = 0xFFFFFFFF;
constexpr uint32_t kViewDefaultBackgroundColor = 0x00000000;

// The user data that finds the object of an engine contents.
const int kUserDataKey = 0;
// The reference is weak because a contents can outlive its object, for example one made elsewhere
// and only watched. The data then stays on the contents with a null `object`, which
// FromEngineContents answers as null, and FromOrCreate can make a fresh object.
struct UserData : engine::SupportsUserData::Data {
  explicit UserData(engine::WeakPtr<JsWebContents> object)
      : object(std::move(object)) {}
  engine::WeakPtr<JsWebContents> object;
};

// Live objects by id; ids start at 1 and are never reused.
std::map<int32_t, JsWebContents*>& IdMap() {
  // An ordered map, so GetAll() lists the pages by increasing id without sorting. The pointers are
  // not owned: the destructor and ResetEngineContents() take an object's entry out.
  static std::map<int32_t, JsWebContents*> map;
  return map;
}

int32_t NextId() {
  static int32_t next_id = 1;
  // The check comes before the increment, so the counter never overflows: after handing out
  // 2147483646 it stands at 2147483647, and the next call stops the process instead of wrapping
  // into ids already used.
  CHECK(next_id < INT32_MAX) << "web contents ids exhausted";
  return next_id++;
}

engine::BrowserContext* BrowserContextOf(
    const engine::GenericValue::Dict& options) {
  const std::string* partition = options.FindString(page_options::kPartition);
  return JsSession::BrowserContextForPartition(partition ? *partition : "");
}

// The browser context whose default storage partition `contents` keeps its
// data in (a contents made elsewhere), or null.
engine::BrowserContext* BrowserContextOfContents(
    const engine::WebContents* contents) {
  // Contexts are told apart by the address of their default partition. A contents in some other
  // partition matches none, and its object then lives with a null browser context, for which
  // InitWithEngineContents sets no user agent.
  for (EmbedderBrowserContext* context : EmbedderBrowserContext::GetAll()) {
    if (context->GetDefaultStoragePartition() == contents->storage_partition())
      return context;
  }
  return nullptr;
}

}  // namespace

// The object enters the id map before it has a page. FromId() and GetAll() skip entries whose
// web_contents_ is null, so a half-built object is not handed out between here and
// InitWithEngineContents.
JsWebContents::JsWebContents(v8::Isolate* isolate, Kind kind)
    : isolate_(isolate), id_(NextId()), kind_(kind) {
  IdMap()[id_] = this;
}

JsWebContents::~JsWebContents() {
  // The popups are closed first, while the owner window and the page pointer are still set; both
  // are cleared below.
  HideSuggestionPopups();
  if (ShellWindow* window = owner_window_.get())
    window->RemoveObserver(this);
  owner_window_ = nullptr;
  // Erasing by id does nothing when ResetEngineContents() has taken the entry out already.
  IdMap().erase(id_);
  if (web_contents_) {
    // The object stops watching before its page is deleted further down. Otherwise the page's end
    // would call WebContentsDestroyed() on an object that is half destroyed.
    web_contents_->RemoveWatcher(this);
    // Hooks are set only for a page this object owns, so they are cleared only when they still
    // point here. A watched page keeps the hooks of whoever set them.
    if (web_contents_->GetEmbedderHooks() == this)
      web_contents_->SetEmbedderHooks(nullptr);
  }
  web_contents_ = nullptr;
  // A guest goes at once, possibly from a listener of its page's own events
  // (the engine still telling its watchers): its page is deleted in a later
  // task.
  if (kind_ == Kind::kGuest && devtools_host_) {
    // The page is taken out of the host so that resetting the host below does not delete it.
    // Without a task runner the local pointer still owns the page and deletes it at the end of
    // this block.
    std::unique_ptr<engine::WebContents> page =
        devtools_host_->ReleaseInspectedContents();
    auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
    if (page && runner)
      runner->DeleteSoon(FROM_HERE, std::move(page));
  }
  // Deleting the host deletes the page; its watchers (the views and windows
  // that show it) hear it go.
  devtools_host_.reset();
}

// static
v8::Local<v8::Value> JsWebContents::Create(v8::Isolate* isolate,
                                           ScriptArguments* arguments) {
  engine::GenericValue::Dict options;
  v8::Local<v8::Value> value = arguments->PeekNext();
  // Held weakly because reading the remaining options can run script getters, and one of them may
  // destroy the embedder before the page is made. The new page is then created without an
  // embedder.
  engine::WeakPtr<JsWebContents> embedder;
  if (!value.IsEmpty() && !value->IsUndefined()) {
    // Arrays and functions are objects to V8 too, so they are ruled out by name. An explicit null
    // is no object and throws as well; only a missing or undefined argument means default options.
    if (!value->IsObject() || value->IsArray() || value->IsFunction()) {
      arguments->ThrowTypeErrorWithMessage(
          "The first argument (options) must be an object");
      return v8::Undefined(isolate);
    }
    // The embedder is a page, not a value the dictionary can hold: it is
    // taken out first.
    v8::Local<v8::Object> rest;
    // On failure the exception is already pending, so this returns without throwing a second one.
    if (!TakeEmbedderOption(isolate, value.As<v8::Object>(), &embedder,
                            &rest)) {
      return v8::Undefined(isolate);
    }
    if (!ScriptValueToDict(isolate, rest, &options)) {
      arguments->ThrowTypeErrorWithMessage(
          "The first argument (options) must be an object");
      return v8::Undefined(isolate);
    }
  }
  v8::Local<v8::Object> wrapper;
  if (!CreateFromOptions(isolate, options, &wrapper, embedder.get()))
    return v8::Undefined(isolate);
  return wrapper;
}

// static
JsWebContents* JsWebContents::CreateFromOptions(
    v8::Isolate* isolate,
    const engine::GenericValue::Dict& options,
    v8::Local<v8::Object>* wrapper,
    JsWebContents* embedder) {
  // The failures below that use this helper return null with an Error pending, which lets Create()
  // simply answer undefined.
  auto throw_error = [isolate](const char* message) {
    isolate->ThrowException(v8::Exception::Error(
        engine::StringToScript(isolate, message).ToLocalChecked()));
  };
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (!lifecycle || !lifecycle->IsReady()) {
    throw_error(kWebContentsBeforeReadyError);
    return nullptr;
  }
  // Both the binding data and the event emitter prototype are needed to build the wrapper. They
  // are checked before the engine page is made, so a failure here leaves nothing to undo.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    throw_error(kWebContentsNotCreatedError);
    return nullptr;
  }
  Kind kind = Kind::kWindow;
  // Only view, guest and backgroundPage change the default. The external kind cannot be asked for
  // here: FromOrCreate() gives it to pages made elsewhere.
  if (const std::string* name = options.FindString(kKindOption)) {
    if (*name == kKindView)
      kind = Kind::kView;
    else if (*name == kKindGuest)
      kind = Kind::kGuest;
    else if (*name == kKindBackgroundPage)
      kind = Kind::kBackgroundPage;
  }
  // A page is visible unless the option says false. The engine takes the opposite flag, so visible
  // = false becomes initially_hidden = true.
  const bool visible = options.FindBool(page_options::kVisible).value_or(true);
  engine::BrowserContext* context = BrowserContextOf(options);
  if (!context) {
    throw_error(kWebContentsNotCreatedError);
    return nullptr;
  }
  auto preferences = std::make_unique<WebContentsPreferences>(options);
  engine::WebContents::CreateParams params;
  params.initially_hidden = !visible;
  params.storage_partition = context->GetDefaultStoragePartition();
  EmbedderMainParts* parts = EmbedderMainParts::Get();
  // Either the main parts or their network service may be absent. The page is then created with
  // the factories left at their defaults.
  if (BrowserNetworkService* network =
          parts ? parts->network_service() : nullptr) {
    params.network_loader_factory = network->GetUrlLoaderFactory(context);
    params.network_websocket_factory = network->GetWebSocketFactory(context);
  }
  std::unique_ptr<engine::WebContents> contents;
  {
    // The page's preferences are computed (and its renderer started) while
    // the contents is made, before the record can hang on it.
    ScopedNewContentsPreferences scope(preferences.get());
    contents = engine::WebContents::Create(params);
  }
  // A plain new, since no smart pointer ever owns the object: GetWrapper() below ties its life to
  // the script wrapper, or deletes it when wrapping fails.
  auto* object = new JsWebContents(isolate, kind);
  object->browser_context_ = context;
  // Taken before the wrapper is made, because the object may be gone after that call. Later code
  // must test `weak` and not the raw `object` pointer.
  engine::WeakPtr<JsWebContents> weak = object->GetWeakPtr();
  // The raw pointer is kept because `contents` is moved into the object below, while the guest
  // delegate and the zoom controller still need the page.
  engine::WebContents* raw = contents.get();
  // A guest made without its embedder learns it when it is attached.
  if (kind == Kind::kGuest) {
    // The embedder object can outlive its page, as its web_contents_ is cleared when the page
    // goes. Such an embedder counts as none, so the delegate gets a null host and embedder_ stays
    // empty.
    if (embedder && !embedder->web_contents_)
      embedder = nullptr;  // gone while the options were read
    object->guest_delegate_ = std::make_unique<GuestContentsDelegate>(
        embedder ? embedder->web_contents_ : nullptr, raw);
    if (embedder)
      object->embedder_ = embedder->GetWeakPtr();
  }
  object->InitWithEngineContents(raw, std::move(contents),
                                 std::move(preferences));
  // GetWrapper() deletes an object it cannot wrap.
  if (!object->GetWrapper(isolate).ToLocal(wrapper) || !weak) {
    throw_error(kWebContentsNotCreatedError);
    return nullptr;
  }
  // The strong handle can only be set now, once the wrapper exists. For the other kinds the caller
  // must hold the wrapper, or the page may be collected.
  if (kind == Kind::kBackgroundPage)
    object->self_wrapper_handle_.Reset(isolate, *wrapper);
  // A guest is shown inside its host's window, so it takes over that window at once. When the host
  // has no window yet, the guest starts without one too.
  if (JsWebContents* host = object->embedder_.get();
      host && host->owner_window_) {
    object->SetOwnerWindow(host->owner_window_.get());
  }
  // A zoom of 1.5 becomes the page's default factor. A missing option, 0 or a negative number
  // leaves the controller's own default in place, without an error.
  if (std::optional<double> zoom = options.FindDouble(kZoomOption);
      zoom && *zoom > 0) {
    ZoomController::FromWebContents(raw)->SetDefaultZoomFactor(*zoom);
  }
  return weak.get();
}

// static
JsWebContents* JsWebContents::FromOrCreate(v8::Isolate* isolate,
                                           engine::WebContents* contents) {
  // A null contents is a mistake of the caller and stops the process here, unlike
  // FromEngineContents(), which answers null for it.
  CHECK(contents);
  if (JsWebContents* existing = FromEngineContents(contents))
    return existing;
  // The null arguments passed to InitWithEngineContents below mean that nothing is owned: no
  // developer-tools host is made, the embedder hooks are left alone and no preferences are
  // attached. Deleting this object therefore leaves the page alive.
  auto* object = new JsWebContents(isolate, Kind::kExternal);
  object->browser_context_ = BrowserContextOfContents(contents);
  engine::WeakPtr<JsWebContents> weak = object->GetWeakPtr();
  object->InitWithEngineContents(contents, nullptr, nullptr);
  v8::Local<v8::Object> wrapper;
  if (!object->GetWrapper(isolate).ToLocal(&wrapper) || !weak)
    return nullptr;
  return weak.get();
}

void JsWebContents::InitWithEngineContents(
    engine::WebContents* contents,
    std::unique_ptr<engine::WebContents> owned,
    std::unique_ptr<WebContentsPreferences> preferences) {
  web_contents_ = contents;
  // The matching RemoveWatcher() calls are in the destructor and in ResetEngineContents(); both
  // run it only while web_contents_ is set.
  contents->AddWatcher(this);
  input_watcher_.Watch(contents->GetRenderWidgetHost());
  // Owning the page and answering for it go together. `contents` points to the same page as
  // `owned` and stays valid after the move, because the host now holds the page.
  if (owned) {
    contents->SetEmbedderHooks(this);
    devtools_host_ = std::make_unique<DevToolsFrontendHost>(std::move(owned));
  }
  // Preferences already on the contents win, and the ones passed in are dropped when this function
  // returns.
  if (preferences && !WebContentsPreferences::FromWebContents(contents))
    WebContentsPreferences::Attach(contents, std::move(preferences));
  ContentsPermissionHelper::Attach(
      contents, static_cast<EmbedderBrowserContext*>(browser_context_));
  // The controller has to be attached before StartZoomEvents() below, which forwards that
  // controller's changes as events.
  ZoomController::Attach(contents);
  StartZoomEvents();
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> session;
  // Without a session object the handle stays empty, and GetSession() then answers undefined
  // instead of failing the creation.
  if (JsSession::FromOrCreate(isolate_, browser_context_).ToLocal(&session))
    session_handle_.Reset(isolate_, session);
  // From here on FromEngineContents() finds this object. It is stored as a weak pointer, so the
  // entry needs no clean-up when the object is deleted first.
  contents->SetUserData(&kUserDataKey,
                        std::make_unique<UserData>(GetWeakPtr()));
  // The page starts with its session's user agent.
  if (browser_context_) {
    SetUserAgent(static_cast<EmbedderBrowserContext*>(browser_context_)
                     ->GetUserAgent());
  }
  // A colour from the page's preferences is used when there is one. Contents without preferences,
  // or preferences without a colour, pass nullopt, which ApplyBackgroundColor turns into the
  // default of the kind.
  ApplyBackgroundColor(
      WebContentsPreferences::FromWebContents(contents)
          ? WebContentsPreferences::FromWebContents(contents)->background_color()
          : std::nullopt);
}

// static
JsWebContents* JsWebContents::FromEngineContents(
    const engine::WebContents* contents) {
  if (!contents)
    return nullptr;
  auto* data = static_cast<UserData*>(contents->GetUserData(&kUserDataKey));
  // Null covers two cases: no object was ever made for the contents, or it was made and has since
  // been deleted.
  return data ? data->object.get() : nullptr;
}

// static
JsWebContents* JsWebContents::FromId(int32_t id) {
  auto it = IdMap().find(id);
  // An entry whose page is missing counts as not found, so callers may use web_contents() of the
  // result without a test, as long as no script has run in between.
  if (it == IdMap().end() || !it->second->web_contents_)
    return nullptr;
  return it->second;
}

// static
std::vector<JsWebContents*> JsWebContents::GetAll() {
  std::vector<JsWebContents*> all;
  for (const auto& [id, object] : IdMap()) {
    if (object->web_contents_)
      all.push_back(object);
  }
  return all;
}

// static
JsWebContents* JsWebContents::FromScriptValue(v8::Isolate* isolate,
                                              v8::Local<v8::Value> value) {
  // The type is checked before unwrapping, so a wrapper of another class is never read as a
  // WebContents. A wrapper whose object was deleted fails to unwrap and gives null, which
  // isDestroyed and destroy rely on.
  JsWebContents* object = nullptr;
  if (value.IsEmpty() ||
      !engine::IsBindingWrapperOfType(value, &kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(isolate, value, &object)) {
    return nullptr;
  }
  return object;
}

void JsWebContents::AddObserver(JsWebContentsObserver* observer) {
  observers_.AddObserver(observer);
}

void JsWebContents::RemoveObserver(JsWebContentsObserver* observer) {
  observers_.RemoveObserver(observer);
}

void JsWebContents::SetOwnerWindow(ShellWindow* window) {
  // A window that was deleted reads as null here, so clearing the owner afterwards returns early.
  // The same early return keeps this object from being added twice as an observer of one window.
  ShellWindow* old_window = owner_window_.get();
  if (old_window == window)
    return;
  if (old_window)
    old_window->RemoveObserver(this);
  owner_window_ = window ? window->GetWeakPtr() : nullptr;
  if (window)
    window->AddObserver(this);
}

void JsWebContents::OnWindowClosed() {
  // The link is dropped on both sides now, so the destructor finds no owner and does not
  // unregister a second time.
  if (ShellWindow* window = owner_window_.get())
    window->RemoveObserver(this);
  owner_window_ = nullptr;
}

void JsWebContents::ApplyBackgroundColor(std::optional<uint32_t> color) {
  if (!web_contents_)
    return;
  // The page may have no view at the moment. The colour is then not remembered here, so it has to
  // be applied again once a view exists.
  engine::RenderWidgetHostView* view = web_contents_->GetRenderWidgetHostView();
  if (!view)
    return;
  const uint32_t fallback =
      kind_ == Kind::kView || kind_ == Kind::kGuest
          ? kViewDefaultBackgroundColor
          : kDefaultBackgroundColor;
  view->SetBackgroundColor(color.value_or(fallback));
}

void JsWebContents::Destroy() {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  // Both cases delete the object before this call returns, so the caller must not touch it
  // afterwards. The other kinds normally stay alive until the posted task runs.
  if ((lifecycle && lifecycle->IsShuttingDown()) || kind_ == Kind::kGuest) {
    DeleteSelf();
    return;
  }
  if (destroy_posted_)
    return;
  auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
  // With no task runner on this thread a posted task could never run, so the object is deleted
  // directly.
  if (!runner) {
    DeleteSelf();
    return;
  }
  destroy_posted_ = true;
  runner->PostTask(FROM_HERE,
                   engine::BindOnce(
                       [](engine::WeakPtr<JsWebContents> object) {
                         // The object may be gone before the task runs, for instance when its
                         // wrapper was collected or Destroy() was called again during shutdown.
                         // The weak pointer then turns the task into nothing.
                         if (object)
                           object->DeleteSelf();
                       },
                       GetWeakPtr()));
}

void JsWebContents::DeleteSelf() {
  // Listeners of "destroyed" find the object destroyed already (its wrapper
  // detached): they cannot reach a page that is going.
  // Nothing of the object is read once it is deleted.
  v8::Isolate* const isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  // The local handle keeps the wrapper alive past the deletion, so the event can still be emitted
  // on it. Without it, nothing would remain to emit on once the object is gone.
  const bool had_wrapper = GetExistingWrapper(isolate).ToLocal(&wrapper);
  // If the page went first, WebContentsDestroyed() has already emitted "destroyed" and cleared
  // web_contents_. This flag is then false and keeps the event from being emitted twice.
  const bool had_contents = web_contents_ != nullptr;
  // A page holding fullscreen gives its window back first (the listeners
  // of the events saying so may destroy this object themselves).
  if (page_fullscreen_) {
    engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
    LeavePageFullscreen();
    if (!weak)
      return;
  }
  // From here on only locals may be used: the isolate, the wrapper and the two flags were copied
  // for this reason.
  delete this;
  v8::Local<v8::Context> context;
  if (!had_wrapper || !had_contents ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // A posted task starts with no context entered, so the wrapper's own is entered before script
  // objects are made for the event.
  v8::Context::Scope context_scope(context);
  EmitPreventableEvent(isolate, wrapper, web_contents_events::kDestroyed);
}

void JsWebContents::ResetEngineContents() {
  // The id is withdrawn at once, although the object itself lives on until its deletion. Script
  // looking for the id from now on finds nothing.
  IdMap().erase(id_);
  if (guest_delegate_)
    guest_delegate_->DetachFromEmbedderZoom();
  if (web_contents_)
    web_contents_->RemoveWatcher(this);
  // The watched widget belongs to the page that is going, so the input watcher lets go of it
  // together with the page pointer.
  input_watcher_.Watch(nullptr);
  web_contents_ = nullptr;
}

void JsWebContents::WebContentsDestroyed() {
  // The page went while this object lives (a page made elsewhere, or the
  // engine's end): the object goes too.
  if (kind_ == Kind::kGuest) {
    // This deletes the object, so nothing of it may be read after the call and the function
    // returns straight away.
    DeleteGuestWithPage();
    return;
  }
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  const bool had_wrapper = GetExistingWrapper(isolate).ToLocal(&wrapper);
  // The page pointer is cleared before any event goes out, so listeners that call back into the
  // object meet the tests for a missing page and not a dying one.
  ResetEngineContents();
  // Leaving fullscreen and emitting "destroyed" both run script that may delete this object. Each
  // later step therefore tests `weak` first.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // The page's fullscreen ends with it: a window that went fullscreen for
  // it comes back.
  LeavePageFullscreen();
  if (weak && had_wrapper)
    EmitSimpleEvent(web_contents_events::kDestroyed);
  // When Destroy() has already posted its task, that task deletes the object and no second one is
  // needed. Otherwise the deletion is posted, because this call comes from the page while it is
  // notifying its watchers.
  if (weak && !destroy_posted_) {
    auto runner = engine::SingleThreadTaskRunner::GetCurrentDefault();
    if (runner) {
      // Setting the flag makes a later Destroy() do nothing while this task is pending. During
      // shutdown Destroy() still deletes at once, and the weak pointer then empties the task.
      destroy_posted_ = true;
      runner->PostTask(FROM_HERE,
                       engine::BindOnce(
                           [](engine::WeakPtr<JsWebContents> object) {
                             // A plain delete instead of DeleteSelf(), since "destroyed" has been
                             // emitted above and the fullscreen state has been left.
                             if (object)
                               delete object.get();
                           },
                           weak));
    }
  }
}

void JsWebContents::Close(ScriptArguments* arguments) {
  // { waitForBeforeUnload: true } runs the page's beforeunload and unload
  // handlers first (the page may stay); otherwise the page closes at once.
  // The option's getter may destroy this object: it is read through a weak
  // reference taken first.
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  bool wait_for_before_unload = false;
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (!value.IsEmpty() && value->IsObject()) {
    v8::Local<v8::Value> flag;
    v8::Local<v8::Context> context = arguments->isolate()->GetCurrentContext();
    if (value.As<v8::Object>()
            ->Get(context, engine::InternalizedStringToScript(
                               arguments->isolate(), "waitForBeforeUnload"))
            .ToLocal(&flag)) {
      // Only the boolean true counts. Values that are merely truthy, such as 1 or "yes", close the
      // page at once.
      wait_for_before_unload = flag->IsTrue();
    }
  }
  // The getter above may have deleted this object, so `weak` has to be tested before any member is
  // read. The order of the two tests matters.
  if (!weak || !web_contents_)
    return;
  if (wait_for_before_unload) {
    web_contents_->ClosePage();
    return;
  }
  // This is the same hook the engine calls when the page closes, so a close from script and a
  // close by the page take one path.
  CloseContents(web_contents_);
}

v8::Local<v8::Value> JsWebContents::GetSession(v8::Isolate* isolate) const {
  if (session_handle_.IsEmpty())
    return v8::Undefined(isolate);
  return session_handle_.Get(isolate);
}

int32_t JsWebContents::GetProcessId() const {
  engine::RenderFrameHost* frame =
      web_contents_ ? web_contents_->GetPrimaryMainFrame() : nullptr;
  // Answers -1 when there is no page or no main frame, so callers must not treat the result as a
  // valid process id without checking it.
  return frame ? frame->GetProcessId() : -1;
}

int32_t JsWebContents::GetOsProcessId() const {
  engine::RenderProcessHost* process =
      web_contents_ ? web_contents_->GetRenderProcessHost() : nullptr;
  return process ? process->GetPid() : -1;
}

bool JsWebContents::Equals(ScriptArguments* arguments) const {
  // Ids are unique in the process, so equal ids mean the same object. A destroyed page as the
  // argument unwraps to null and throws the type error instead of answering false.
  JsWebContents* other =
      FromScriptValue(arguments->isolate(), arguments->PeekNext());
  if (!other) {
    ThrowArgumentType(arguments, 0, "contents", "a WebContents");
    return false;
  }
  return other->id_ == id_;
}

// ---------------------------------------------------------------------------
// The class and the module.

// static
v8::Local<v8::FunctionTemplate> JsWebContents::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

engine::BindingTemplateBuilder JsWebContents::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsWebContents::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = kBindingTypeInfo.type_name;
  // Wraps a method or lambda as a function template. The type name goes along so that a call on a
  // wrong receiver can name the class in its error.
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  builder
      .SetValue("isDestroyed",
                member([](ScriptArguments* arguments) {
                  // Written as a lambda because a bound method throws when the object is gone,
                  // which is the very case this must answer. The receiver is checked by hand: a
                  // foreign object throws, and a wrapper without a live object gives true.
                  v8::Local<v8::Value> receiver = arguments->GetThis();
                  if (!engine::IsBindingWrapperOfType(receiver,
                                                      &kBindingTypeInfo)) {
                    arguments->ThrowTypeErrorWithMessage(
                        std::string(kIllegalReceiverPrefix) +
                        kBindingTypeInfo.type_name);
                    return false;
                  }
                  return FromScriptValue(arguments->isolate(), receiver) ==
                         nullptr;
                }))
      .SetValue("destroy", member([](ScriptArguments* arguments) {
                  // Destroying a destroyed page does nothing.
                  v8::Local<v8::Value> receiver = arguments->GetThis();
                  if (!engine::IsBindingWrapperOfType(receiver,
                                                      &kBindingTypeInfo)) {
                    arguments->ThrowTypeErrorWithMessage(
                        std::string(kIllegalReceiverPrefix) +
                        kBindingTypeInfo.type_name);
                    return;
                  }
                  // Destroy() may delete `self` before it returns, so nothing follows the call.
                  if (JsWebContents* self =
                          FromScriptValue(arguments->isolate(), receiver)) {
                    self->Destroy();
                  }
                }))
      .SetValue("close", member(&JsWebContents::Close))
      .SetValue("getBackgroundThrottling",
                member(&JsWebContents::GetBackgroundThrottling))
      .SetValue("setBackgroundThrottling",
                member(&JsWebContents::SetBackgroundThrottling))
      .SetValue("getProcessId", member(&JsWebContents::GetProcessId))
      .SetValue("getOsProcessId", member(&JsWebContents::GetOsProcessId))
      .SetValue("equals", member(&JsWebContents::Equals))
      .SetValue("loadUrl", member(&JsWebContents::LoadUrl))
      .SetValue("reload", member(&JsWebContents::Reload))
      .SetValue("reloadBypassingCache",
                member(&JsWebContents::ReloadBypassingCache))
      .SetValue("downloadUrl", member(&JsWebContents::DownloadUrl))
      .SetValue("savePage", member(&JsWebContents::SavePage))
      .SetValue("getUrl", member(&JsWebContents::GetUrl))
      .SetValue("getTitle", member(&JsWebContents::GetTitle))
      .SetValue("isLoading", member(&JsWebContents::IsLoading))
      .SetValue("shouldShowLoadingIndicator",
                member(&JsWebContents::ShouldShowLoadingIndicator))
      .SetValue("isAwaitingMainResponse",
                member(&JsWebContents::IsAwaitingMainResponse))
      .SetValue("stopLoading", member(&JsWebContents::StopLoading))
      .SetValue("canGoBack", member(&JsWebContents::CanGoBack))
      .SetValue("goBack", member(&JsWebContents::GoBack))
      .SetValue("canGoForward", member(&JsWebContents::CanGoForward))
      .SetValue("goForward", member(&JsWebContents::GoForward))
      .SetValue("canGoToOffset", member(&JsWebContents::CanGoToOffset))
      .SetValue("goToOffset", member(&JsWebContents::GoToOffset))
      .SetValue("hasHistoryIndex", member(&JsWebContents::HasHistoryIndex))
      .SetValue("goToIndex", member(&JsWebContents::GoToIndex))
      .SetValue("getActiveHistoryIndex",
                member(&JsWebContents::GetActiveHistoryIndex))
      .SetValue("getHistoryEntryAt", member(&JsWebContents::GetHistoryEntryAt))
      .SetValue("getHistoryLength", member(&JsWebContents::GetHistoryLength))
      .SetValue("removeHistoryEntryAt",
                member(&JsWebContents::RemoveHistoryEntryAt))
      .SetValue("getAllHistoryEntries",
                member(&JsWebContents::GetAllHistoryEntries))
      .SetValue("clearHistory", member(&JsWebContents::ClearHistory))
      .SetValue("restoreHistory", member(&JsWebContents::RestoreHistory))
      .SetValue("setUserAgent", member(&JsWebContents::SetUserAgent))
      .SetValue("getUserAgent", member(&JsWebContents::GetUserAgent))
      .SetValue("setChildPageOptions",
                member(&JsWebContents::SetChildPageOptions))
      .SetValue("capturePage", member(&JsWebContents::CapturePage))
      .SetValue("beginFrameSubscription",
                member(&JsWebContents::BeginFrameSubscription))
      .SetValue("endFrameSubscription",
                member(&JsWebContents::EndFrameSubscription))
      .SetValue("setZoomLevel", member(&JsWebContents::SetZoomLevel))
      .SetValue("getZoomLevel", member(&JsWebContents::GetZoomLevel))
      .SetValue("setZoomFactor", member(&JsWebContents::SetZoomFactor))
      .SetValue("getZoomFactor", member(&JsWebContents::GetZoomFactor))
      .SetValue("attachToEmbedder", member(&JsWebContents::AttachToEmbedder));
  // Both calls add to the same builder as the chain above, so their members land beside these. A
  // name used here must not be used there again.
  AddQueryMembers(isolate, builder);
  AddCommandMembers(isolate, builder);
  // Read-only; a destroyed page's id throws as its methods do.
  GetClassTemplate(isolate)->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "id"),
      member(&JsWebContents::id));
  // Accessors like this one are given a getter and no setter, so script cannot replace the value
  // by assignment. The getter runs on each read and follows the current state of the page.
  GetClassTemplate(isolate)->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "mainFrame"),
      member(&JsWebContents::GetMainFrame));
  GetClassTemplate(isolate)->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "session"),
      member(&JsWebContents::GetSession));
  GetClassTemplate(isolate)->InstanceTemplate()->SetAccessorProperty(
      engine::InternalizedStringToScript(isolate, "hostWebContents"),
      member(&JsWebContents::GetHostWebContents));
  return builder;
}

namespace {

// The content view of a page's owner window, under its suggestion popups.
class OwnerWindowAnchorProvider : public AutofillAnchorProvider {
 public:
  engine::View* AnchorViewFor(engine::WebContents* contents) override {
    // Every step of this lookup may come up empty: no object for the contents, no owner window, or
    // a closed window. Each leads to a null view, and the popup then has nothing to sit on.
    JsWebContents* object = JsWebContents::FromEngineContents(contents);
    ShellWindow* window = object ? object->owner_window() : nullptr;
    engine::Widget* widget =
        window && !window->IsClosed() ? window->widget() : nullptr;
    if (!widget)
      return nullptr;
    // A window the user is not working in shows none, also when its page
    // changes a list in the background.
    if (!window->IsFocused() || window->IsMinimized())
      return nullptr;
    if (engine::View* content = widget->GetContentsView())
      return content;
    return widget->GetRootView();
  }
};

}  // namespace

void InitializeWebContentsModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Navigations of the pages made from here on pass the application's
  // navigation events.
  EmbedderNavigationThrottle::Register();
  // A page's suggestion popups go over the content of its owner window.
  static engine::NoDestructor<OwnerWindowAnchorProvider> anchor_provider;
  // The factory is handed a bare pointer, so the provider must live as long as the process. A
  // function-level static also means that a second initialisation passes the same provider again.
  AutofillDriverFactory::SetAnchorProvider(anchor_provider.get());
  // The pages' messages reach their web contents' wrappers.
  ReceivePageMessages(context);
  AddWebContentsFrameLookup(context, exports);
  AddMessagesScriptModule(context, exports);
  SetModuleFunction(context, exports, "createWebContents",
                    [](v8::Isolate* isolate, ScriptArguments* arguments) {
                      return JsWebContents::Create(isolate, arguments);
                    });
  ExportIdLookups<JsWebContents>(context, exports, "getAllWebContents");
  AddDevToolsTargetLookup(context, exports);
  if (DesktopTestControlEnabled()) {
    // emitEventsForTest(contents, name, count, text, number): emits `name`
    // with (text, number) `count` times from native code, the way the
    // page's events are emitted (the emission benchmark's road).
    SetModuleFunction(
        context, exports, "emitEventsForTest",
        [](v8::Isolate* isolate, ScriptArguments* arguments) {
          std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
          // Only five values give a lookup at all. With fewer, `contents` is null and the test
          // below stops there, so values[1] to values[4] are never read out of range.
          JsWebContents* contents =
              values.size() == 5
                  ? JsWebContents::FromScriptValue(isolate, values[0])
                  : nullptr;
          if (!contents || !values[1]->IsString() || !values[2]->IsInt32() ||
              !values[3]->IsString() || !values[4]->IsInt32()) {
            arguments->ThrowTypeErrorWithMessage(
                "emitEventsForTest(contents, name, count, text, number)");
            return;
          }
          v8::String::Utf8Value name(isolate, values[1]);
          v8::String::Utf8Value text(isolate, values[3]);
          // The length is passed along, so a name or text with a zero character inside is kept
          // whole and not cut at that character.
          const std::string event_name(*name, name.length());
          const std::string event_text(*text, text.length());
          const int32_t count = values[2].As<v8::Int32>()->Value();
          const int32_t number = values[4].As<v8::Int32>()->Value();
          // A listener may destroy the page in the middle of the loop. With count = 3 and a
          // listener that deletes it during the second event, the loop ends after two. A count of
          // 0 or below emits nothing.
          engine::WeakPtr<JsWebContents> weak = contents->GetWeakPtr();
          for (int32_t i = 0; i < count && weak; ++i)
            weak->EmitTwoValueEventForTest(event_name, event_text, number);
        });
    AddWebContentsPartsTestFunctions(context, exports);
    AddWebContentsHooksTestFunctions(context, exports);
    AddWebContentsQueriesTestFunctions(context, exports);
    AddPermissionTestFunctions(context, exports);
  }
  if (DesktopTestControlEnabled()) {
    AddWebContentsInputForTest(context, exports);
    AddWebContentsCommandsForTest(context, exports);
    AddGuestTestFunctions(context, exports);
    AddSuggestionPopupControlsForTest(context, exports);
  }
  ExportScriptClass<JsWebContents>(isolate, context, exports, "WebContents");
}

}  // namespace vornelle
