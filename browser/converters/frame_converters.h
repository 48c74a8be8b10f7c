// Engine web contents and frame hosts between script and native code: their
// script objects (through the web contents layer's bridge), frame holders that
// name a frame by its ids so events can resolve it late, and the lazy frame
// property of event objects. Main process, UI thread, inside a handle scope;
// nothing here throws.
#ifndef BROWSER_CONVERTERS_FRAME_CONVERTERS_H_
#define BROWSER_CONVERTERS_FRAME_CONVERTERS_H_

#include <cstdint>
#include <string_view>

#include "v8.h"

namespace engine {
class RenderFrameHost;
class WebContents;
}  // namespace engine

namespace vornelle {

// The process warning of a frame holder whose frame has gone, and its type.
inline constexpr char kFrameGoneWarning[] =
    "The frame this event came from is gone: it was destroyed or navigated "
    "away before the script read the frame.";
inline constexpr char kFrameGoneWarningType[] = "Vornelle";

// Null for null; otherwise the script web contents' wrapper, made on first
// request (empty when the web contents layer can make none).
v8::Local<v8::Value> WebContentsToScriptValue(
    v8::Isolate* isolate,
    engine::WebContents* web_contents);
// True for a script web contents that is not destroyed, with the engine web
// contents it observes now (null once that is gone); |out| is unchanged
// otherwise.
bool ScriptValueToWebContents(v8::Isolate* isolate,
                              v8::Local<v8::Value> value,
                              engine::WebContents** out);

// Null for null; otherwise the script web frame's wrapper, made on first
// request; empty when the frame's state allows none.
v8::Local<v8::Value> FrameHostToScriptValue(
    v8::Isolate* isolate,
    engine::RenderFrameHost* frame_host);
// True for a script web frame, with its frame host (null when detached or
// gone); |out| is unchanged otherwise.
bool ScriptValueToFrameHost(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            engine::RenderFrameHost** out);

// A new frame holder (an object whose two internal fields hold the frame's
// process id and routing id), or null for a null frame host.
v8::Local<v8::Value> FrameHostToFrameHolder(
    v8::Isolate* isolate,
    engine::RenderFrameHost* frame_host);
// True for an object made by FrameHostToFrameHolder (no other object passes,
// whatever its internal fields hold): |out| gets the live frame host of its
// ids, or null, with a process warning (kFrameGoneWarning), when the frame has
// gone. False, |out| unchanged, for anything else.
bool FrameHolderToFrameHost(v8::Isolate* isolate,
                            v8::Local<v8::Value> value,
                            engine::RenderFrameHost** out);

// An id of the IPC layer (process, routing, frame-tree node) as a number.
v8::Local<v8::Value> Int32IdToScriptValue(v8::Isolate* isolate, int32_t id);

// Defines |key| on |object| (in the isolate's current context) as a property
// with |attributes| whose value is worked out when script first reads it: the
// script web frame of |frame_host| if that frame still exists then, else null
// (with the frame-gone warning when it had a frame). Later reads give the same
// value. Returns whether the property was defined.
bool DictionarySetLazyGetter(v8::Isolate* isolate,
                             v8::Local<v8::Object> object,
                             std::string_view key,
                             engine::RenderFrameHost* frame_host,
                             v8::PropertyAttribute attributes);

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_FRAME_CONVERTERS_H_
