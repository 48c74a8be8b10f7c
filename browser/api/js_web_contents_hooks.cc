// Script web contents: the further page hooks as events on the wrapper: the
// cursor, the main widget's input, protocol handler and persistent storage
// requests, the badge, the preferred size and the extension support's ask.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/cursor_type_names.h"
#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "browser/api/one_shot_reply_function.h"
#include "browser/api/page_event_emission.h"
#include "common/call_script_method.h"
#include "common/converters/geometry_converters.h"
#include "common/converters/input_event_converters.h"
#include "common/native_image/image_converter.h"
#include "engine/base/check.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/image/bitmap.h"
#include "engine/image/engine_image.h"
#include "engine/image/scaled_image_set.h"

namespace vornelle {

namespace ev = web_contents_events;

namespace {

// The names of the protocol handler requests' kinds.
const char* ProtocolHandlerKindName(int32_t kind) {
  // The kind arrives as a plain number, so values outside the two named ones are possible; the
  // default case gives them a name too.
  switch (static_cast<engine::ProtocolHandlerRequestKind>(kind)) {
    case engine::ProtocolHandlerRequestKind::kRegister:
      return "register";
    case engine::ProtocolHandlerRequestKind::kUnregister:
      return "unregister";
    default:
      return "unknown";
  }
}

v8::Local<v8::Value> Text(v8::Isolate* isolate, const std::string& text) {
  return engine::StringToScript(isolate, text).ToLocalChecked();
}

// CreateDataProperty defines the member on the object itself, so a setter that script put on
// Object.prototype is not run.
void SetMember(v8::Isolate* isolate,
               v8::Local<v8::Object> object,
               const char* key,
               v8::Local<v8::Value> value) {
  object
      ->CreateDataProperty(isolate->GetCurrentContext(),
                           engine::InternalizedStringToScript(isolate, key),
                           value)
      .Check();
}

// The custom cursor's bitmap as an image of one representation at the
// cursor's scale (empty for an empty bitmap).
engine::EngineImage CustomCursorImage(const engine::PageCursor& cursor) {
  // The same size describes the pixel buffer here and is reported to script by DidChangeCursor, so
  // the two agree.
  const engine::Size size = CustomCursorSize(cursor);
  engine::ScaledImageSet image_set;
  std::optional<engine::Bitmap> bitmap = engine::Bitmap::CopyFrom(
      engine::ImageInfo(size.width(), size.height(), engine::kNativePixelFormat,
                        engine::AlphaType::kPremultiplied),
      cursor.pixels);
  // Without a usable bitmap the set stays empty, and the result is an image with no representation
  // rather than an error. A 64 by 64 bitmap at scale 2 is registered as the representation for
  // scale 2.
  if (bitmap && !bitmap->IsNull())
    image_set.AddRepresentation(std::move(*bitmap), cursor.scale);
  return engine::EngineImage(std::move(image_set));
}

}  // namespace

// The event has two shapes. A built-in cursor gives only its type name; a custom one gives type
// name, image, scale, size and hotspot, in that order. Listeners read these by position, so new
// values belong at the end.
void JsWebContents::DidChangeCursor(const engine::PageCursor& cursor) {
  const char* type_name = CursorTypeName(cursor.type);
  if (cursor.type != engine::kCursorTypeCustom) {
    EmitHookEvent(
        ev::kCursorChanged,
        [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args) {
          args->push_back(Text(isolate, type_name));
          return true;
        });
    return;
  }
  const engine::Size size = CustomCursorSize(cursor);
  const engine::EngineImage image = CustomCursorImage(cursor);
  EmitHookEvent(
      ev::kCursorChanged,
      [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args) {
        v8::Local<v8::Value> image_value;
        // False says that the arguments could not be made. The image is converted before anything
        // is pushed, so a failure leaves the list untouched.
        if (!ImageToScriptValue(isolate, image).ToLocal(&image_value))
          return false;
        args->push_back(Text(isolate, type_name));
        args->push_back(image_value);
        args->push_back(v8::Number::New(isolate, cursor.scale));
        args->push_back(SizeToScriptValue(isolate, size));
        args->push_back(PointToScriptValue(
            isolate, engine::Point(cursor.hotspot_x, cursor.hotspot_y)));
        return true;
      });
}

void JsWebContents::OnWidgetInputEvent(const engine::InputEvent& event) {
  EmitHookEvent(ev::kInputEvent, [&](v8::Isolate* isolate,
                                     std::vector<v8::Local<v8::Value>>* args) {
    args->push_back(InputEventToScriptValue(isolate, event));
    return true;
  });
}

// The callback has one owner at a time: first the local optional, then the reply function given to
// script. Whichever holds it at the end must answer.
void JsWebContents::RequestProtocolHandler(
    engine::WebContents* contents,
    engine::RenderFrameHost* frame,
    int32_t kind,
    const std::string& scheme,
    const std::string& url,
    engine::OnceCallback<void(bool)> callback) {
  // The engine asks only the hooks of the contents the frame is in.
  CHECK(contents == web_contents_)
      << "a protocol handler request of another page";
  // Held until script answers; answered false when nobody can.
  std::optional<engine::OnceCallback<void(bool)>> pending(std::move(callback));
  // The lambda captures locals by reference, and the optional is read right after this call, so
  // the arguments must be made during the call and not later.
  EmitHookEvent(
      ev::kProtocolHandlerRequested,
      [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args) {
        v8::Local<v8::Object> details = v8::Object::New(isolate);
        v8::Local<v8::Object> frame_wrapper;
        // A frame for which no wrapper can be had is reported as null, so the request still
        // reaches the listeners.
        SetMember(
            isolate, details, "frame",
            JsWebFrame::FromOrCreate(isolate, frame).ToLocal(&frame_wrapper)
                ? v8::Local<v8::Value>(frame_wrapper)
                : v8::Local<v8::Value>(v8::Null(isolate)));
        SetMember(isolate, details, "requestKind",
                  Text(isolate, ProtocolHandlerKindName(kind)));
        SetMember(isolate, details, "scheme", Text(isolate, scheme));
        SetMember(isolate, details, "url", Text(isolate, url));
        args->push_back(details);
        args->push_back(OneShotReplyFunction(isolate, std::move(*pending)));
        // Moving the callback out leaves the optional engaged, so it is emptied by hand. That
        // tells the code below that script now holds the answer.
        pending.reset();
        return true;
      });
  // Reached with a callback still held when the lambda did not run, for example because there was
  // nothing to emit on. Answering false here keeps the engine from waiting on a request nobody
  // saw.
  if (pending && *pending)
    std::move(*pending).Run(false);
}

void JsWebContents::RequestPersistentStorage(
    engine::RenderFrameHost* frame,
    PersistentStorageCallback callback) {
  // Run once, after the emission: what the listeners decided.
  const bool granted = EmitSimpleEvent(ev::kPersistentStorageRequested);
  // The callback is this call's own parameter, not a field, so it can still be run if a listener
  // destroyed the object during the emission.
  std::move(callback).Run(granted, std::string());
}

void JsWebContents::SetPageBadge(engine::WebContents* contents, int32_t count) {
  EmitHookEvent(
      ev::kPageBadgeChanged,
      [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args) {
        // The count travels as a member of a details object, unlike the preferred size, which is
        // an argument of its own.
        v8::Local<v8::Object> details = v8::Object::New(isolate);
        SetMember(isolate, details, "count", v8::Integer::New(isolate, count));
        args->push_back(details);
        return true;
      });
}

void JsWebContents::UpdatePreferredSize(engine::WebContents* contents,
                                        const engine::Size& size) {
  EmitHookEvent(
      ev::kPreferredSizeChanged,
      [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args) {
        args->push_back(SizeToScriptValue(isolate, size));
        return true;
      });
}

void JsWebContents::EmitExtensionRequested() {
  // Carries no arguments, and what the listeners decide is not used.
  EmitSimpleEvent(ev::kExtensionRequested);
}

}  // namespace vornelle
