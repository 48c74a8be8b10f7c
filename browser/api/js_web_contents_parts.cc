// Script web contents: the lookup by debugging target, and the test
// controls of the page's companions (the permission manager's stand-in of
// the application's handler, the targets' ids, the page requests that have
// no page API).
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "browser/api/desktop_test_control.h"
#include "browser/api/js_session.h"
#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "browser/devtools_frontend_host.h"
#include "browser/embedder_browser_context.h"
#include "browser/embedder_permission_manager.h"
#include "common/api/module_function.h"
#include "common/converters/enum_converters.h"
#include "common/converters/generic_value_converters.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/input_event.h"
#include "engine/content/interfaces/frame_lock_requests.h"

namespace vornelle {

namespace {

// The script function standing in for the application's request handler.
struct ScriptPermissionHook {
  v8::Isolate* isolate;
  v8::Global<v8::Function> function;
};

// Calls the hook with (permission name, details); a truthy answer grants,
// anything else (a throw included) denies.
void RunScriptPermissionHook(
    std::shared_ptr<ScriptPermissionHook> hook,
    engine::WebContents* contents,
    engine::PermissionType type,
    EmbedderPermissionManager::ResponseCallback reply,
    const engine::GenericValue& details) {
  v8::Isolate* isolate = hook->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = hook->function.Get(isolate);
  v8::Local<v8::Context> context;
  if (!function->GetCreationContext().ToLocal(&context)) {
    reply.Run(static_cast<int32_t>(EmbedderPermissionManager::Status::kDenied));
    return;
  }
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> details_value;
  if (!ValueViewToScriptValue(isolate, engine::ValueView(details))
           .ToLocal(&details_value)) {
    details_value = v8::Null(isolate);
  }
  v8::Local<v8::Value> argv[] = {
      PermissionTypeToScriptString(isolate, static_cast<int32_t>(type)),
      details_value};
  v8::Local<v8::Value> result;
  const bool granted =
      function->Call(context, v8::Undefined(isolate), 2, argv)
          .ToLocal(&result) &&
      result->BooleanValue(isolate);
  reply.Run(static_cast<int32_t>(
      granted ? EmbedderPermissionManager::Status::kGranted
              : EmbedderPermissionManager::Status::kDenied));
}

constexpr char kFirePageRequestUsage[] =
    "firePageRequestForTest(frame, request, userActivation): a live WebFrame, "
    "one of \"pointer-lock\", \"exit-pointer-lock\", \"keyboard-lock\", "
    "\"keyboard-lock-without-escape\", \"unlock-keyboard\", and a boolean";

// Settles `promise` with whether the main process allowed the request, or
// rejects it when no answer came.
void SettlePageRequest(
    ScriptPromiseBase promise,
    engine::ipc::CallResult<engine::PageRequestReply> result) {
  PromiseSettleScope scope(promise);
  if (!result.ok()) {
    std::ignore = promise.RejectWithErrorMessage(
        "The frame went before the main process answered");
    return;
  }
  std::ignore = promise.GetResolver()->Resolve(
      scope.context(),
      v8::Boolean::New(promise.isolate(), result.reply.allowed));
}

// Fires `request` into `frame`'s host as its renderer would: a promise of
// the answer for a request, undefined for a release. False: an unknown
// request.
bool FirePageRequest(v8::Isolate* isolate,
                     engine::RenderFrameHost* frame,
                     const std::string& request,
                     bool user_activation,
                     v8::Local<v8::Value>* result) {
  namespace m = engine::frame_page_requests;
  using engine::ContentTestApi;
  *result = v8::Undefined(isolate);
  if (request == "exit-pointer-lock") {
    ContentTestApi::FirePageRequest<m::ExitPointerLock>(
        frame, engine::PageRequestEmptyRecord{}, user_activation);
    return true;
  }
  if (request == "unlock-keyboard") {
    ContentTestApi::FirePageRequest<m::UnlockKeyboard>(
        frame, engine::PageRequestEmptyRecord{}, user_activation);
    return true;
  }
  const bool pointer = request == "pointer-lock";
  if (!pointer && request != "keyboard-lock" &&
      request != "keyboard-lock-without-escape") {
    return false;
  }
  ScriptPromiseBase promise(isolate);
  *result = promise.GetHandle();
  auto done = engine::BindOnce(&SettlePageRequest, std::move(promise));
  if (pointer) {
    ContentTestApi::FirePageRequest<m::RequestPointerLock>(
        frame, engine::PageRequestEmptyRecord{}, user_activation,
        std::move(done));
  } else {
    ContentTestApi::FirePageRequest<m::RequestKeyboardLock>(
        frame, engine::PageKeyboardLockRecord{request == "keyboard-lock"},
        user_activation, std::move(done));
  }
  return true;
}

}  // namespace

void AddDevToolsTargetLookup(v8::Local<v8::Context> context,
                             v8::Local<v8::Object> exports) {
  // fromDevToolsTargetId(id): the page a debugging target inspects, or null.
  SetModuleFunction(
      context, exports, "fromDevToolsTargetId",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        std::string id;
        if (!arguments->GetNext(&id)) {
          ThrowArgumentType(arguments, 0, "id", "a string");
          return v8::Null(isolate);
        }
        DevToolsFrontendHost* host = DevToolsFrontendHost::FromTargetId(id);
        JsWebContents* contents = JsWebContents::FromEngineContents(
            host ? host->inspected_contents() : nullptr);
        v8::Local<v8::Object> wrapper;
        if (contents && contents->GetExistingWrapper(isolate).ToLocal(&wrapper))
          return wrapper;
        return v8::Null(isolate);
      });
}

void AddWebContentsPartsTestFunctions(v8::Local<v8::Context> context,
                                      v8::Local<v8::Object> exports) {
  // devToolsTargetIdForTest(contents): the id of the page's debugging target.
  SetModuleFunction(
      context, exports, "devToolsTargetIdForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        JsWebContents* contents =
            JsWebContents::FromScriptValue(isolate, arguments->PeekNext());
        const DevToolsFrontendHost* host =
            contents ? contents->devtools_host() : nullptr;
        if (!host) {
          arguments->ThrowTypeErrorWithMessage(
              "devToolsTargetIdForTest(contents): a live page it owns");
          return v8::Undefined(isolate);
        }
        return engine::StringToScript(isolate, host->target_id())
            .ToLocalChecked();
      });
  // pressKeyForTest(contents, windowsKeyCode): a key down and up from the
  // user, through the page's widget.
  SetModuleFunction(
      context, exports, "pressKeyForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        JsWebContents* contents =
            JsWebContents::FromScriptValue(isolate, arguments->PeekNext());
        arguments->Skip();
        int32_t key_code = 0;
        engine::RenderWidgetHost* widget =
            contents && contents->web_contents()
                ? contents->web_contents()->GetRenderWidgetHost()
                : nullptr;
        if (!widget || !arguments->GetNext(&key_code)) {
          arguments->ThrowTypeErrorWithMessage(
              "pressKeyForTest(contents, windowsKeyCode)");
          return;
        }
        for (auto type : {engine::InputEvent::kRawKeyDown,
                          engine::InputEvent::kKeyUp}) {
          engine::NativeKeyboardEvent key;
          key.type = type;
          key.windows_key_code = key_code;
          widget->ForwardKeyboardEvent(key);
        }
      });
  // firePageRequestForTest(frame, request, userActivation): a page request
  // no page API makes, sent to the frame's main-process host the way its
  // renderer would send it (after the user's activation when asked): a
  // promise of whether it was allowed, or undefined for a release.
  SetModuleFunction(
      context, exports, "firePageRequestForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        v8::Local<v8::Value> value = arguments->PeekNext();
        arguments->Skip();
        engine::RenderFrameHost* host =
            JsWebFrame::FrameHostOfScriptValue(isolate, value);
        std::string request;
        v8::Local<v8::Value> activation;
        if (!host || !arguments->GetNext(&request) ||
            !arguments->GetNext(&activation) || !activation->IsBoolean()) {
          arguments->ThrowTypeErrorWithMessage(kFirePageRequestUsage);
          return v8::Undefined(isolate);
        }
        v8::Local<v8::Value> result;
        if (!FirePageRequest(isolate, host, request,
                             activation->IsTrue(), &result)) {
          arguments->ThrowTypeErrorWithMessage(kFirePageRequestUsage);
          return v8::Undefined(isolate);
        }
        return result;
      });
  // setPermissionRequestHookForTest(partition, hook): `hook(permission,
  // details)` decides the requests of the partition's pages (truthy grants)
  // in place of the application's handler; null restores the default.
  SetModuleFunction(
      context, exports, "setPermissionRequestHookForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        std::string partition;
        v8::Local<v8::Value> hook_value;
        if (!arguments->GetNext(&partition) ||
            !arguments->GetNext(&hook_value) ||
            !(hook_value->IsFunction() || hook_value->IsNull())) {
          arguments->ThrowTypeErrorWithMessage(
              "setPermissionRequestHookForTest(partition, hook or null)");
          return;
        }
        auto* browser_context = static_cast<EmbedderBrowserContext*>(
            JsSession::BrowserContextForPartition(partition));
        if (!browser_context)
          return;
        EmbedderPermissionManager* manager =
            browser_context->GetPermissionManager();
        if (hook_value->IsNull()) {
          manager->SetRequestHandler({});
          return;
        }
        auto hook = std::make_shared<ScriptPermissionHook>();
        hook->isolate = isolate;
        hook->function.Reset(isolate, hook_value.As<v8::Function>());
        manager->SetRequestHandler(
            engine::BindRepeating(&RunScriptPermissionHook, std::move(hook)));
      });
}

}  // namespace vornelle
