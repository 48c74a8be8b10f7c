// Message ports of pages: MessageChannel, MessagePort (postMessage with a
// transfer list of ports and array buffers, start, close, onmessage, which
// starts the port, onmessageerror and the event-target members) and
// structuredClone(value, {transfer}).
//
// Each port is one end of a pipe (see message_port_channel.h). A port
// queues what arrives until it is started; a started port stays alive while
// it is entangled, an unstarted one goes with its wrapper (closing its pipe,
// which closes its peer). Transferring a port disentangles it: its pipe end
// moves into the message and the receiver makes a new port on it.
// MessagePortConverter does both halves for whoever carries ports across a
// process (the pipe end is an ordinary attachment of a message).
//
// Threading: the thread of the port's context (the renderer main thread,
// or a dedicated worker's); a pipe end moves between threads unbound.
#ifndef ENGINE_CONTENT_RENDERER_DOM_MESSAGE_PORT_H_
#define ENGINE_CONTENT_RENDERER_DOM_MESSAGE_PORT_H_

#include <cstdint>
#include <vector>

#include "engine/ipc/scoped_endpoint.h"
#include "v8.h"

namespace engine {

class DomScriptContext;

// Adds MessageChannel, MessagePort and structuredClone to a window's (or
// a worker's) global template.
void AddMessagingMembers(v8::Isolate* isolate,
                         v8::Local<v8::ObjectTemplate> global);

// Whether `value` is a message port's wrapper (an event target outside the
// tree).
bool IsMessagePortWrapper(v8::Local<v8::Value> value);

// Closes and deletes the ports of `context` (it is going): their peers see
// them close.
void CloseMessagePortsOf(DomScriptContext* context);

// The structured clone of `value` for a message that moves `buffers` and
// the message ports `ports` (window.postMessage within this renderer).
// False with a DataCloneError (or what the value's getters threw) thrown,
// nothing moved then; else the buffers are detached and the ports'
// pipe ends are in `endpoints`, in list order.
bool SerializeWithPorts(v8::Local<v8::Context> context,
                        v8::Local<v8::Value> value,
                        const std::vector<v8::Local<v8::ArrayBuffer>>& buffers,
                        const std::vector<v8::Local<v8::Object>>& ports,
                        std::vector<uint8_t>* bytes,
                        std::vector<ipc::ScopedEndpoint>* endpoints);
// The same for a transfer list as script gives it (an array of array
// buffers and ports, or null/undefined): a listed port that is closed or
// already transferred, or anything else that cannot move, throws the
// DataCloneError and moves nothing (workers' messages).
bool SerializeWithTransferList(v8::Local<v8::Context> context,
                               v8::Local<v8::Value> value,
                               v8::Local<v8::Value> transfer,
                               std::vector<uint8_t>* bytes,
                               std::vector<ipc::ScopedEndpoint>* endpoints);
// The value of such a clone in `context`, with new ports made on
// `endpoints` (in `ports`); empty when it does not read.
v8::MaybeLocal<v8::Value> DeserializeWithPorts(
    v8::Local<v8::Context> context,
    const std::vector<uint8_t>& bytes,
    std::vector<ipc::ScopedEndpoint> endpoints,
    std::vector<v8::Local<v8::Object>>* ports);

class MessagePortConverter {
 public:
  // Takes the pipe end out of the port `value`, which becomes unusable.
  // Invalid when `value` is no port or one already closed or transferred.
  static ipc::ScopedEndpoint Disentangle(v8::Local<v8::Value> value);
  // Whether Disentangle would give an end: `value` is a port still
  // entangled (not closed, not transferred). Changes nothing.
  static bool CanDisentangle(v8::Local<v8::Value> value);
  // A new port of `context` on `endpoint`, entangled with its peer; empty
  // when the context is no window context.
  static v8::MaybeLocal<v8::Object> CreateEntangled(
      v8::Local<v8::Context> context,
      ipc::ScopedEndpoint endpoint);
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_MESSAGE_PORT_H_
