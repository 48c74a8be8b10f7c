// Test controls of the further page hooks: the records a renderer would send
// for them, fired into a frame's main-process host, and a mouse event sent
// through a page's main widget.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "common/api/module_function.h"
#include "common/converters/input_event_converters.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/base/bind.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/frame_page_hooks.h"

namespace vornelle {

namespace {

// Thrown both for arguments of the wrong type and for a hook name that FirePageHook does not know,
// so it has to list each hook handled there.
constexpr char kFirePageHookUsage[] =
    "firePageHookForTest(frame, hook, details): a live WebFrame, one of "
    "\"cursor\", \"preferred-size\", \"protocol-handler\", "
    "\"persistent-storage\", \"badge\", and an object";

// The number under `key` of `details` (truncated), or `fallback` when it
// has none.
double NumberOf(v8::Isolate* isolate,
                v8::Local<v8::Object> details,
                const char* key,
                double fallback) {
  v8::Local<v8::Value> value;
  // Only real numbers count: the string "12" gives the fallback, as does a missing key. The number
  // is returned with its fraction; IntegerOf does the truncating.
  if (!details
           ->Get(isolate->GetCurrentContext(),
                 engine::InternalizedStringToScript(isolate, key))
           .ToLocal(&value) ||
      !value->IsNumber()) {
    return fallback;
  }
  return value.As<v8::Number>()->Value();
}

int32_t IntegerOf(v8::Isolate* isolate,
                  v8::Local<v8::Object> details,
                  const char* key,
                  int32_t fallback) {
  // The cast drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2. The number must
  // fit in 32 bits, since C++ defines no result for a larger one. An integer fallback passes
  // through double unchanged.
  return static_cast<int32_t>(NumberOf(isolate, details, key, fallback));
}

std::string TextOf(v8::Isolate* isolate,
                   v8::Local<v8::Object> details,
                   const char* key) {
  v8::Local<v8::Value> value;
  // Stays empty when the key cannot be read. The outcome of the conversion is not reported, so
  // callers cannot tell a missing text from an empty one.
  std::string text;
  if (details
          ->Get(isolate->GetCurrentContext(),
                engine::InternalizedStringToScript(isolate, key))
          .ToLocal(&value)) {
    engine::ConvertFromScript(isolate, value, &text);
  }
  return text;
}

// Resolves `promise` with {allowed, text}, or rejects it when no answer
// came.
void SettleHookRequest(
    ScriptPromiseBase promise,
    engine::ipc::CallResult<engine::PageRequestReply> result) {
  // The answer arrives from a callback, with no script context entered for it, so the scope
  // supplies the promise's own. It has to outlive the calls below that use its context.
  PromiseSettleScope scope(promise);
  if (!result.ok()) {
    std::ignore = promise.RejectWithErrorMessage(
        "The frame went before the main process answered");
    return;
  }
  v8::Isolate* isolate = promise.isolate();
  v8::Local<v8::Object> answer = v8::Object::New(isolate);
  answer
      ->CreateDataProperty(
          scope.context(),
          engine::InternalizedStringToScript(isolate, "allowed"),
          v8::Boolean::New(isolate, result.reply.allowed))
      .Check();
  answer
      ->CreateDataProperty(
          scope.context(), engine::InternalizedStringToScript(isolate, "text"),
          engine::StringToScript(isolate, result.reply.text).ToLocalChecked())
      .Check();
  std::ignore = promise.GetResolver()->Resolve(scope.context(), answer);
}

// Fires `hook` with `details` into `frame`'s host: a promise of the answer
// for a request, undefined for a report. False: an unknown hook.
bool FirePageHook(v8::Isolate* isolate,
                  engine::RenderFrameHost* frame,
                  const std::string& hook,
                  v8::Local<v8::Object> details,
                  v8::Local<v8::Value>* result) {
  namespace m = engine::frame_page_requests;
  using engine::ContentTestApi;
  *result = v8::Undefined(isolate);
  if (hook == "cursor") {
    engine::PageCursor cursor;
    cursor.type = IntegerOf(isolate, details, "type", 0);
    cursor.width = IntegerOf(isolate, details, "width", 0);
    cursor.height = IntegerOf(isolate, details, "height", 0);
    // By default the buffer fits the size at four bytes a pixel: 16 by 16 gives 1024. Clamping
    // each side first keeps two negative sides from making a positive product. A pixelBytes member
    // overrides the result, so a test can send a buffer that does not match its size.
    const int32_t bytes =
        IntegerOf(isolate, details, "pixelBytes",
                  std::max(cursor.width, 0) * std::max(cursor.height, 0) * 4);
    // A negative byte count becomes an empty buffer; without the clamp the cast to size_t would
    // turn -1 into a huge length.
    cursor.pixels.assign(static_cast<size_t>(std::max(bytes, 0)), 0xFF);
    cursor.scale = static_cast<float>(NumberOf(isolate, details, "scale", 1.0));
    cursor.hotspot_x = IntegerOf(isolate, details, "hotspotX", 0);
    cursor.hotspot_y = IntegerOf(isolate, details, "hotspotY", 0);
    ContentTestApi::FirePageRequest<m::ChangeCursor>(frame, std::move(cursor),
                                                     false);
    return true;
  }
  // This hook, like the cursor and the badge, is a report: no callback is passed, and the result
  // stays the undefined set at the start.
  if (hook == "preferred-size") {
    ContentTestApi::FirePageRequest<m::ReportPreferredSize>(
        frame,
        engine::PagePreferredSizeRecord{
            IntegerOf(isolate, details, "width", 0),
            IntegerOf(isolate, details, "height", 0)},
        false);
    return true;
  }
  if (hook == "badge") {
    ContentTestApi::FirePageRequest<m::SetBadge>(
        frame, engine::PageBadgeRecord{IntegerOf(isolate, details, "count", 0)},
        false);
    return true;
  }
  // The name is settled before a promise is made, so an unknown hook returns false without leaving
  // behind a promise that nobody would settle.
  const bool protocol = hook == "protocol-handler";
  if (!protocol && hook != "persistent-storage")
    return false;
  // The handle for script is taken before the promise moves into the callback; afterwards the
  // local one is no longer usable. The callback then owns the promise until SettleHookRequest
  // runs.
  ScriptPromiseBase promise(isolate);
  *result = promise.GetHandle();
  auto done = engine::BindOnce(&SettleHookRequest, std::move(promise));
  if (protocol) {
    ContentTestApi::FirePageRequest<m::RequestProtocolHandler>(
        frame,
        engine::PageProtocolHandlerRecord{
            IntegerOf(isolate, details, "kind", 0),
            TextOf(isolate, details, "scheme"),
            TextOf(isolate, details, "url")},
        false, std::move(done));
  } else {
    ContentTestApi::FirePageRequest<m::RequestPersistentStorage>(
        frame, engine::PageRequestEmptyRecord{}, false, std::move(done));
  }
  return true;
}

}  // namespace

void AddWebContentsHooksTestFunctions(v8::Local<v8::Context> context,
                                      v8::Local<v8::Object> exports) {
  // firePageHookForTest(frame, hook, details): what a renderer would send
  // for `hook`, fired into the frame's main-process host; a promise of
  // {allowed, text} for a request, undefined for a report.
  SetModuleFunction(
      context, exports, "firePageHookForTest",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        // The frame is read as a raw value, since it needs its own lookup. PeekNext does not
        // advance, so Skip must follow or the next read would see the frame again instead of the
        // hook name.
        v8::Local<v8::Value> value = arguments->PeekNext();
        arguments->Skip();
        engine::RenderFrameHost* host =
            JsWebFrame::FrameHostOfScriptValue(isolate, value);
        std::string hook;
        v8::Local<v8::Value> details;
        // The order matters: the hook name and the details are consumed from left to right. A
        // value that names no live frame fails here as well, so FirePageHook gets a host that is
        // not null.
        if (!host || !arguments->GetNext(&hook) ||
            !arguments->GetNext(&details) || !details->IsObject()) {
          arguments->ThrowTypeErrorWithMessage(kFirePageHookUsage);
          return v8::Undefined(isolate);
        }
        v8::Local<v8::Value> result;
        if (!FirePageHook(isolate, host, hook,
                          details.As<v8::Object>(), &result)) {
          arguments->ThrowTypeErrorWithMessage(kFirePageHookUsage);
          return v8::Undefined(isolate);
        }
        return result;
      });
  // sendMouseForTest(contents, {type, x, y, ...}): a mouse event (as the
  // input converters read it) through the page's main widget; whether the
  // widget sent it.
  SetModuleFunction(
      context, exports, "sendMouseForTest",
      [](v8::Isolate* isolate, ScriptArguments* arguments) {
        // Exactly two values are required. The count is tested before values[0] is read, and a
        // null contents then keeps values[1] from being touched below.
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        JsWebContents* contents =
            values.size() == 2
                ? JsWebContents::FromScriptValue(isolate, values[0])
                : nullptr;
        engine::MouseEvent event;
        if (!contents || !ScriptValueToMouseEvent(isolate, values[1], &event)) {
          arguments->ThrowTypeErrorWithMessage(
              "sendMouseForTest(contents, {type, x, y})");
          return false;
        }
        engine::WebContents* page = contents->web_contents();
        // False without an exception covers a page that is gone, a page without a main widget and
        // a widget that did not send the event.
        engine::RenderWidgetHost* widget =
            page ? page->GetRenderWidgetHost() : nullptr;
        return widget && widget->ForwardMouseEvent(event);
      });
}

}  // namespace vornelle
