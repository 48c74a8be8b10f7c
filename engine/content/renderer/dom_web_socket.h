// The page's WebSocket (and CloseEvent). The renderer checks what the page
// gives as browsers do (the URL, the subprotocols, send's state, close's
// code and reason) and asks the main process to connect
// (frame_web_socket.h); every event comes from what the main process
// reports. A socket not yet closed keeps its object alive; a closed one is
// an ordinary object script may still read.
//
// Messages are at most kMaxPageWebSocketMessageBytes either way: sending a
// larger one fails the socket (error, then close with 1006).
//
// Ownership: one DomWebSockets per window context, owned by its
// DomScriptContext; each socket's state belongs to its script object, and
// the context's going drops the sockets still connected. Threading: the
// renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WEB_SOCKET_H_
#define ENGINE_CONTENT_RENDERER_DOM_WEB_SOCKET_H_

#include <set>

#include "v8.h"

namespace engine {

class DomScriptContext;
class DomWebSocket;

class DomWebSockets {
 public:
  explicit DomWebSockets(DomScriptContext* context);
  DomWebSockets(const DomWebSockets&) = delete;
  DomWebSockets& operator=(const DomWebSockets&) = delete;
  // Drops the context's sockets still connected (no more events); their
  // objects wrap nothing from then on.
  ~DomWebSockets();

  // Adds WebSocket and CloseEvent (an Event of `event_template`) to a
  // window's global template.
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global,
                               v8::Local<v8::FunctionTemplate> event_template);

  DomScriptContext* context() const { return context_; }
  void Add(DomWebSocket* socket) { live_.insert(socket); }
  void Remove(DomWebSocket* socket) { live_.erase(socket); }

 private:
  DomScriptContext* const context_;
  std::set<DomWebSocket*> live_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WEB_SOCKET_H_
