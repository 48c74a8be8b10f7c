// The frame-only script bridge of converter tests.
#include "browser/converters/test/frame_only_script_bridge.h"

#include <tuple>

#include "engine/content/browser/render_frame_host.h"

namespace vornelle::test {

// Serves converter tests that need frames only: a frame gets an object showing its routing id, and
// the other three calls report failure without touching their arguments.
v8::MaybeLocal<v8::Object> FrameOnlyScriptBridge::GetOrCreateWebContentsWrapper(
    v8::Isolate*,
    engine::WebContents*) {
  return {};
}

bool FrameOnlyScriptBridge::UnwrapWebContents(v8::Isolate*,
                                              v8::Local<v8::Value>,
                                              engine::WebContents**) {
  return false;
}

v8::MaybeLocal<v8::Object> FrameOnlyScriptBridge::GetOrCreateFrameWrapper(
    v8::Isolate* isolate,
    engine::RenderFrameHost* frame_host) {
  // Made anew on each call, so two requests for one frame give different objects and tests must
  // compare content, not identity.
  v8::Local<v8::Object> frame = v8::Object::New(isolate);
  std::ignore =
      frame->Set(isolate->GetCurrentContext(),
                 v8::String::NewFromUtf8Literal(isolate, "routing"),
                 v8::Integer::New(isolate, frame_host->GetRoutingId()));
  // The frame host is dereferenced above, so callers must pass a non-null one, as
  // FrameHostToScriptValue does.
  return frame;
}

bool FrameOnlyScriptBridge::UnwrapFrame(v8::Isolate*,
                                        v8::Local<v8::Value>,
                                        engine::RenderFrameHost**) {
  return false;
}

}  // namespace vornelle::test
