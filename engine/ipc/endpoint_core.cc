// Routing, queuing and delivery of EndpointCore.
#include "engine/ipc/endpoint_core.h"

#include "engine/base/bind.h"
#include "engine/base/current_thread.h"
#include "engine/base/location.h"
#include "engine/base/run_loop.h"
#include "engine/ipc/channel.h"

namespace engine::ipc {

namespace {

// The slot of this thread's ScopedMessageHold, while there is one.
thread_local EndpointCore::HeldMessage* t_hold_slot = nullptr;

}  // namespace

// Installs `slot` and remembers the one it replaces, so holds can nest on a thread; they must end
// in reverse order for the right slot to come back.
EndpointCore::ScopedMessageHold::ScopedMessageHold(HeldMessage* slot)
    : previous_(std::exchange(t_hold_slot, slot)) {}

EndpointCore::ScopedMessageHold::~ScopedMessageHold() {
  t_hold_slot = previous_;
}

// static
void EndpointCore::RunHeldMessage(HeldMessage held) {
  // An empty slot means nothing was held, so a reader can pass its slot on without checking it.
  if (!held.end)
    return;
  CurrentThread::ScopedDirectTask task(FROM_HERE);
  held.end->RunMessage(std::move(held.message));
}

bool EndpointCore::HoldMessageLocked(Message& message) {
  HeldMessage* slot = t_hold_slot;
  // A filled slot sends later messages down the posting path, which keeps them behind the held
  // one. The runner must be this thread's because the reader runs the message itself. With a task
  // ready or a nested loop, running it directly would change its place among the tasks. On false,
  // `message` is untouched and can still be posted.
  if (!slot || slot->end || !client_runner_->BelongsToCurrentThread() ||
      RunLoop::IsNestedOnCurrentThread() || CurrentThread::HasTaskReadyNow()) {
    return false;
  }
  // This reference marks the slot as taken and keeps the end alive until RunHeldMessage() has run.
  slot->end = scoped_refptr<EndpointCore>(this);
  slot->message = std::move(message);
  return true;
}

EndpointCore::EndpointCore(std::shared_ptr<std::mutex> lock)
    : lock_(std::move(lock)) {}

EndpointCore::~EndpointCore() = default;

std::pair<scoped_refptr<EndpointCore>, scoped_refptr<EndpointCore>>
EndpointCore::CreatePair() {
  // One mutex for both ends lets Send() and Close() change the peer's state while locking once.
  auto lock = std::make_shared<std::mutex>();
  scoped_refptr<EndpointCore> a(new EndpointCore(lock));
  scoped_refptr<EndpointCore> b(new EndpointCore(lock));
  // The ends now own each other. Close() or TransferTo() breaks this cycle; dropping outside
  // references does not.
  a->local_peer_ = b;
  b->local_peer_ = a;
  return {a, b};
}

scoped_refptr<EndpointCore> EndpointCore::CreateForChannel(
    scoped_refptr<Channel> channel,
    uint32_t id) {
  scoped_refptr<EndpointCore> core(
      new EndpointCore(std::make_shared<std::mutex>()));
  core->channel_ = std::move(channel);
  core->id_ = id;
  return core;
}

bool EndpointCore::Send(Message message) {
  Message dropped;  // destroyed after the lock is released
  scoped_refptr<Channel> channel;
  uint32_t id;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    if (closed_ || peer_closed_) {
      dropped = std::move(message);
      return false;
    }
    if (local_peer_) {
      // The peer shares the held lock, so it can be entered directly. It has no channel while it
      // has a local peer, so the result here is kDelivered, even if the message just waits in
      // `unread_`, or kDropped.
      DeliverResult result = local_peer_->AcceptLocked(message);
      if (result == DeliverResult::kDropped)
        dropped = std::move(message);
      return result != DeliverResult::kDropped;
    }
    // The route is copied out so that the channel is called after unlocking: channel locks come
    // before the pipe lock.
    channel = channel_;
    id = id_;
  }
  if (!channel)
    return false;
  return channel->SendMessage(id, std::move(message));
}

void EndpointCore::Close(std::optional<DisconnectReason> reason) {
  std::deque<Message> dropped;
  // Declared outside the locked scope because this may become the last reference to the peer,
  // whose destruction also destroys its unread messages.
  scoped_refptr<EndpointCore> peer;
  scoped_refptr<Channel> channel;
  uint32_t id = 0;
  bool tell_peer = false;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    if (closed_)
      return;
    tell_peer = !peer_closed_;
    closed_ = true;
    // Tasks already posted look up `client_` when they run, so clearing it makes them drop their
    // message.
    client_ = nullptr;
    dropped.swap(unread_);
    FailSyncWaitersLocked();
    if (local_peer_) {
      peer = std::move(local_peer_);
      // Releases the peer's reference to this end, so the caller must hold one of its own during
      // the call.
      peer->local_peer_ = nullptr;
      peer->PeerClosedLocked(reason);
    } else if (channel_) {
      channel = std::move(channel_);
      id = id_;
    }
  }
  if (channel)
    channel->OnEndpointClosed(id, std::move(reason), tell_peer);
}

void EndpointCore::Bind(EndpointClientInterface* client,
                        scoped_refptr<SingleThreadTaskRunner> runner) {
  scoped_refptr<Channel> channel;
  scoped_refptr<SingleThreadTaskRunner> runner_for_channel;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    CHECK(!client_) << "an endpoint binds one client";
    client_ = client;
    client_runner_ = std::move(runner);
    runner_for_channel = client_runner_;
    // Taken from the calling thread, which is why Bind() must run on `runner`'s thread.
    client_dispatcher_ = SyncDispatcher::ForCurrentThread();
    // The lock stays held while the queue drains, so a concurrent Send() cannot get its message in
    // ahead of the older ones.
    while (!unread_.empty()) {
      PostMessageLocked(std::move(unread_.front()));
      unread_.pop_front();
    }
    // Posted after the waiting messages: with two unread and the peer gone, the client gets both
    // messages, then the disconnect. The flag makes this once per end, not once per client.
    if (peer_closed_ && !peer_closed_delivered_) {
      peer_closed_delivered_ = true;
      client_runner_->PostTask(
          FROM_HERE, BindOnce(&EndpointCore::RunPeerClosed,
                              scoped_refptr<EndpointCore>(this), peer_reason_));
    }
    channel = channel_;
  }
  // Messages for this end may be waiting in the channel's queue.
  if (channel) {
    channel->OnEndpointBound(std::move(runner_for_channel));
    channel->PumpIncoming();
  }
}

void EndpointCore::Unbind() {
  scoped_refptr<Channel> channel;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    if (!client_)
      return;
    // `client_runner_` and `client_dispatcher_` keep their values; `client_` alone tells whether
    // the end is bound. New in-process messages collect in `unread_` again.
    client_ = nullptr;
    channel = channel_;
  }
  // The channel may be read by this thread only for the ends bound here.
  if (channel)
    channel->OnEndpointReleased();
}

bool EndpointCore::peer_closed() const {
  std::lock_guard<std::mutex> hold(*lock_);
  return peer_closed_;
}

bool EndpointCore::is_closed() const {
  std::lock_guard<std::mutex> hold(*lock_);
  return closed_;
}

bool EndpointCore::is_on_channel() const {
  std::lock_guard<std::mutex> hold(*lock_);
  return channel_ != nullptr;
}

bool EndpointCore::is_unbound_on_channel() const {
  std::lock_guard<std::mutex> hold(*lock_);
  return !closed_ && !client_ && channel_;
}

scoped_refptr<Channel> EndpointCore::channel() const {
  std::lock_guard<std::mutex> hold(*lock_);
  return channel_;
}

scoped_refptr<SingleThreadTaskRunner> EndpointCore::bound_runner() const {
  std::lock_guard<std::mutex> hold(*lock_);
  return client_ ? client_runner_ : nullptr;
}

bool EndpointCore::AddSyncWaiter(uint64_t request_id, SyncWaiter* waiter) {
  scoped_refptr<Channel> channel;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    if (closed_ || peer_closed_)
      return false;
    channel = channel_;
  }
  if (channel && channel->is_broken())
    return false;
  std::lock_guard<std::mutex> hold(*lock_);
  // Checked again because the peer may have closed while the lock was free. Its pass over the
  // waiters would then be over, and a waiter added now could be left waiting.
  if (closed_ || peer_closed_)
    return false;
  // Stores a bare pointer: the waiter must stay alive until it is completed or removed. A repeated
  // id replaces the earlier entry.
  sync_waiters_[request_id] = waiter;
  return true;
}

void EndpointCore::RemoveSyncWaiter(uint64_t request_id) {
  std::lock_guard<std::mutex> hold(*lock_);
  sync_waiters_.erase(request_id);
}

EndpointCore::DeliverResult EndpointCore::DeliverFromChannel(Message& message) {
  std::lock_guard<std::mutex> hold(*lock_);
  return AcceptLocked(message);
}

bool EndpointCore::DeliverSyncResponse(Message& message) {
  std::lock_guard<std::mutex> hold(*lock_);
  auto it = sync_waiters_.find(message.request_id());
  if (it == sync_waiters_.end())
    return false;
  SyncWaiter* waiter = it->second;
  // Erased before completion, so a later close cannot fail a call that already has its response.
  sync_waiters_.erase(it);
  CompleteWaiter(waiter, &message);
  return true;
}

EndpointCore::DeliverResult EndpointCore::DeliverPeerClosed(
    std::optional<DisconnectReason> reason) {
  std::lock_guard<std::mutex> hold(*lock_);
  if (closed_)
    return DeliverResult::kDropped;
  // Reports kDelivered even with no client bound; Bind() then posts the notice. A repeated notice
  // changes nothing, and the first reason stays.
  PeerClosedLocked(std::move(reason));
  return DeliverResult::kDelivered;
}

void EndpointCore::FailSyncWaiters() {
  std::lock_guard<std::mutex> hold(*lock_);
  FailSyncWaitersLocked();
}

scoped_refptr<EndpointCore> EndpointCore::TransferTo(
    Channel* channel,
    uint32_t id,
    std::vector<Message>* unread,
    bool* peer_closed,
    std::optional<DisconnectReason>* reason) {
  // Held for the whole move: the peer cannot send between the handover of the unread messages and
  // its switch to the channel, so none is lost or overtaken.
  std::lock_guard<std::mutex> hold(*lock_);
  *peer_closed = peer_closed_;
  *reason = peer_reason_;
  if (closed_ || client_ || channel_) {
    // Bound ends do not move, nor do ends on a channel (the channel sends a
    // proxied pipe for those); the receiver of the message gets a closed end.
    *peer_closed = true;
    reason->reset();
    return nullptr;
  }
  // Marks the old end as unusable, so a later Send() on it fails and a later Close() does nothing.
  closed_ = true;
  for (Message& m : unread_)
    unread->push_back(std::move(m));
  unread_.clear();
  // Null if the peer closed earlier. The unread messages are still handed over, and `*peer_closed`
  // is already true.
  scoped_refptr<EndpointCore> peer = std::move(local_peer_);
  if (peer) {
    peer->local_peer_ = nullptr;
    peer->channel_ = scoped_refptr<Channel>(channel);
    peer->id_ = id;
  }
  return peer;
}

EndpointCore::DeliverResult EndpointCore::AcceptLocked(Message& message) {
  if (closed_)
    return DeliverResult::kDropped;
  // Goes straight to the waiter, since a thread blocked in the call would not run a posted task.
  // If the waiter is gone, the response goes on like any other message.
  if (message.has_flag(Message::kIsResponse) &&
      message.has_flag(Message::kIsSync)) {
    auto it = sync_waiters_.find(message.request_id());
    if (it != sync_waiters_.end()) {
      SyncWaiter* waiter = it->second;
      sync_waiters_.erase(it);
      CompleteWaiter(waiter, &message);
      return DeliverResult::kDelivered;
    }
  }
  if (client_) {
    PostMessageLocked(std::move(message));
    return DeliverResult::kDelivered;
  }
  // The message stays unmoved with the caller, so the channel's queue keeps it in order until
  // Bind() pumps it.
  if (channel_)
    return DeliverResult::kBlocked;
  unread_.push_back(std::move(message));
  return DeliverResult::kDelivered;
}

void EndpointCore::PeerClosedLocked(std::optional<DisconnectReason> reason) {
  if (peer_closed_)
    return;
  peer_closed_ = true;
  peer_reason_ = std::move(reason);
  FailSyncWaitersLocked();
  if (client_ && !peer_closed_delivered_) {
    peer_closed_delivered_ = true;
    client_runner_->PostTask(
        FROM_HERE, BindOnce(&EndpointCore::RunPeerClosed,
                            scoped_refptr<EndpointCore>(this), peer_reason_));
  }
}

void EndpointCore::FailSyncWaitersLocked() {
  std::map<uint64_t, SyncWaiter*> waiters;
  // Empties the member first, so each waiter is completed once and no entry is left pointing at
  // it.
  waiters.swap(sync_waiters_);
  for (auto& [id, waiter] : waiters)
    CompleteWaiter(waiter, nullptr);
}

// static
void EndpointCore::CompleteWaiter(SyncWaiter* waiter, Message* response) {
  if (response)
    waiter->response = std::move(*response);
  else
    waiter->failed = true;
  // Holds the dispatcher: the waiter goes away once it is woken.
  scoped_refptr<SyncDispatcher> dispatcher = waiter->dispatcher;
  dispatcher->Complete(waiter);
}

void EndpointCore::PostMessageLocked(Message message) {
  if (message.has_flag(Message::kIsSync) &&
      message.has_flag(Message::kExpectsResponse) &&
      !message.has_flag(Message::kIsResponse)) {
    // A sync request: a sync call waiting on the client thread may run it
    // before the thread gets back to its tasks.
    auto request = MakeRefCounted<SyncDispatcher::Request>(
        BindOnce(&EndpointCore::RunMessage, scoped_refptr<EndpointCore>(this),
                 std::move(message)));
    // The request is now in two places, the dispatcher and the task queue. Whichever reaches it
    // first claims it, and RunIfUnclaimed() skips one already served by a waiting sync call.
    client_dispatcher_->Add(request);
    client_runner_->PostTask(
        FROM_HERE, BindOnce(
                       [](scoped_refptr<SyncDispatcher> dispatcher,
                          scoped_refptr<SyncDispatcher::Request> request) {
                         dispatcher->RunIfUnclaimed(request);
                       },
                       client_dispatcher_, std::move(request)));
    return;
  }
  if (t_hold_slot && HoldMessageLocked(message))
    return;
  client_runner_->PostTask(
      FROM_HERE,
      BindOnce(&EndpointCore::RunMessage, scoped_refptr<EndpointCore>(this),
               std::move(message)));
}

void EndpointCore::RunMessage(Message message) {
  EndpointClientInterface* client;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    client = client_;
  }
  // Called without the lock because the client may send on or close this same end, which would
  // deadlock on the mutex. The copied pointer is valid only if the client is unbound and destroyed
  // on this thread.
  if (client)
    client->OnEndpointMessage(std::move(message));
}

void EndpointCore::RunPeerClosed(std::optional<DisconnectReason> reason) {
  EndpointClientInterface* client;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    client = client_;
  }
  // An end unbound or closed since the task was posted has no client, and the notice is dropped.
  if (client)
    client->OnEndpointPeerClosed(std::move(reason));
}

}  // namespace engine::ipc
