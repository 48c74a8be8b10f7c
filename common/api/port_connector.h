// PortConnector: the native end of one entangled message port, a message pipe
// of the IPC kit whose messages are structured-clone values with transferred
// ports. It holds incoming messages while paused, validates every message it
// hands on, and can give its pipe away (to travel in a message) without losing
// what is still queued.
//
// Wire form of a port message: header interface id 0, message id
// kPortMessageId, no flags; the payload a PortMessageRecord. Transferred ports
// are the pipes of the record's `ports`, in order.
//
// Threading: created, used and destroyed on one thread, which must have a
// default task runner; the peer may live on any thread or process.
#ifndef COMMON_API_PORT_CONNECTOR_H_
#define COMMON_API_PORT_CONNECTOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/message.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"

namespace vornelle {

inline constexpr uint32_t kPortMessageId = 0;
// The name port pipes go by in bad-message reports.
inline constexpr char kPortInterfaceName[] = "vornelle.MessagePort";

// One message on a port's pipe: the structured-clone bytes of its value (empty
// when the message carries no value) and the ports it transfers.
struct PortMessageRecord {
  std::vector<uint8_t> value;
  std::vector<engine::ipc::ScopedEndpoint> ports;
  static constexpr auto Fields() {
    return std::make_tuple(engine::ipc::RecordField(&PortMessageRecord::value),
                           engine::ipc::RecordField(&PortMessageRecord::ports));
  }
};

// A port message carrying `record` (its pipes move into the message).
engine::ipc::Message BuildPortMessage(PortMessageRecord& record);

// Reads a message that arrived on a port's pipe. False, with the reason in
// `error`, for anything but a well-formed port message: another message id or
// interface, any flag, a payload that does not decode, a transferred port
// without a pipe. The clone bytes themselves are checked when they are read.
bool DecodePortMessage(engine::ipc::Message& message,
                       PortMessageRecord* out,
                       std::string* error);

class PortConnector {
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
  PortConnector(engine::ipc::ScopedEndpoint end, Delegate* delegate);
  PortConnector(const PortConnector&) = delete;
  PortConnector& operator=(const PortConnector&) = delete;
  // Closes the pipe if it is still held.
  ~PortConnector();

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
  engine::ipc::ScopedEndpoint Disentangle();

  // Closes the pipe; the peer sees the disconnect. Nothing more reaches the
  // delegate.
  void Close();

 private:
  class Pump;
  std::unique_ptr<Pump> pump_;
};

}  // namespace vornelle

#endif  // COMMON_API_PORT_CONNECTOR_H_
