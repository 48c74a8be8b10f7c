// Script web contents: the lookup by debugging target, and the test
// controls of the page's companions (the permission manager's stand-in of
// the application's handler, the targets' ids).
#include <memory>
#include <string>
#include <utility>

#include "browser/api/desktop_test_control.h"
#include "browser/api/js_session.h"
#include "browser/api/js_web_contents.h"
#include "browser/devtools_frontend_host.h"
#include "browser/embedder_browser_context.h"
#include "browser/embedder_permission_manager.h"
#include "common/api/module_function.h"
#include "common/converters/enum_converters.h"
#include "common/converters/generic_value_converters.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/input_event.h"

namespace vornelle {

namespace {

// The script function standing in for the application's request handler.
struct ScriptPermissionHook {
  v8::Isolate* isolate;
  v8::Global<v8::Function> function;
};

// Calls the hook with (permission name, details); a truthy answer grants,
// anything else (a throw included) denies.
void RunScriptPermissionHook(std::shared_ptr<ScriptPermissionHook> hook,
                             engine::WebContents* contents,
                             engine::PermissionType type,
                             const engine::GenericValue::Dict& details,
                             EmbedderPermissionManager::StatusCallback reply) {
  v8::Isolate* isolate = hook->isolate;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = hook->function.Get(isolate);
  v8::Local<v8::Context> context;
  if (!function->GetCreationContext().ToLocal(&context)) {
    std::move(reply).Run(EmbedderPermissionManager::Status::kDenied);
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
  std::move(reply).Run(granted ? EmbedderPermissionManager::Status::kGranted
                               : EmbedderPermissionManager::Status::kDenied);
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
          manager->SetRequestHook({});
          return;
        }
        auto hook = std::make_shared<ScriptPermissionHook>();
        hook->isolate = isolate;
        hook->function.Reset(isolate, hook_value.As<v8::Function>());
        manager->SetRequestHook(
            engine::BindRepeating(&RunScriptPermissionHook, std::move(hook)));
      });
}

}  // namespace vornelle
