// A script bridge for converter tests: frames get plain script objects that
// show their routing id; web contents and unwrapping are not supported.
#ifndef BROWSER_CONVERTERS_TEST_FRAME_ONLY_SCRIPT_BRIDGE_H_
#define BROWSER_CONVERTERS_TEST_FRAME_ONLY_SCRIPT_BRIDGE_H_

#include "browser/converters/web_contents_script_bridge.h"
#include "v8.h"

namespace vornelle::test {

// Every frame's script object is a new {routing: <its routing id>}; no web
// contents has a script object and no script value unwraps to anything.
class FrameOnlyScriptBridge : public WebContentsScriptBridge {
 public:
  v8::MaybeLocal<v8::Object> GetOrCreateWebContentsWrapper(
      v8::Isolate* isolate,
      engine::WebContents* web_contents) override;
  bool UnwrapWebContents(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         engine::WebContents** out) override;
  v8::MaybeLocal<v8::Object> GetOrCreateFrameWrapper(
      v8::Isolate* isolate,
      engine::RenderFrameHost* frame_host) override;
  bool UnwrapFrame(v8::Isolate* isolate,
                   v8::Local<v8::Value> value,
                   engine::RenderFrameHost** out) override;
};

}  // namespace vornelle::test

#endif  // BROWSER_CONVERTERS_TEST_FRAME_ONLY_SCRIPT_BRIDGE_H_
