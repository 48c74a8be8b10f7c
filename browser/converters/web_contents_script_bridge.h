// What the web contents and frame converters ask of the script-facing web
// contents layer: the script object of an engine web contents or frame host,
// and the engine object behind a script object. That layer (the script web
// contents and web frame objects) installs its answers at start-up; until
// then no engine object has a script object and no script value names one.
#ifndef BROWSER_CONVERTERS_WEB_CONTENTS_SCRIPT_BRIDGE_H_
#define BROWSER_CONVERTERS_WEB_CONTENTS_SCRIPT_BRIDGE_H_

#include "v8.h"

namespace engine {
class RenderFrameHost;
class WebContents;
}  // namespace engine

namespace vornelle {

// Called on the main process's UI thread inside a handle scope; throws
// nothing.
class WebContentsScriptBridge {
 public:
  // The wrapper of the script web contents of `web_contents` (not null),
  // created on first request; empty when none can be made.
  virtual v8::MaybeLocal<v8::Object> GetOrCreateWebContentsWrapper(
      v8::Isolate* isolate,
      engine::WebContents* web_contents) = 0;
  // True when `value` wraps a script web contents that has not been
  // destroyed; `out` gets the engine web contents it observes now (null once
  // that is gone).
  virtual bool UnwrapWebContents(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 engine::WebContents** out) = 0;
  // The wrapper of the script web frame of `frame_host` (not null), created
  // on first request; empty when the frame's state allows none.
  virtual v8::MaybeLocal<v8::Object> GetOrCreateFrameWrapper(
      v8::Isolate* isolate,
      engine::RenderFrameHost* frame_host) = 0;
  // True when `value` wraps a script web frame; `out` gets its frame host
  // (null when the object was detached from its frame or the frame is gone).
  virtual bool UnwrapFrame(v8::Isolate* isolate,
                           v8::Local<v8::Value> value,
                           engine::RenderFrameHost** out) = 0;

 protected:
  virtual ~WebContentsScriptBridge() = default;
};

// `bridge` is not owned and must stay installed only while it lives; null
// removes it. UI thread.
void SetWebContentsScriptBridge(WebContentsScriptBridge* bridge);
// The installed bridge or null.
WebContentsScriptBridge* GetWebContentsScriptBridge();

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_WEB_CONTENTS_SCRIPT_BRIDGE_H_
