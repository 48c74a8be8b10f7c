// A test-only stand-in for the page side of the runtime's renderer-to-browser
// interface: testRendererIpc(kind, channel, value[, internal]) on a page's
// global sends one of the five page messages from its frame, with `value`
// serialised as the main process's script reads it.
//
// kind "message" and "host" send one-way calls; "invoke" returns a promise
// of the reply's value; "sync" blocks the page until the reply and returns
// its value; "ports" transfers three message ports with `value`: the first
// and the third are the two ends of one pipe, the second's partner is
// closed, so the receiver can tell their order. "forged-port" sends a
// message with ports that names a handle the message does not carry;
// "forged-port-message" sends one real port (with `value`), then a message on
// that port naming a port it does not carry. A call that gets no reply
// (the pipe closed, the reply dropped) rejects or throws an Error.
//
// The frame also serves the runtime's browser-to-renderer channel for the
// tests: what it delivers is handed to the page's global
// testChannelMessage(internal, channel, value, portCount) when the page
// defined one.
//
// Installed only by test controls. The interface's wire form is copied here
// (name, method ids, records) so that this stays inside the engine; a change
// there shows up as failing tests. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_IPC_TEST_BINDING_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_IPC_TEST_BINDING_H_

#include "v8.h"

namespace engine {

class RendererFrame;

// Serves the browser-to-renderer channel on `frame` from now on (when no
// observer made before serves it): for frames made before their first
// context, whose channel the main process may ask for at once.
void ServeRendererChannelForTesting(RendererFrame* frame);
// Defines testRendererIpc on `context`'s global (a context of `frame`); the
// frame serves the channel from then on too.
void InstallRendererIpcTestBinding(RendererFrame* frame,
                                   v8::Local<v8::Context> context);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_IPC_TEST_BINDING_H_
