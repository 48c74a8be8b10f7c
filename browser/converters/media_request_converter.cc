// Media capture request details.
#include "browser/converters/media_request_converter.h"

#include "browser/converters/frame_converters.h"
#include "common/converters/converter_keys.h"
#include "common/converters/url_converter.h"
#include "common/record_converters/record_converter_keys.h"
#include "engine/base/check.h"
#include "engine/binding/binding_dictionary.h"
#include "engine/content/browser/render_frame_host.h"

namespace vornelle {

// Finds the requesting frame by its process and routing ids and copies the request into a fresh
// script object. The lookup goes straight to the engine, so a frame that has gone gives null
// without a process warning.
v8::Local<v8::Value> MediaRequestToScriptValue(
    v8::Isolate* isolate,
    const engine::MediaStreamRequest& request) {
  engine::RenderFrameHost* frame_host = engine::FindFrameHostByRoutingId(
      request.render_process_id, request.render_frame_id);
  v8::Local<v8::Value> frame = FrameHostToScriptValue(isolate, frame_host);
  // A live frame may be refused a wrapper; null takes the place of the empty handle, so the
  // |frame| key is present either way.
  if (frame.IsEmpty())
    frame = v8::Null(isolate);
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  // Defining data properties on a fresh plain object fails only when the
  // isolate cannot go on.
  CHECK(dictionary.Set(keys::kFrame, frame));
  CHECK(dictionary.Set(keys::kSecurityOrigin, request.security_origin));
  CHECK(dictionary.Set(keys::kUserGesture, request.user_gesture));
  // Any type but kNone counts, so screen or window capture sets the flag just as a device does.
  CHECK(dictionary.Set(keys::kVideoRequested,
                       request.video_type != engine::MediaStreamType::kNone));
  CHECK(dictionary.Set(keys::kAudioRequested,
                       request.audio_type != engine::MediaStreamType::kNone));
  return dictionary.GetHandle();
}

}  // namespace vornelle
