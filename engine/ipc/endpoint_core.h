// EndpointCore: one end of a message pipe, shared by whoever holds the end (a
// pending handle, a remote or a receiver) and by the channel or in-process peer
// that feeds it.
//
// A pipe starts with both ends in this process (CreatePair), messages going
// straight from one end to the other. When one end is sent to another process
// in a message, it moves onto the channel: its peer now sends to the channel
// under the id the end has there, and the messages the moved end had not read
// yet follow it. Ends created by a channel (for ends the other process sent)
// have the channel as their route from the start.
//
// Incoming messages go to the bound client as tasks on the client's thread, one
// task per message, so messages of all ends bound on one thread keep the order
// in which they were sent. Until a client binds, they wait (in the end for
// in-process pipes, in the channel's queue otherwise). A sync request is also
// offered to the client thread's SyncDispatcher, so that a thread blocked in a
// sync call of its own can serve it.
//
// Threading: thread-safe. Both ends of a pipe share one lock. Lock order across
// the IPC code: channel write lock, then channel incoming lock, then pipe lock.
// Messages are never destroyed under a pipe lock (their attachments may close
// other ends).
#ifndef ENGINE_IPC_ENDPOINT_CORE_H_
#define ENGINE_IPC_ENDPOINT_CORE_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/ipc/disconnect_reason.h"
#include "engine/ipc/message.h"
#include "engine/ipc/sync_dispatcher.h"

namespace engine::ipc {

class Channel;

// The receiving side of an endpoint; called on the thread it bound on.
class EndpointClientInterface {
 public:
  virtual void OnEndpointMessage(Message message) = 0;
  virtual void OnEndpointPeerClosed(std::optional<DisconnectReason> reason) = 0;

 protected:
  virtual ~EndpointClientInterface() = default;
};

class EndpointCore : public RefCountedThreadSafe<EndpointCore> {
 public:
  // A waiting synchronous call.
  using SyncWaiter = SyncDispatcher::Waiter;

  enum class DeliverResult { kDelivered, kBlocked, kDropped };

  // Two connected ends in this process.
  static std::pair<scoped_refptr<EndpointCore>, scoped_refptr<EndpointCore>>
  CreatePair();
  // An end whose peer is across `channel`, known there as `id`.
  static scoped_refptr<EndpointCore> CreateForChannel(
      scoped_refptr<Channel> channel,
      uint32_t id);

  EndpointCore(const EndpointCore&) = delete;
  EndpointCore& operator=(const EndpointCore&) = delete;

  // Sends to the peer. False (the message dropped) when this end or its peer is
  // closed.
  bool Send(Message message);
  // Closes this end: queued messages are dropped and the peer sees a disconnect
  // with `reason`. Idempotent.
  void Close(std::optional<DisconnectReason> reason = std::nullopt);

  // Binds the client (on `runner`'s thread, which must be the current one).
  // Messages that waited are posted in order, then the peer's disconnect if it
  // came.
  void Bind(EndpointClientInterface* client,
            scoped_refptr<SingleThreadTaskRunner> runner);
  // Detaches the client; tasks already posted find no client and drop their
  // message.
  void Unbind();

  bool peer_closed() const;
  bool is_closed() const;
  // Whether the peer lives in another process (this end is on a channel).
  bool is_on_channel() const;
  // Open, bound by nobody, and on a channel: an end received from another
  // process that could be sent on to a third through a proxy.
  bool is_unbound_on_channel() const;
  // The channel this end is on, or null.
  scoped_refptr<Channel> channel() const;
  // The thread of the bound client, or null when none is bound.
  scoped_refptr<SingleThreadTaskRunner> bound_runner() const;

  // Registers `waiter` for the response to `request_id`. False when the peer is
  // already gone (the call fails at once).
  bool AddSyncWaiter(uint64_t request_id, SyncWaiter* waiter);
  void RemoveSyncWaiter(uint64_t request_id);

  // ---- For Channel ----
  // A message its end let the reading thread run itself instead of posting
  // it; see ScopedMessageHold.
  struct HeldMessage {
    scoped_refptr<EndpointCore> end;
    Message message;
  };
  // While it lives (on the thread that reads a channel, around one read), the
  // first message read for a client bound on this thread is kept in `slot`
  // instead of being posted, when it would have been the thread's next task
  // anyway: the loop is not nested and has no task ready. Every later message
  // is posted as usual (after the held one, in order). The reader then runs
  // the held message with RunHeldMessage(), outside its locks.
  class ScopedMessageHold {
   public:
    explicit ScopedMessageHold(HeldMessage* slot);
    ScopedMessageHold(const ScopedMessageHold&) = delete;
    ScopedMessageHold& operator=(const ScopedMessageHold&) = delete;
    ~ScopedMessageHold();

   private:
    HeldMessage* const previous_;
  };
  // Hands `held`'s message to its end's client, as its posted task would
  // have, inside a CurrentThread::ScopedDirectTask.
  static void RunHeldMessage(HeldMessage held);
  // Hands a message from the channel to the client (or to a sync waiter).
  // kBlocked: no client yet, the message stays with the caller.
  DeliverResult DeliverFromChannel(Message& message);
  // Hands over a sync response if a waiter wants it.
  bool DeliverSyncResponse(Message& message);
  // The peer across the channel closed (or the channel broke).
  DeliverResult DeliverPeerClosed(std::optional<DisconnectReason> reason);
  // Fails every waiting sync call (the channel broke).
  void FailSyncWaiters();
  // Moves this end (being sent over `channel` as `id`) out of the process: its
  // in-process peer now sends to the channel. Returns that peer (null when it
  // is gone or this end cannot move) and the messages this end had not read
  // yet. `peer_closed` tells whether the peer had already closed (with
  // `reason`).
  scoped_refptr<EndpointCore> TransferTo(
      Channel* channel,
      uint32_t id,
      std::vector<Message>* unread,
      bool* peer_closed,
      std::optional<DisconnectReason>* reason);

 private:
  friend class RefCountedThreadSafe<EndpointCore>;

  explicit EndpointCore(std::shared_ptr<std::mutex> lock);
  ~EndpointCore();

  // Called with the pipe lock held, on the receiving end. May move `message`
  // away.
  DeliverResult AcceptLocked(Message& message);
  void PeerClosedLocked(std::optional<DisconnectReason> reason);
  void FailSyncWaitersLocked();
  void PostMessageLocked(Message message);
  // With the pipe lock held: keeps `message` in the thread's hold slot when
  // ScopedMessageHold allows it.
  bool HoldMessageLocked(Message& message);
  static void CompleteWaiter(SyncWaiter* waiter, Message* response);
  void RunMessage(Message message);
  void RunPeerClosed(std::optional<DisconnectReason> reason);

  const std::shared_ptr<std::mutex> lock_;
  // Route: an in-process peer, or a channel and id, or neither (closed or moved
  // away).
  scoped_refptr<EndpointCore> local_peer_;
  scoped_refptr<Channel> channel_;
  uint32_t id_ = 0;

  bool closed_ = false;
  bool peer_closed_ = false;
  std::optional<DisconnectReason> peer_reason_;
  bool peer_closed_delivered_ = false;
  // In-process messages that arrived before a client bound.
  std::deque<Message> unread_;
  EndpointClientInterface* client_ = nullptr;
  scoped_refptr<SingleThreadTaskRunner> client_runner_;
  // The client thread's, for its sync requests.
  scoped_refptr<SyncDispatcher> client_dispatcher_;
  std::map<uint64_t, SyncWaiter*> sync_waiters_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_ENDPOINT_CORE_H_
