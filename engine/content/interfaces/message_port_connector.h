// MessagePortConnector: the native end of one entangled message port (a pipe
// of MessagePortChannel, message_port_channel.h), shared by the pages' ports
// and the runtime's. It holds incoming messages while paused, validates every
// message it hands on, and can give its pipe away (to travel in a message)
// without losing what is still queued.
//
// Wire form of a port message: header interface id 0, message id
// message_port_channel::PostMessage::kId, no flags; the payload a
// PortMessageRecord. Transferred ports are the pipes of the record's `ports`,
// in order.
//
// Threading: created, used and destroyed on one thread, which must have a
// default task runner; the peer may live on any thread or process.
#ifndef ENGINE_CONTENT_INTERFACES_MESSAGE_PORT_CONNECTOR_H_
#define ENGINE_CONTENT_INTERFACES_MESSAGE_PORT_CONNECTOR_H_

#include <memory>
#include <string>

#include "engine/content/interfaces/message_port_channel.h"
#include "engine/ipc/message.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

// A port message carrying `record` (its pipes move into the message).
ipc::Message BuildPortMessage(PortMessageRecord& record);

// Reads a message that arrived on a port's pipe. False, with the reason in
// `error`, for anything but a well-formed port message: another message id or
// interface, any flag, a payload that does not decode, a transferred port
// without a pipe. The clone bytes themselves are checked when they are read.
bool DecodePortMessage(ipc::Message& message,
                       PortMessageRecord* out,
                       std::string* error);

class MessagePortConnector {
 public:
  class Delegate {
   public:
    // A message that passed DecodePortMessage(), while running.
    virtual void OnPortMessage(PortMessageRecord message) = 0;
    // The pipe has ended while running: the peer closed it or sent a message
    // that failed validation (reported as a bad message, the pipe closed).
    // The connector is closed by then.
    virtual void OnPortPipeClosed() = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // Starts paused. `delegate` must outlive the connector.
  MessagePortConnector(ipc::ScopedEndpoint end, Delegate* delegate);
  MessagePortConnector(const MessagePortConnector&) = delete;
  MessagePortConnector& operator=(const MessagePortConnector&) = delete;
  // Closes the pipe if it is still held.
  ~MessagePortConnector();

  // Whether the connector still holds an open pipe.
  bool is_open() const;

  // Starts (or pauses) handing messages, then the pipe's end, to the
  // delegate. Messages that waited are handed on in order, from a task of
  // their own, never from inside Resume().
  void Resume();
  void Pause();

  // Sends `record` to the peer; false (nothing sent) when the pipe is closed.
  bool Send(PortMessageRecord record);

  // Gives the pipe away with everything not yet handed to the delegate still
  // queued on it (and the peer's close, if it came), so that whoever binds the
  // returned end next reads on where this connector stopped. The connector is
  // closed afterwards. Invalid when there is no pipe.
  ipc::ScopedEndpoint Disentangle();

  // Closes the pipe; the peer sees the disconnect. Nothing more reaches the
  // delegate.
  void Close();

 private:
  class Pump;
  std::unique_ptr<Pump> pump_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_MESSAGE_PORT_CONNECTOR_H_
