// Test controls of the permission manager (until the session installs the
// application's handlers, these stand where they will go) and of the media
// requests pages cannot make yet.
#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "browser/api/js_session.h"
#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "browser/contents_permission_helper.h"
#include "browser/embedder_browser_context.h"
#include "browser/embedder_permission_manager.h"
#include "common/api/module_function.h"
#include "common/converters/enum_converters.h"
#include "common/converters/generic_value_converters.h"
#include "common/native_function.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/frame_media_requests.h"
#include "engine/os/os_shell.h"

namespace vornelle {

namespace {

using Status = EmbedderPermissionManager::Status;

// Lets test scripts play both sides of a permission request. On the answering side, a script
// function is kept in a ScriptHandler, bound into a native callback and installed on a partition;
// the Run... functions turn each native request into script arguments and the script's answer back
// into a native one. On the asking side, other functions start a request for a live page or frame;
// the media check answers at once, the others through a promise. External opens are caught by a
// launcher that feeds a process-wide queue. AddPermissionTestFunctions() puts all of it on the
// exports.
struct ScriptHandler {
  v8::Isolate* isolate;
  v8::Global<v8::Function> function;
};

// ToLocalChecked() ends the process if the string cannot be made, so this suits short test texts.
v8::Local<v8::String> Text(v8::Isolate* isolate, const std::string& text) {
  return engine::StringToScript(isolate, text).ToLocalChecked();
}

// Passes the page's existing wrapper and never makes one: contents without a script object reach
// the handler as null.
v8::Local<v8::Value> ContentsValue(v8::Isolate* isolate,
                                   engine::WebContents* contents) {
  JsWebContents* object = JsWebContents::FromEngineContents(contents);
  v8::Local<v8::Object> wrapper;
  if (object && object->GetExistingWrapper(isolate).ToLocal(&wrapper))
    return wrapper;
  return v8::Null(isolate);
}

// A failed conversion gives null, so the handler still gets its full list of arguments.
v8::Local<v8::Value> DetailsValue(v8::Isolate* isolate,
                                  const engine::GenericValue& details) {
  v8::Local<v8::Value> value;
  if (!ValueViewToScriptValue(isolate, engine::ValueView(details))
           .ToLocal(&value)) {
    return v8::Null(isolate);
  }
  return value;
}

// handler(contents, permission, callback, details): `callback(granted)`
// answers once (truthy grants); a callback collected uncalled denies.
void RunRequestHandler(std::shared_ptr<ScriptHandler> handler,
                       engine::WebContents* contents,
                       engine::PermissionType type,
                       EmbedderPermissionManager::ResponseCallback response,
                       const engine::GenericValue& details) {
  // `handler` is held by value, so the script function stays alive even if it replaces or removes
  // itself as the handler while it runs.
  v8::Isolate* isolate = handler->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = handler->function.Get(isolate);
  v8::Local<v8::Context> context;
  if (!function->GetCreationContext().ToLocal(&context))
    return;  // `response` goes unrun: a denial.
  // The call comes from native code, so the function's own context is entered before any script
  // value is made.
  v8::Context::Scope context_scope(context);
  // The lambda holds its own copy of `response`, so the script may keep the callback and answer
  // long after this function has returned.
  v8::Local<v8::Function> callback = CreateFunctionFromNativeCallback(
      isolate,
      [response](ScriptArguments* arguments) {
        v8::Local<v8::Value> granted;
        // A call without an argument counts as a denial. Truthiness decides the rest:
        // callback('no') grants, callback(0) denies.
        const bool grant = arguments->GetNext(&granted) &&
                           granted->BooleanValue(arguments->isolate());
        response.Run(
            static_cast<int32_t>(grant ? Status::kGranted : Status::kDenied));
      },
      /*one_time=*/true);
  v8::Local<v8::Value> argv[] = {
      ContentsValue(isolate, contents),
      PermissionTypeToScriptString(isolate, static_cast<int32_t>(type)),
      callback, DetailsValue(isolate, details)};
  // Catches what the handler throws. A throw does not answer by itself: a callback the handler
  // stored beforehand can still grant later.
  v8::TryCatch try_catch(isolate);
  // The handler's return value is ignored, so returning true grants nothing; the callback alone
  // does.
  std::ignore = function->Call(context, v8::Undefined(isolate), 4, argv);
}

// handler(contents, permission, requestingUrl, details) -> truthy grants; a
// throw denies.
bool RunCheckHandler(std::shared_ptr<ScriptHandler> handler,
                     engine::WebContents* contents,
                     engine::PermissionType type,
                     const engine::CanonicalUrl& requesting_url,
                     const engine::GenericValue& details) {
  // Unlike a request, a check is answered before this function returns, so the handler's return
  // value is the answer and a promise would count as truthy.
  v8::Isolate* isolate = handler->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = handler->function.Get(isolate);
  v8::Local<v8::Context> context;
  if (!function->GetCreationContext().ToLocal(&context))
    return false;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> argv[] = {
      ContentsValue(isolate, contents),
      PermissionTypeToScriptString(isolate, static_cast<int32_t>(type)),
      Text(isolate, requesting_url.spec()), DetailsValue(isolate, details)};
  // A throw leaves the call's result empty, which makes the expression below false.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> result;
  return function->Call(context, v8::Undefined(isolate), 4, argv)
             .ToLocal(&result) &&
         result->BooleanValue(isolate);
}

// handler(request, answer): `answer(result)` answers the display-capture
// request once; result 0 hands the page one display video device.
void RunDisplayMediaHandler(std::shared_ptr<ScriptHandler> handler,
                            const engine::MediaStreamRequest& request,
                            engine::MediaResponseCallback callback) {
  v8::Isolate* isolate = handler->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = handler->function.Get(isolate);
  v8::Local<v8::Context> context;
  if (!function->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  // The response callback can be moved but not copied. Held through a shared pointer, it can be
  // captured by a lambda that stays copyable.
  auto shared =
      std::make_shared<engine::MediaResponseCallback>(std::move(callback));
  // Copied out because `request` is a reference that need not outlive this call, while the answer
  // may come later.
  const engine::MediaStreamType video_type = request.video_type;
  v8::Local<v8::Function> answer = CreateFunctionFromNativeCallback(
      isolate,
      [shared, video_type](ScriptArguments* arguments) {
        int32_t result = 0;
        // An argument that is no number leaves the response callback unrun, and so does one that
        // has already been used.
        if (!arguments->GetNext(&result) || !*shared)
          return;
        // The list stays empty for every result but 0. answer(0) passes one device of the
        // requested video type; answer(2) passes result 2 and no device.
        engine::MediaStreamDevices devices;
        if (result == 0)
          devices.video.push_back({video_type, "screen:0:0", "Screen"});
        // Running it as an rvalue uses the callback up, which is what the test of *shared above
        // looks for.
        std::move(*shared).Run(
            devices, static_cast<engine::MediaStreamRequestResult>(result));
      },
      /*one_time=*/true);
  // The handler sees the two stream types as plain numbers and nothing else of the request.
  v8::Local<v8::Object> details = v8::Object::New(isolate);
  std::ignore = details->CreateDataProperty(
      context, Text(isolate, "audioType"),
      v8::Integer::New(isolate, static_cast<int32_t>(request.audio_type)));
  std::ignore = details->CreateDataProperty(
      context, Text(isolate, "videoType"),
      v8::Integer::New(isolate, static_cast<int32_t>(request.video_type)));
  v8::Local<v8::Value> argv[] = {details, answer};
  // A throw is swallowed here; as with permission requests, it gives no answer of its own.
  v8::TryCatch try_catch(isolate);
  std::ignore = function->Call(context, v8::Undefined(isolate), 2, argv);
}

// Reads (partition, function or null); null context: a partition not made.
bool ReadHandlerArguments(ScriptArguments* arguments,
                          const char* usage,
                          EmbedderBrowserContext** context,
                          std::shared_ptr<ScriptHandler>* handler) {
  // There are three outcomes: false with a TypeError thrown, true with a context, and true with a
  // null context for a partition that does not exist. Callers test for the last one themselves.
  std::string partition;
  v8::Local<v8::Value> value;
  // Null has to be written out to remove a handler: a missing or undefined second argument is an
  // error.
  if (!arguments->GetNext(&partition) || !arguments->GetNext(&value) ||
      !(value->IsFunction() || value->IsNull())) {
    arguments->ThrowTypeErrorWithMessage(usage);
    return false;
  }
  *context = static_cast<EmbedderBrowserContext*>(
      JsSession::BrowserContextForPartition(partition));
  // For null, `*handler` keeps the empty pointer it came with, and the callers read that as
  // "remove the handler".
  if (value->IsFunction()) {
    *handler = std::make_shared<ScriptHandler>();
    (*handler)->isolate = arguments->isolate();
    (*handler)->function.Reset(arguments->isolate(), value.As<v8::Function>());
  }
  return true;
}

// Shared by the check of the arguments and the check of the request object's fields, so both
// failures read alike.
constexpr char kFireMediaUsage[] =
    "fireMediaRequestForTest(frame, {audioType, videoType, audioDeviceIds, "
    "videoDeviceIds}, userActivation): a live WebFrame, media stream type "
    "numbers, arrays of strings and a boolean";

// A missing key is no error: the list stays as the caller set it. False means that the property
// could not be read or is not a list of strings.
bool ReadStringList(v8::Isolate* isolate,
                    v8::Local<v8::Context> context,
                    v8::Local<v8::Object> object,
                    const char* key,
                    std::vector<std::string>* out) {
  v8::Local<v8::Value> value;
  if (!object->Get(context, Text(isolate, key)).ToLocal(&value))
    return false;
  if (value->IsUndefined())
    return true;
  return engine::BindingConverter<std::vector<std::string>>::FromScript(
      isolate, value, out);
}

// A missing key keeps the record's own default. False is for a value that is present but wrong.
bool ReadType(v8::Isolate* isolate,
              v8::Local<v8::Context> context,
              v8::Local<v8::Object> object,
              const char* key,
              engine::MediaStreamType* out) {
  v8::Local<v8::Value> value;
  if (!object->Get(context, Text(isolate, key)).ToLocal(&value))
    return false;
  if (value->IsUndefined())
    return true;
  // This tests the value and converts nothing, so '1' and 1.5 are both refused.
  if (!value->IsInt32())
    return false;
  const int32_t number = value.As<v8::Int32>()->Value();
  // Both ends are checked before the cast, with kMaxValue itself allowed, so the enum never holds
  // a number outside its range.
  if (number < 0 ||
      number > static_cast<int32_t>(engine::MediaStreamType::kMaxValue)) {
    return false;
  }
  *out = static_cast<engine::MediaStreamType>(number);
  return true;
}

// Takes the frame's reply whenever it comes. A refusal still resolves the promise, with its number
// in `result`; rejection is kept for a call that got no reply.
void SettleMediaRequest(
    ScriptPromiseBase promise,
    engine::ipc::CallResult<engine::PageMediaAccessReply> result) {
  // The reply arrives outside any script call, so the scope supplies the context that the objects
  // below are made in.
  PromiseSettleScope scope(promise);
  // Checked before `result.reply` is read, since a failed call has no reply to read.
  if (!result.ok()) {
    std::ignore = promise.RejectWithErrorMessage(
        "The frame went before the main process answered");
    return;
  }
  v8::Isolate* isolate = promise.isolate();
  v8::Local<v8::Context> context = scope.context();
  v8::Local<v8::Object> answer = v8::Object::New(isolate);
  // Collected first, so the array is made in one step with its final length; no devices give an
  // empty array, not a missing property.
  std::vector<v8::Local<v8::Value>> devices;
  for (const engine::PageMediaDeviceRecord& device : result.reply.devices) {
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    std::ignore = entry->CreateDataProperty(
        context, Text(isolate, "type"),
        v8::Integer::New(isolate, static_cast<int32_t>(device.type)));
    std::ignore = entry->CreateDataProperty(context, Text(isolate, "id"),
                                            Text(isolate, device.id));
    std::ignore = entry->CreateDataProperty(context, Text(isolate, "name"),
                                            Text(isolate, device.name));
    devices.push_back(entry);
  }
  std::ignore = answer->CreateDataProperty(
      context, Text(isolate, "result"),
      v8::Integer::New(isolate, result.reply.result));
  std::ignore = answer->CreateDataProperty(
      context, Text(isolate, "devices"),
      v8::Array::New(isolate, devices.data(), devices.size()));
  std::ignore = promise.GetResolver()->Resolve(context, answer);
}

// Records what the desktop shell would launch instead of starting it: the
// launches are handed, on the main thread, to nextExternalOpenForTest's
// promises in order.
struct ExternalOpenRecord {
  // Launches that nobody has asked for yet, oldest first. This queue and `waiting` are never both
  // filled: each side adds to its own only when the other is empty.
  std::deque<std::vector<std::string>> launches;
  // Promises given out before their launch happened, oldest first.
  std::deque<ScriptPromiseBase> waiting;
};

// Made on first use and never freed, so no destructor runs at process exit, when the script engine
// that the waiting promises belong to may be gone.
ExternalOpenRecord& ExternalOpens() {
  static ExternalOpenRecord* record = new ExternalOpenRecord();
  return *record;
}

// Resolves with a script array that keeps the order of `argv`.
void ResolveWithArgv(ScriptPromiseBase promise,
                     const std::vector<std::string>& argv) {
  PromiseSettleScope scope(promise);
  v8::Isolate* isolate = promise.isolate();
  v8::Local<v8::Array> array = v8::Array::New(isolate);
  for (uint32_t i = 0; i < argv.size(); ++i)
    std::ignore = array->Set(scope.context(), i, Text(isolate, argv[i]));
  std::ignore = promise.GetResolver()->Resolve(scope.context(), array);
}

// Runs on the main thread, from the task the launcher posts. The oldest waiting promise gets the
// launch; without one it is stored for a later call.
void DeliverExternalOpen(std::vector<std::string> argv) {
  ExternalOpenRecord& record = ExternalOpens();
  if (record.waiting.empty()) {
    record.launches.push_back(std::move(argv));
    return;
  }
  // Taken out of the queue before it is resolved, so any script that runs as a result finds the
  // record up to date.
  ScriptPromiseBase promise = std::move(record.waiting.front());
  record.waiting.pop_front();
  ResolveWithArgv(std::move(promise), argv);
}

// Stands in for the desktop shell's launcher and starts no process. It keeps the main thread's
// runner because it touches no script itself.
class RecordingShellLauncher : public engine::OsShellLauncher {
 public:
  explicit RecordingShellLauncher(
      engine::scoped_refptr<engine::SingleThreadTaskRunner> main)
      : main_(std::move(main)) {}

  std::string Run(const std::vector<std::string>& argv,
                  const engine::NativePath& working_directory) override {
    // The argument list is copied into the task, so the caller's vector may go before the task
    // runs. Posting also means that Run() returns before any promise settles.
    main_->PostTask(FROM_HERE, engine::BindOnce(&DeliverExternalOpen, argv));
    return std::string();
  }

 private:
  // Fixed at construction: launches go to this runner whatever thread Run() is called on.
  engine::scoped_refptr<engine::SingleThreadTaskRunner> main_;
};

}  // namespace

// The functions below are lambdas without captures. What they work on comes from their arguments,
// from the partition those name, or from statics, so adding them to another exports object shares
// the same state.
void AddPermissionTestFunctions(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports) {
  // setPermissionRequestHandlerForTest(partition, handler or null):
  // handler(contents, permission, callback, details) decides the requests of
  // the partition's pages in place of the application's handler.
  SetModuleFunction(
      context, exports, "setPermissionRequestHandlerForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        EmbedderBrowserContext* browser_context = nullptr;
        std::shared_ptr<ScriptHandler> handler;
        // A bad argument has thrown by now; an unknown partition has not, and the call then
        // returns quietly without installing anything.
        if (!ReadHandlerArguments(
                arguments,
                "setPermissionRequestHandlerForTest(partition, handler or "
                "null)",
                &browser_context, &handler) ||
            !browser_context) {
          return;
        }
        // The bound callback shares ownership of the script function, which lives until the
        // handler is replaced. Null installs an empty handler in its place.
        browser_context->GetPermissionManager()->SetRequestHandler(
            handler ? engine::BindRepeating(&RunRequestHandler, handler)
                    : EmbedderPermissionManager::PermissionRequestHandler());
      });
  // setPermissionCheckHandlerForTest(partition, handler or null):
  // handler(contents, permission, requestingUrl, details) -> boolean.
  SetModuleFunction(
      context, exports, "setPermissionCheckHandlerForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        EmbedderBrowserContext* browser_context = nullptr;
        std::shared_ptr<ScriptHandler> handler;
        // The same two early exits as for the request handler: one with a TypeError, one silent.
        if (!ReadHandlerArguments(
                arguments,
                "setPermissionCheckHandlerForTest(partition, handler or null)",
                &browser_context, &handler) ||
            !browser_context) {
          return;
        }
        // Kept apart from the request handler: setting or removing one leaves the other alone.
        browser_context->GetPermissionManager()->SetCheckHandler(
            handler ? engine::BindRepeating(&RunCheckHandler, handler)
                    : EmbedderPermissionManager::PermissionCheckHandler());
      });
  // setDisplayMediaRequestHandlerForTest(partition, handler or null):
  // handler({audioType, videoType}, answer) decides display captures;
  // answer(result) answers.
  SetModuleFunction(
      context, exports, "setDisplayMediaRequestHandlerForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        EmbedderBrowserContext* browser_context = nullptr;
        std::shared_ptr<ScriptHandler> handler;
        if (!ReadHandlerArguments(
                arguments,
                "setDisplayMediaRequestHandlerForTest(partition, handler or "
                "null)",
                &browser_context, &handler) ||
            !browser_context) {
          return;
        }
        // Display captures are set on the browser context itself, not on its permission manager
        // like the two handlers above.
        browser_context->SetDisplayMediaRequestHandler(
            handler ? engine::BindRepeating(&RunDisplayMediaHandler, handler)
                    : EmbedderBrowserContext::DisplayMediaRequestHandler());
      });
  // checkMediaAccessForTest(contents, securityOrigin, mediaStreamType): the
  // page helper's synchronous media check.
  SetModuleFunction(
      context, exports, "checkMediaAccessForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        // Looked at and then skipped, so the string and the number are read from the second
        // argument on.
        JsWebContents* contents =
            JsWebContents::FromScriptValue(isolate, arguments->PeekNext());
        arguments->Skip();
        std::string origin;
        int32_t type = 0;
        // Null for a value that is no web contents object; a page without a helper ends in the
        // same TypeError below.
        ContentsPermissionHelper* helper =
            contents ? ContentsPermissionHelper::FromWebContents(
                           contents->web_contents())
                     : nullptr;
        // The tests run left to right, so `type` is compared only after it has been read. A type
        // equal to kMaxValue is accepted.
        if (!helper || !arguments->GetNext(&origin) ||
            !arguments->GetNext(&type) || type < 0 ||
            type > static_cast<int32_t>(engine::MediaStreamType::kMaxValue)) {
          arguments->ThrowTypeErrorWithMessage(
              "checkMediaAccessForTest(contents, securityOrigin, type)");
          return v8::Undefined(isolate);
        }
        // Answers with a boolean at once; no promise is involved.
        return v8::Boolean::New(
            isolate, helper->CheckMediaAccessPermission(
                         engine::CanonicalUrl(origin),
                         static_cast<engine::MediaStreamType>(type)));
      });
  // requestOpenExternalForTest(frame, url): what the page helper asks when
  // `frame` navigates to a URL the runtime does not load: a promise of
  // whether it may be opened outside the runtime.
  SetModuleFunction(
      context, exports, "requestOpenExternalForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        v8::Local<v8::Value> value = arguments->PeekNext();
        arguments->Skip();
        std::string url;
        engine::RenderFrameHost* host =
            JsWebFrame::FrameHostOfScriptValue(isolate, value);
        // The helper belongs to the page, so it is reached from the frame through its web
        // contents. A frame that is gone gives no host and so no helper.
        ContentsPermissionHelper* helper =
            host ? ContentsPermissionHelper::FromWebContents(
                       host->GetWebContents())
                 : nullptr;
        if (!helper || !arguments->GetNext(&url)) {
          arguments->ThrowTypeErrorWithMessage(
              "requestOpenExternalForTest(frame, url): a live WebFrame of a "
              "page and a string");
          return v8::Undefined(isolate);
        }
        ScriptPromiseBase promise(isolate);
        // The handle is taken before the promise is moved into the callback below; afterwards the
        // local object can no longer supply it.
        v8::Local<v8::Value> result = promise.GetHandle();
        helper->RequestOpenExternalPermission(
            host, engine::CanonicalUrl(url),
            engine::BindOnce(
                [](ScriptPromiseBase promise, bool granted) {
                  // A denial resolves the promise with false and does not reject it, so a test
                  // awaits both outcomes in the same way.
                  PromiseSettleScope scope(promise);
                  std::ignore = promise.GetResolver()->Resolve(
                      scope.context(),
                      v8::Boolean::New(promise.isolate(), granted));
                },
                std::move(promise)));
        return result;
      });
  // recordExternalOpensForTest(): from now on the desktop shell records
  // what it would launch instead of starting it.
  // nextExternalOpenForTest(): a promise of the argument list of the next
  // recorded launch (the opener first).
  SetModuleFunction(
      context, exports, "recordExternalOpensForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        // Made on the first call, with the runner of the thread that made it. Later calls install
        // the same launcher again, and launches already recorded stay in the queue.
        static RecordingShellLauncher* launcher = new RecordingShellLauncher(
            engine::SingleThreadTaskRunner::GetCurrentDefault());
        engine::OsShell::Get()->SetLauncherForTesting(launcher);
        return v8::Undefined(isolate);
      });
  SetModuleFunction(
      context, exports, "nextExternalOpenForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        ScriptPromiseBase promise(isolate);
        v8::Local<v8::Value> result = promise.GetHandle();
        ExternalOpenRecord& record = ExternalOpens();
        // A stored launch is handed out at once, otherwise the promise waits. Two calls before any
        // launch get the first and the second launch, in that order.
        if (record.launches.empty()) {
          record.waiting.push_back(std::move(promise));
        } else {
          // Moved out and removed before resolving, so the same launch cannot be given out twice.
          std::vector<std::string> argv = std::move(record.launches.front());
          record.launches.pop_front();
          ResolveWithArgv(std::move(promise), argv);
        }
        return result;
      });
  // fireMediaRequestForTest(frame, request, userActivation): the media
  // request a renderer would send for the frame: a promise of {result,
  // devices: [{type, id, name}]}.
  SetModuleFunction(
      context, exports, "fireMediaRequestForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        v8::Local<v8::Value> value = arguments->PeekNext();
        arguments->Skip();
        engine::RenderFrameHost* host =
            JsWebFrame::FrameHostOfScriptValue(isolate, value);
        v8::Local<v8::Value> request_value;
        v8::Local<v8::Value> activation;
        // A dead frame fails here, before anything is read from the request. The activation must
        // be a real boolean; 1 or 'true' is refused.
        if (!host || !arguments->GetNext(&request_value) ||
            !request_value->IsObject() || !arguments->GetNext(&activation) ||
            !activation->IsBoolean()) {
          arguments->ThrowTypeErrorWithMessage(kFireMediaUsage);
          return v8::Undefined(isolate);
        }
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8::Local<v8::Object> object = request_value.As<v8::Object>();
        // Starts with the record's defaults, so a request of {} is valid and changes none of them.
        engine::PageMediaAccessRecord record;
        // The reads stop at the first bad field, and nothing is sent to the frame.
        if (!ReadType(isolate, context, object, "audioType",
                      &record.audio_type) ||
            !ReadType(isolate, context, object, "videoType",
                      &record.video_type) ||
            !ReadStringList(isolate, context, object, "audioDeviceIds",
                            &record.audio_device_ids) ||
            !ReadStringList(isolate, context, object, "videoDeviceIds",
                            &record.video_device_ids)) {
          arguments->ThrowTypeErrorWithMessage(kFireMediaUsage);
          return v8::Undefined(isolate);
        }
        // Made only after every check has passed, so a bad call throws at once and leaves no
        // promise behind.
        ScriptPromiseBase promise(isolate);
        v8::Local<v8::Value> result = promise.GetHandle();
        // The promise moves into the reply callback, so SettleMediaRequest() settles it with the
        // frame's answer or its failure. The handle taken above is what the script receives
        // meanwhile.
        engine::ContentTestApi::FirePageRequest<
            engine::frame_page_requests::RequestMediaAccess>(
            host, std::move(record), activation->IsTrue(),
            engine::BindOnce(&SettleMediaRequest, std::move(promise)));
        return result;
      });
}

}  // namespace vornelle
