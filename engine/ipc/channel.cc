// Framing, control protocol, routing and the IO-thread side of Channel.
#include "engine/ipc/channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/message_pump.h"
#include "engine/ipc/buffer_pool.h"
#include "engine/ipc/channel_control_records.h"
#include "engine/ipc/endpoint_proxy.h"
#include "engine/ipc/sealed_memory.h"

namespace engine::ipc {

namespace {

// Moves messages between the two processes joined by one socket. Outgoing messages are framed
// under write_lock_ and flushed by the calling thread, with the IO thread writing what the socket
// would not take. Incoming frames are read under read_lock_ by the IO thread, a sync waiter or the
// one thread that owns all bound ends, then queued and delivered in order under incoming_lock_.
// Start must precede other sends, since the peer rejects anything ahead of the hello. Fail, run on
// the IO thread, ends everything. Where locks nest here, read_lock_ comes first, then write_lock_,
// then incoming_lock_.
constexpr uint32_t kProtocolVersion = 1;
// Socket send buffer asked for (the kernel doubles it for its bookkeeping).
constexpr int kSendBufferBytes = 1 << 20;
// Ends numbered by the child side have this bit set.
constexpr uint32_t kChildIdBit = 0x80000000u;

// A function-local static is built on first use, so a report made during static initialization
// still finds a constructed lock.
std::mutex& BadMessageLock() {
  static std::mutex lock;
  return lock;
}
// Callers must hold BadMessageLock while they use the returned reference. The observer is
// allocated once and not deleted, so it stays usable while the process exits.
BadMessageObserver& BadMessageObserverSlot() {
  static BadMessageObserver* observer = new BadMessageObserver();
  return *observer;
}

// A null runner means the caller's own thread, so a caller that passes none must itself have a
// default task runner.
scoped_refptr<SingleThreadTaskRunner> OrCurrent(
    scoped_refptr<SingleThreadTaskRunner> runner) {
  return runner ? runner : SingleThreadTaskRunner::GetCurrentDefault();
}

}  // namespace

// One entry of incoming_, built by position in braces, so the order of the fields matters. A close
// notice travels in the same queue as messages, which is what keeps it behind everything the peer
// sent earlier for that end.
struct Channel::Incoming {
  uint32_t id = 0;
  bool closed = false;  // a close notice instead of a message
  Message message;
  std::optional<DisconnectReason> reason;
};

scoped_refptr<Channel> Channel::Create(
    ScopedFd socket,
    Side side,
    scoped_refptr<SingleThreadTaskRunner> io_task_runner) {
  return scoped_refptr<Channel>(
      new Channel(std::move(socket), side, std::move(io_task_runner)));
}

Channel::Channel(ScopedFd socket,
                 Side side,
                 scoped_refptr<SingleThreadTaskRunner> io_task_runner)
    : side_(side),
      io_task_runner_(std::move(io_task_runner)),
      socket_(std::move(socket)) {
  CHECK(socket_.is_valid());
  // Writes happen on the sender's thread with write_lock_ held, so a blocking socket would stall
  // every other sender. The non-blocking flag belongs to the open socket and is shared by
  // duplicates; close-on-exec belongs to the single descriptor, which is why StartLocalReading
  // asks for it again when it duplicates.
  int flags = fcntl(socket_.get(), F_GETFL);
  fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK);
  int fd_flags = fcntl(socket_.get(), F_GETFD);
  fcntl(socket_.get(), F_SETFD, fd_flags | FD_CLOEXEC);
  // Room for a large message in one write, so its sender rarely leaves the
  // rest to the IO thread. The kernel caps the value; failure is harmless.
  int send_buffer = kSendBufferBytes;
  setsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &send_buffer,
             sizeof(send_buffer));
}

Channel::~Channel() = default;

// Both sides number ends without asking each other; the top bit keeps the two ranges apart. When
// the counter gives 5, the parent uses 0x00000005 and the child 0x80000005. Relaxed order is
// enough because only the uniqueness of the number matters.
uint32_t Channel::AllocateId() {
  uint32_t n = next_id_.fetch_add(1, std::memory_order_relaxed) & ~kChildIdBit;
  return side_ == Side::kChild ? (n | kChildIdBit) : n;
}

// Tells whether the peer could have allocated this id. In the parent, 0x80000001 passes and
// 0x00000001 does not; in the child it is the reverse. 0x80000000 fails on both sides because its
// lower 31 bits are zero.
bool Channel::IsPeerId(uint32_t id) const {
  if (id == 0 || id == kControlInterfaceId || (id & ~kChildIdBit) == 0)
    return false;
  bool child_numbered = (id & kChildIdBit) != 0;
  return side_ == Side::kParent ? child_numbered : !child_numbered;
}

void Channel::AddInterfaceBinder(const std::string& name,
                                 InterfaceBinder binder,
                                 scoped_refptr<SingleThreadTaskRunner> runner) {
  std::lock_guard<std::mutex> hold(incoming_lock_);
  // A second binder for the same name replaces the first. HandleControl copies the entry out under
  // this lock, so a request already posted still runs the binder it found.
  binders_[name] = {std::move(binder), OrCurrent(std::move(runner))};
}

// Works before or after the channel has ended. RunDisconnectHandler sets disconnected_ under the
// same lock, so a handler is either stored in time to be posted there or posted here at once, and
// is not missed in between.
void Channel::SetDisconnectHandler(
    OnceClosure handler,
    scoped_refptr<SingleThreadTaskRunner> runner) {
  std::lock_guard<std::mutex> hold(incoming_lock_);
  disconnect_runner_ = OrCurrent(std::move(runner));
  if (disconnected_)
    disconnect_runner_->PostTask(FROM_HERE, std::move(handler));
  else
    disconnect_handler_ = std::move(handler);
}

// Connected means the peer's hello has arrived, not that Start was called here. As with the
// disconnect handler, a handler set late is posted at once.
void Channel::SetConnectedHandler(
    OnceClosure handler,
    scoped_refptr<SingleThreadTaskRunner> runner) {
  std::lock_guard<std::mutex> hold(incoming_lock_);
  connected_runner_ = OrCurrent(std::move(runner));
  if (connected_)
    connected_runner_->PostTask(FROM_HERE, std::move(handler));
  else
    connected_handler_ = std::move(handler);
}

void Channel::SetBadMessageHandler(
    OnceCallback<void(const std::string& report)> handler,
    scoped_refptr<SingleThreadTaskRunner> runner) {
  std::lock_guard<std::mutex> hold(incoming_lock_);
  bad_message_runner_ = OrCurrent(std::move(runner));
  bad_message_handler_ = std::move(handler);
}

// Moves the handler out under the lock, so one handler serves one report; a later report finds
// none unless another was set. Posting after the lock is released keeps the task runner out of the
// locked section.
void Channel::NotifyBadMessage(const std::string& report) {
  OnceCallback<void(const std::string&)> handler;
  scoped_refptr<SingleThreadTaskRunner> runner;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    handler = std::move(bad_message_handler_);
    runner = bad_message_runner_;
  }
  if (handler && runner)
    runner->PostTask(FROM_HERE, BindOnce(std::move(handler), report));
}

void Channel::Start() {
  // The exchange makes the check and the mark one step, so two racing calls cannot both pass.
  CHECK(!started_.exchange(true)) << "a channel starts once";
  {
    // The hello is queued and flushed before the IO thread is involved, so it can reach the peer
    // even while that thread is busy. Only the reading side waits for StartOnIoThread.
    std::lock_guard<std::mutex> hold(write_lock_);
    HelloParams hello{kProtocolVersion, int32_t(getpid())};
    EnqueueControlLocked(kHelloName, Message::Build(kControlInterfaceId,
                                                    kHelloName, 0, 0, hello));
    FlushLocked();
  }
  io_task_runner_->PostTask(FROM_HERE, BindOnce(&Channel::StartOnIoThread,
                                                scoped_refptr<Channel>(this)));
}

// The end travels as an attachment of a control message, so EnqueueLocked moves it like any other
// end. Returning gives no sign of whether the peer has a binder; if it has none, it closes the end
// with kNoBinderReason.
void Channel::BindInterface(const std::string& name, ScopedEndpoint end) {
  {
    // Declared before the lock guard so it is destroyed after it: the end inside may close on
    // destruction and come back for write_lock_.
    Message trash;
    std::lock_guard<std::mutex> hold(write_lock_);
    BindInterfaceParams params{name, std::move(end)};
    Message message =
        Message::Build(kControlInterfaceId, kBindInterfaceName, 0, 0, params);
    if (is_broken()) {
      trash = std::move(message);
      return;
    }
    EnqueueControlLocked(kBindInterfaceName, std::move(message));
    FlushLocked();
  }
  CloseDeferredEnds();
}

// Only posts the ending, because Fail takes down watchers that belong to the IO thread. The
// channel can still accept messages until that task runs.
void Channel::ShutDown() {
  io_task_runner_->PostTask(
      FROM_HERE, BindOnce(&Channel::Fail, scoped_refptr<Channel>(this),
                          std::string("shut down")));
}

void Channel::CutOff(const std::string& reason) {
  LOG(ERROR) << "IPC channel to process " << peer_pid()
             << " cut off: " << reason;
  io_task_runner_->PostTask(
      FROM_HERE,
      BindOnce(&Channel::Fail, scoped_refptr<Channel>(this), reason));
}

// Reads what the dead peer left in the socket before ending the channel, so its last messages are
// still delivered. Fail runs after the inner block because it takes read_lock_ itself.
void Channel::EndAfterPeerExited() {
  io_task_runner_->PostTask(
      FROM_HERE, BindOnce(
                     [](scoped_refptr<Channel> self) {
                       std::optional<std::string> failure;
                       {
                         // Waits for a reader on another thread to finish.
                         std::lock_guard<std::mutex> hold(self->read_lock_);
                         failure = self->ReadLocked();
                       }
                       self->Fail(failure.value_or("the peer process ended"));
                     },
                     scoped_refptr<Channel>(this)));
}

// Returns false only when the channel has already ended. True means the message was queued, not
// that the peer has it: a write error found while flushing shows up later, through Fail.
bool Channel::SendMessage(uint32_t id, Message message) {
  {
    // Destroyed after the lock: the ends it carries may close and come back
    // here.
    Message trash;
    std::lock_guard<std::mutex> hold(write_lock_);
    if (is_broken()) {
      trash = std::move(message);
      return false;
    }
    EnqueueLocked(id, std::move(message));
    FlushLocked();
  }
  // Must follow the release of write_lock_: closing an end can lead back to OnEndpointClosed,
  // which takes that lock.
  CloseDeferredEnds();
  // A thread that reads this channel itself will likely be answered on it:
  // its pump may poll a little before it sleeps.
  if (local_reader_.load(std::memory_order_relaxed) ==
      PlatformThread::CurrentId()) {
    // This thread's own watch: its descriptor is this thread's to read.
    MessagePump::ExpectEventSoon(local_read_fd_.get());
  }
  return true;
}

// Finishes what EnqueueLocked had to put off. The lists are swapped out under the lock and worked
// through without it, so a thread may also handle ends put off by another, and each entry is
// handled once.
void Channel::CloseDeferredEnds() {
  std::vector<scoped_refptr<EndpointCore>> ends;
  std::vector<
      std::pair<scoped_refptr<EndpointCore>, scoped_refptr<EndpointCore>>>
      splices;
  {
    std::lock_guard<std::mutex> hold(write_lock_);
    ends.swap(ends_to_close_);
    splices.swap(ends_to_splice_);
  }
  for (scoped_refptr<EndpointCore>& end : ends)
    end->Close();
  for (auto& [far, near] : splices)
    EndpointProxy::Start(std::move(far), std::move(near), io_task_runner_);
}

// Tells the peer if asked, then forgets the end. The steps take their locks one after the other,
// never nested, and the reference is dropped with no lock held because releasing the end may run
// code that calls back into the channel.
void Channel::OnEndpointClosed(uint32_t id,
                               std::optional<DisconnectReason> reason,
                               bool tell_peer) {
  if (tell_peer) {
    std::lock_guard<std::mutex> hold(write_lock_);
    if (!is_broken()) {
      EndpointClosedParams params;
      params.id = id;
      params.has_reason = reason.has_value();
      if (reason) {
        params.code = reason->code;
        params.description = reason->description;
      }
      EnqueueControlLocked(kEndpointClosedName,
                           Message::Build(kControlInterfaceId,
                                          kEndpointClosedName, 0, 0, params));
      FlushLocked();
    }
  }
  scoped_refptr<EndpointCore> released;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    auto it = endpoints_.find(id);
    if (it != endpoints_.end()) {
      released = std::move(it->second);
      endpoints_.erase(it);
    }
  }
  released = nullptr;
  OnEndpointReleased();
  // Messages held back for this end can now be dropped.
  PumpIncoming();
}

// From here on PumpIncoming can deliver to this id; messages for an id that is not registered are
// dropped. An end must therefore be registered before anything addressed to it can be pumped.
void Channel::Register(uint32_t id, scoped_refptr<EndpointCore> core) {
  std::lock_guard<std::mutex> hold(incoming_lock_);
  endpoints_[id] = std::move(core);
}

void Channel::EnqueueControlLocked(uint32_t name, Message message) {
  EnqueueLocked(kControlInterfaceId, std::move(message));
}

// Turns a message into a frame, replacing each attachment with a table entry, and queues it
// without writing. An end that moves gets a new id, and its unread messages are queued by
// recursion, since they may carry ends themselves. write_lock_ is held throughout, so no other
// sender's frame lands in between.
void Channel::EnqueueLocked(uint32_t id, Message message) {
  struct Moved {
    uint32_t id;
    std::vector<Message> unread;
    bool peer_closed = false;
    std::optional<DisconnectReason> reason;
  };
  std::vector<Moved> moved;
  std::vector<FrameAttachment> table;
  std::vector<ScopedFd> fds;
  for (Attachment& attachment : message.attachments()) {
    if (attachment.type() == Attachment::Type::kFd) {
      // Descriptors get no id: the receiver matches them by position, so the table and fds must be
      // filled in the same order.
      table.push_back({FrameAttachmentKind::kFd, 0});
      fds.push_back(attachment.TakeFd());
      continue;
    }
    Moved m;
    m.id = AllocateId();
    if (attachment.type() == Attachment::Type::kEndpoint) {
      std::unique_ptr<AttachedEndpoint> attached = attachment.TakeEndpoint();
      scoped_refptr<EndpointCore> end =
          static_cast<EndpointAttachment*>(attached.get())
              ->endpoint()
              .release();
      scoped_refptr<EndpointCore> peer;
      if (end->is_unbound_on_channel()) {
        // Its peer is in another process: the end stays here, joined by a
        // proxy to a new pipe whose other end goes instead.
        auto [near, sent] = EndpointCore::CreatePair();
        peer =
            sent->TransferTo(this, m.id, &m.unread, &m.peer_closed, &m.reason);
        ends_to_splice_.emplace_back(std::move(end), near);
      } else {
        peer =
            end->TransferTo(this, m.id, &m.unread, &m.peer_closed, &m.reason);
        // An end that could not move is closed once the write lock is
        // released.
        if (!peer && !end->is_closed())
          ends_to_close_.push_back(std::move(end));
      }
      if (peer) {
        OnBoundEndpointMovedLocked(peer->bound_runner());
        // Registered before the frame is flushed, so an answer from a fast peer already finds its
        // end.
        Register(m.id, std::move(peer));
      }
    } else {
      // There is no end to move, but the receiver still expects one at this position. It gets a
      // fresh id, followed by a close notice, and so sees an end whose peer has gone.
      m.peer_closed = true;
    }
    table.push_back({FrameAttachmentKind::kEndpoint, m.id});
    moved.push_back(std::move(m));
  }
  message.set_interface_id(id);
  MessageBytes prefix;
  std::vector<DeferredBytes> deferred;
  MessageBytes bytes = message.TakeBytes(&deferred);
  ScopedFd memory;
  // The strict comparison leaves room for one more descriptor, the memory itself. If Create fails,
  // the bytes, by now complete, go through the socket as usual.
  if (bytes.size() >= SealedMemory::kThresholdBytes &&
      bytes.size() <= kMaxFrameBytes && fds.size() < kMaxFdsPerFrame) {
    // Large: one copy into sealed memory instead of a stream of socket
    // writes and reads.
    CopyDeferredBytes(deferred, &bytes);
    deferred.clear();
    memory = SealedMemory::Create(bytes);
  }
  if (memory.is_valid()) {
    // With the body in sealed memory the frame itself carries zero message bytes, and this entry
    // tells the receiver how many to map. The descriptor goes last in both lists, so the positions
    // of the message's own descriptors stay the same.
    table.push_back({FrameAttachmentKind::kMemory, uint32_t(bytes.size())});
    fds.push_back(std::move(memory));
    BufferPool::Give(std::move(bytes));
    bytes = MessageBytes();
  }
  WriteFramePrefix(bytes.size(), table, &prefix);
  writer_.Enqueue(std::move(prefix), std::move(bytes), std::move(deferred),
                  std::move(fds));
  // What the moved ends had not read follows them, then their closing if it
  // came.
  for (Moved& m : moved) {
    for (Message& unread : m.unread)
      EnqueueLocked(m.id, std::move(unread));
    if (m.peer_closed) {
      EndpointClosedParams params;
      params.id = m.id;
      params.has_reason = m.reason.has_value();
      if (m.reason) {
        params.code = m.reason->code;
        params.description = m.reason->description;
      }
      EnqueueControlLocked(kEndpointClosedName,
                           Message::Build(kControlInterfaceId,
                                          kEndpointClosedName, 0, 0, params));
    }
  }
}

// Writes as much as the socket takes and never waits. Callers hold write_lock_, so both follow-ups
// are posted: Fail would take the same lock, and the write watch belongs to the IO thread.
void Channel::FlushLocked() {
  if (!socket_.is_valid())
    return;
  FrameWriter::Result result = writer_.Flush(socket_.get());
  if (result == FrameWriter::Result::kWouldBlock && !write_watch_requested_) {
    // Keeps one request outstanding: while the socket stays full, further sends only add to the
    // queue. OnWritable clears the flag once everything is written.
    write_watch_requested_ = true;
    io_task_runner_->PostTask(
        FROM_HERE,
        BindOnce(
            [](scoped_refptr<Channel> self) {
              if (self->is_broken() || self->write_watch_)
                return;
              self->write_watch_ = FileDescriptorWatcher::WatchWritable(
                  self->read_fd_, BindRepeating(&Channel::OnWritable, self));
            },
            scoped_refptr<Channel>(this)));
  } else if (result == FrameWriter::Result::kError) {
    io_task_runner_->PostTask(
        FROM_HERE, BindOnce(&Channel::Fail, scoped_refptr<Channel>(this),
                            std::string("socket write failed")));
  }
}

// Delivers queued entries strictly in order across all ends, so one end that cannot take its
// message yet holds back the others, except for sync answers. Runs after reads, when an end goes
// away and when the channel fails.
void Channel::PumpIncoming() {
  // Both lists are declared before the lock guard and so are destroyed after it. Dropped messages
  // may carry ends whose closing returns to OnEndpointClosed, which takes incoming_lock_.
  std::vector<Message> trash;
  std::vector<scoped_refptr<EndpointCore>> released;
  std::lock_guard<std::mutex> hold(incoming_lock_);
  while (!incoming_.empty()) {
    Incoming& in = incoming_.front();
    auto it = endpoints_.find(in.id);
    if (it == endpoints_.end()) {
      trash.push_back(std::move(in.message));
      incoming_.pop_front();
      continue;
    }
    if (in.closed) {
      it->second->DeliverPeerClosed(std::move(in.reason));
      released.push_back(std::move(it->second));
      endpoints_.erase(it);
      incoming_.pop_front();
      continue;
    }
    EndpointCore::DeliverResult result =
        it->second->DeliverFromChannel(in.message);
    if (result == EndpointCore::DeliverResult::kBlocked) {
      // Answers to synchronous calls go past the held-back message.
      for (auto later = incoming_.begin() + 1; later != incoming_.end();) {
        bool taken = false;
        if (!later->closed && later->message.has_flag(Message::kIsResponse) &&
            later->message.has_flag(Message::kIsSync)) {
          auto target = endpoints_.find(later->id);
          taken = target != endpoints_.end() &&
                  target->second->DeliverSyncResponse(later->message);
        }
        later = taken ? incoming_.erase(later) : later + 1;
      }
      break;
    }
    if (result == EndpointCore::DeliverResult::kDropped)
      trash.push_back(std::move(in.message));
    incoming_.pop_front();
  }
}

// Decides which thread reads the socket. While all bound ends share one runner, that thread can
// read and dispatch without a hop through the IO thread. If one end binds on A and the next on B,
// receiving_mixed_ is set for good and reading goes back to the IO thread.
void Channel::OnEndpointBound(scoped_refptr<SingleThreadTaskRunner> runner) {
  bool revert = false;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    if (receiving_mixed_ || disconnected_)
      return;
    if (!receiving_runner_)
      receiving_runner_ = runner;
    if (receiving_runner_.get() != runner.get()) {
      receiving_mixed_ = true;
      revert = local_reading_;
    }
  }
  if (revert)
    RevertToIoReading();
  else
    MaybeStartLocalReading();
}

// The same decision as OnEndpointBound for an end that was already bound when it moved onto this
// channel. The caller may be on another thread and holds write_lock_, so the start is posted to
// the runner instead of being made here. A null runner means the end is not bound and has no say.
void Channel::OnBoundEndpointMovedLocked(
    scoped_refptr<SingleThreadTaskRunner> runner) {
  bool revert = false;
  bool start = false;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    if (receiving_mixed_ || disconnected_ || !runner)
      return;
    if (!receiving_runner_)
      receiving_runner_ = runner;
    if (receiving_runner_.get() != runner.get()) {
      receiving_mixed_ = true;
      revert = local_reading_;
    } else {
      start = !local_reading_;
    }
  }
  // Both only post tasks: fine under the write lock.
  if (revert)
    RevertToIoReading();
  if (start) {
    runner->PostTask(FROM_HERE, BindOnce(&Channel::MaybeStartLocalReading,
                                         scoped_refptr<Channel>(this)));
  }
}

// May be called from any thread, but goes on only on the receiving one. Setting local_reading_
// under the lock claims the start, so that of several posted calls only one goes through.
void Channel::MaybeStartLocalReading() {
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    if (receiving_mixed_ || disconnected_ || local_reading_ ||
        !receiving_runner_ || !receiving_runner_->BelongsToCurrentThread()) {
      return;
    }
    // Nothing is gained when the ends live on the IO thread, and nothing can be watched without a
    // watcher on this one. Marking the channel mixed settles the question for later binds too.
    if (receiving_runner_.get() == io_task_runner_.get() ||
        !FileDescriptorWatcher::IsAvailableOnCurrentThread()) {
      receiving_mixed_ = true;
      return;
    }
    local_reading_ = true;
  }
  StartLocalReading();
}

void Channel::StartLocalReading() {
  int fd = -1;
  bool not_started = false;
  {
    std::lock_guard<std::mutex> hold(read_lock_);
    // This thread watches a duplicate, so Fail can close the socket without pulling the descriptor
    // from under the watch. Reads still go through read_fd_; both names refer to the same socket.
    if (!read_ended_ && read_fd_ >= 0)
      fd = fcntl(read_fd_, F_DUPFD_CLOEXEC, 0);
    not_started = !read_ended_ && read_fd_ < 0;
  }
  if (not_started) {
    // The IO thread has not taken the socket up yet; once it has, it asks
    // this thread again (StartOnIoThread).
    std::lock_guard<std::mutex> hold(incoming_lock_);
    local_reading_ = false;
    return;
  }
  if (fd >= 0) {
    local_read_fd_.reset(fd);
    local_reader_.store(PlatformThread::CurrentId(), std::memory_order_relaxed);
    local_read_watch_ = FileDescriptorWatcher::WatchReadableAndPollable(
        fd,
        BindRepeating(&Channel::OnLocalReadable, scoped_refptr<Channel>(this)),
        BindOnce(&Channel::OnReceivingPumpDestroyed,
                 scoped_refptr<Channel>(this)));
  }
  if (!local_read_watch_) {
    // Ended, or unwatchable: the IO thread keeps reading.
    local_reader_.store(0, std::memory_order_relaxed);
    local_read_fd_.reset();
    std::lock_guard<std::mutex> hold(incoming_lock_);
    receiving_mixed_ = true;
    local_reading_ = false;
    return;
  }
  // The IO thread gives up its watch only after the local one exists, so no data goes unnoticed;
  // in the overlap read_lock_ lets one thread read at a time. The state is checked again because
  // reading may have been handed back before this task runs, and then the IO watch must stay.
  io_task_runner_->PostTask(
      FROM_HERE, BindOnce(
                     [](scoped_refptr<Channel> self) {
                       bool handed_over;
                       {
                         std::lock_guard<std::mutex> hold(self->incoming_lock_);
                         handed_over =
                             self->local_reading_ && !self->receiving_mixed_;
                       }
                       if (handed_over)
                         self->read_watch_.reset();
                     },
                     scoped_refptr<Channel>(this)));
}

// Returns true when something was read or the channel ended, false when there was nothing to read
// or another thread was reading.
bool Channel::OnLocalReadable() {
  // StopLocalReading destroys the watch whose callback holds this channel, so a reference of its
  // own is needed to the end.
  scoped_refptr<Channel> self(this);
  std::optional<std::string> failure;
  bool ended = false;
  bool read_any = false;
  // The first message read, when it would be this thread's next task: run
  // here once the locks are released, which saves it a trip through the
  // queue.
  EndpointCore::HeldMessage held;
  {
    // Busy: the IO thread is reading (while reading is handed over or back).
    std::unique_lock<std::mutex> hold(read_lock_, std::try_to_lock);
    if (!hold.owns_lock())
      return false;
    ended = read_ended_ || read_fd_ < 0;
    if (!ended) {
      EndpointCore::ScopedMessageHold message_hold(&held);
      failure = ReadLocked(FrameReader::kUntilShortRead, &read_any);
    }
  }
  if (ended || failure || is_broken())
    StopLocalReading();
  // Ending the channel takes the IO thread's watchers down: it happens there.
  if (failure) {
    io_task_runner_->PostTask(FROM_HERE,
                              BindOnce(&Channel::Fail, self, *failure));
  }
  EndpointCore::RunHeldMessage(std::move(held));
  return read_any || ended || failure;
}

// Runs on the receiving thread, which owns the watch. The watch goes before the descriptor, since
// a closed number could be reused while still being watched.
void Channel::StopLocalReading() {
  local_reader_.store(0, std::memory_order_relaxed);
  local_read_watch_.reset();
  local_read_fd_.reset();
}

// Hands reading back once no registered end is bound to the receiving thread. Otherwise a thread
// with no interest left in the channel would go on reading for it.
void Channel::OnEndpointReleased() {
  bool revert = false;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    if (!local_reading_ || receiving_mixed_ || disconnected_)
      return;
    bool still_bound = false;
    for (const auto& [id, core] : endpoints_) {
      if (core->bound_runner().get() == receiving_runner_.get()) {
        still_bound = true;
        break;
      }
    }
    if (!still_bound) {
      receiving_mixed_ =
          true;  // for good: later binds leave it to the IO thread
      revert = true;
    }
  }
  if (revert)
    RevertToIoReading();
}

void Channel::ResumeIoReading() {
  io_task_runner_->PostTask(
      FROM_HERE,
      BindOnce(
          [](scoped_refptr<Channel> self) {
            // Makes repeated requests harmless: a watch that still exists is kept, and an ended
            // channel is left alone.
            if (self->is_broken() || self->read_watch_ || self->read_fd_ < 0) {
              return;
            }
            self->read_watch_ = FileDescriptorWatcher::WatchReadable(
                self->read_fd_, BindRepeating(&Channel::OnReadable, self));
            if (!self->read_watch_)
              self->Fail("cannot watch the socket");
          },
          scoped_refptr<Channel>(this)));
}

void Channel::OnReceivingPumpDestroyed() {
  // The watch being destroyed here holds this channel.
  scoped_refptr<Channel> self(this);
  StopLocalReading();
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    // Keeps later binds from trying to read on a thread whose pump is going away.
    receiving_mixed_ = true;
  }
  ResumeIoReading();
}

// Asks for the IO watch before stopping the local one. The tasks run on different threads in
// either order; if both watches live for a moment, read_lock_ keeps the reads apart.
void Channel::RevertToIoReading() {
  ResumeIoReading();
  receiving_runner_->PostTask(
      FROM_HERE,
      BindOnce(&Channel::StopLocalReading, scoped_refptr<Channel>(this)));
}

// Takes both locks because read_fd_ is guarded by read_lock_ and socket_ by write_lock_. The
// channel may already have failed, for instance through an early ShutDown, and then there is no
// descriptor to watch.
void Channel::StartOnIoThread() {
  {
    std::lock_guard<std::mutex> read_hold(read_lock_);
    std::lock_guard<std::mutex> hold(write_lock_);
    if (is_broken())
      return;
    read_fd_ = socket_.get();
  }
  read_watch_ = FileDescriptorWatcher::WatchReadable(
      read_fd_,
      BindRepeating(&Channel::OnReadable, scoped_refptr<Channel>(this)));
  if (!read_watch_) {
    Fail("cannot watch the socket");
    return;
  }
  // Ends bound before the socket was taken up could not hand reading to their
  // thread yet.
  scoped_refptr<SingleThreadTaskRunner> receiving_runner;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    if (!receiving_mixed_ && !local_reading_)
      receiving_runner = receiving_runner_;
  }
  if (receiving_runner) {
    receiving_runner->PostTask(FROM_HERE,
                               BindOnce(&Channel::MaybeStartLocalReading,
                                        scoped_refptr<Channel>(this)));
  }
}

void Channel::OnReadable() {
  scoped_refptr<Channel> self(this);
  if (is_broken())
    return;
  std::optional<std::string> failure;
  {
    // Busy: a waiting sync caller is reading; what it leaves unread wakes this
    // thread again.
    std::unique_lock<std::mutex> hold(read_lock_, std::try_to_lock);
    if (!hold.owns_lock())
      return;
    failure = ReadLocked(FrameReader::kUntilShortRead);
  }
  // Called directly, as this is the IO thread, but only after read_lock_ is released, because Fail
  // takes it.
  if (failure)
    Fail(*failure);
}

// For a caller that waits on the socket itself; -1 tells it that reading has ended.
int Channel::WaitFd() {
  std::lock_guard<std::mutex> hold(read_lock_);
  return read_ended_ ? -1 : read_fd_;
}

// Lets a thread blocked in a synchronous call read its own answer. False means another thread
// holds the read lock and the caller did no reading; true does not promise that a message came.
bool Channel::ReadForWaiter() {
  scoped_refptr<Channel> self(this);
  std::optional<std::string> failure;
  {
    std::unique_lock<std::mutex> hold(read_lock_, std::try_to_lock);
    if (!hold.owns_lock())
      return false;  // the IO thread is reading
    failure = ReadLocked();
  }
  // Ending the channel takes the IO thread's watchers down: it happens there.
  if (failure) {
    io_task_runner_->PostTask(FROM_HERE,
                              BindOnce(&Channel::Fail, self, *failure));
  }
  return true;
}

// Caller holds read_lock_. Returns nothing while the stream is usable, or the reason it ended.
// That reason is given once: read_ended_ makes later calls return nothing, so whoever receives it
// must see that Fail runs.
std::optional<std::string> Channel::ReadLocked(FrameReader::ReadExtent extent,
                                               bool* read_any) {
  if (read_ended_ || read_fd_ < 0)
    return std::nullopt;
  std::vector<Frame> frames;
  FrameReader::Result result =
      reader_.ReadFrom(read_fd_, &frames, extent, read_any);
  // Frames are handled before the result is looked at, so messages that arrived just ahead of a
  // hang-up are still delivered. If a frame is rejected, those queued before it wait for the pump
  // in Fail.
  for (Frame& frame : frames) {
    if (!HandleFrame(std::move(frame))) {
      read_ended_ = true;
      return read_failure_;
    }
  }
  PumpIncoming();
  if (result == FrameReader::Result::kOk)
    return std::nullopt;
  read_ended_ = true;
  if (result == FrameReader::Result::kPeerClosed)
    return std::string("peer closed the connection");
  return std::string("broken stream: ") +
         (reader_.error() ? reader_.error() : "read error");
}

// Always returns false, so HandleFrame can reject and return in one statement. ReadLocked picks
// the reason up from read_failure_.
bool Channel::Reject(const std::string& reason) {
  read_failure_ = reason;
  return false;
}

void Channel::OnWritable() {
  scoped_refptr<Channel> self(this);
  FrameWriter::Result result;
  {
    std::lock_guard<std::mutex> hold(write_lock_);
    if (!socket_.is_valid())
      return;
    result = writer_.Flush(socket_.get());
    // Cleared under the lock, so a send that blocks right afterwards posts a new request. That
    // task runs on this same thread, hence after the reset below, and finds no old watch in its
    // way.
    if (result == FrameWriter::Result::kDone)
      write_watch_requested_ = false;
  }
  if (result == FrameWriter::Result::kDone)
    write_watch_.reset();
  else if (result == FrameWriter::Result::kError)
    Fail("socket write failed");
}

// Rebuilds the attachments from the table, parses the message, then either handles it as control
// or queues it. Caller holds read_lock_. Queued messages are not delivered here: ReadLocked pumps
// once after the whole batch.
bool Channel::HandleFrame(Frame frame) {
  std::vector<Attachment> attachments;
  size_t next_fd = 0;
  for (const FrameAttachment& entry : frame.attachments) {
    if (entry.kind == FrameAttachmentKind::kFd) {
      attachments.emplace_back(std::move(frame.fds[next_fd++]));
      continue;
    }
    bool in_use;
    {
      // The lock may be dropped between this check and Register because peer-numbered ids are
      // added only here, under read_lock_, while EnqueueLocked registers ids from our own range.
      std::lock_guard<std::mutex> hold(incoming_lock_);
      in_use = endpoints_.count(entry.endpoint_id) != 0;
    }
    if (!IsPeerId(entry.endpoint_id) || in_use) {
      Reject("peer sent an end under an id it may not use");
      return false;
    }
    scoped_refptr<EndpointCore> core = EndpointCore::CreateForChannel(
        scoped_refptr<Channel>(this), entry.endpoint_id);
    Register(entry.endpoint_id, core);
    attachments.emplace_back(
        std::make_unique<EndpointAttachment>(ScopedEndpoint(core)));
  }
  Message message;
  const char* error = nullptr;
  if (frame.memory.is_valid()) {
    std::unique_ptr<SealedMemory> memory =
        SealedMemory::Map(std::move(frame.memory), frame.memory_bytes, &error);
    if (!memory)
      return Reject(std::string("bad message memory: ") + error);
    if (!Message::ParseMapped(std::move(memory), std::move(attachments),
                              &message, &error)) {
      return Reject(std::string("bad message header: ") + error);
    }
  } else if (!Message::Parse(std::move(frame.message), std::move(attachments),
                             &message, &error)) {
    Reject(std::string("bad message header: ") + error);
    return false;
  }
  // Until the hello arrives everything goes to HandleControl, which rejects whatever is not a
  // hello, so no ordinary message is queued before the protocol version is agreed.
  if (message.interface_id() == kControlInterfaceId || !hello_received_)
    return HandleControl(message);
  // On the wire the interface id names the end on this channel; inside the pipe
  // the end's interface is id 0, as it was when the message was built.
  uint32_t end_id = message.interface_id();
  message.set_interface_id(0);
  std::lock_guard<std::mutex> hold(incoming_lock_);
  incoming_.push_back({end_id, false, std::move(message), std::nullopt});
  return true;
}

// Returns false only after Reject has stored a reason, and that ends the channel. A request for an
// unknown interface is not such an error: only the end it brought is closed.
bool Channel::HandleControl(Message& message) {
  const char* error = nullptr;
  if (message.interface_id() != kControlInterfaceId) {
    Reject("peer spoke before its hello");
    return false;
  }
  if (!hello_received_ && message.name() != kHelloName) {
    Reject("peer spoke before its hello");
    return false;
  }
  switch (message.name()) {
    case kHelloName: {
      HelloParams hello;
      // A second hello is refused before it is decoded, so the peer cannot change its pid or
      // version midway.
      if (hello_received_ || !message.DecodePayload(&hello, &error) ||
          hello.protocol != kProtocolVersion) {
        Reject("bad hello");
        return false;
      }
      hello_received_ = true;
      peer_pid_.store(hello.pid, std::memory_order_release);
      std::lock_guard<std::mutex> hold(incoming_lock_);
      connected_ = true;
      if (connected_handler_)
        connected_runner_->PostTask(FROM_HERE, std::move(connected_handler_));
      return true;
    }
    case kEndpointClosedName: {
      EndpointClosedParams params;
      if (!message.DecodePayload(&params, &error)) {
        Reject(std::string("bad end-closed notice: ") + error);
        return false;
      }
      std::optional<DisconnectReason> reason;
      if (params.has_reason)
        reason = DisconnectReason{params.code, std::move(params.description)};
      std::lock_guard<std::mutex> hold(incoming_lock_);
      auto it = endpoints_.find(params.id);
      if (it != endpoints_.end()) {
        // Answers read before the notice but not yet delivered reach their
        // sync callers first; only calls left unanswered fail.
        for (auto queued = incoming_.begin(); queued != incoming_.end();) {
          const bool taken =
              queued->id == params.id && !queued->closed &&
              queued->message.has_flag(Message::kIsResponse) &&
              queued->message.has_flag(Message::kIsSync) &&
              it->second->DeliverSyncResponse(queued->message);
          queued = taken ? incoming_.erase(queued) : queued + 1;
        }
        it->second->FailSyncWaiters();
      }
      // Queued, not applied at once: messages already waiting for this end are delivered first. If
      // the end is gone by then, PumpIncoming simply drops the notice.
      incoming_.push_back({params.id, true, Message(), std::move(reason)});
      return true;
    }
    case kBindInterfaceName: {
      BindInterfaceParams params;
      if (!message.DecodePayload(&params, &error) || !params.end.is_valid()) {
        Reject(std::string("bad interface request: ") +
               (error ? error : "no end"));
        return false;
      }
      Binder binder;
      {
        std::lock_guard<std::mutex> hold(incoming_lock_);
        auto it = binders_.find(params.name);
        if (it != binders_.end())
          binder = it->second;
      }
      if (!binder.callback) {
        // Done after incoming_lock_ is released, since closing can lead to OnEndpointClosed, which
        // takes it.
        params.end.release()->Close(DisconnectReason{
            kNoBinderReason, "no binder for interface " + params.name});
        return true;
      }
      binder.runner->PostTask(
          FROM_HERE,
          BindOnce([](const InterfaceBinder& callback,
                      ScopedEndpoint end) { callback.Run(std::move(end)); },
                   binder.callback, std::move(params.end)));
      return true;
    }
    default:
      Reject("unknown control message");
      return false;
  }
}

// Ends the channel once, on the IO thread; later calls return at the is_broken check. Reading
// stops first, then writing, then every remaining end is told its peer has gone, and the
// disconnect handler is posted last. Must be called with none of the channel's locks held.
void Channel::Fail(const std::string& reason) {
  scoped_refptr<Channel> self(this);
  {
    // No waiting caller reads the descriptor once it is closed.
    std::lock_guard<std::mutex> read_hold(read_lock_);
    read_ended_ = true;
    read_fd_ = -1;
  }
  {
    std::lock_guard<std::mutex> hold(write_lock_);
    if (is_broken())
      return;
    if (socket_.is_valid()) {
      writer_.Flush(socket_.get());  // best effort for what was already sent
      // The receiving thread's duplicate must not keep the connection open.
      shutdown(socket_.get(), SHUT_RDWR);
    }
    // Set under write_lock_ together with closing the socket, so a sender holding that lock sees
    // either a working channel or a broken one.
    broken_.store(true, std::memory_order_release);
    socket_.reset();
  }
  VLOG(1) << "IPC channel to process " << peer_pid() << " ended: " << reason;
  read_watch_.reset();
  write_watch_.reset();
  scoped_refptr<SingleThreadTaskRunner> receiving_runner;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    if (local_reading_)
      receiving_runner = receiving_runner_;
  }
  // Its watch holds this channel; the hang-up ends it too, this makes sure.
  if (receiving_runner) {
    receiving_runner->PostTask(
        FROM_HERE,
        BindOnce(&Channel::StopLocalReading, scoped_refptr<Channel>(this)));
  }
  std::map<std::string, Binder> binders;
  {
    std::lock_guard<std::mutex> hold(incoming_lock_);
    for (auto& [id, core] : endpoints_) {
      // Callers blocked in a synchronous call are released at once. The close notice instead joins
      // the end of the queue, so messages that had already arrived still come before it.
      core->FailSyncWaiters();
      incoming_.push_back({id, true, Message(), std::nullopt});
    }
    // Takes the binders out so that their callbacks are destroyed when this function returns, with
    // no lock held, and whatever they own is let go.
    binders.swap(binders_);
  }
  PumpIncoming();
  RunDisconnectHandler();
}

void Channel::RunDisconnectHandler() {
  std::lock_guard<std::mutex> hold(incoming_lock_);
  disconnected_ = true;
  if (disconnect_handler_)
    disconnect_runner_->PostTask(FROM_HERE, std::move(disconnect_handler_));
}

// Reports to the log, the observer and the channel's handler, then cuts off the whole channel, as
// the peer that sent the message can no longer be relied on. An end without a channel is only
// closed, and a null endpoint is only reported.
void ReportBadMessage(EndpointCore* endpoint,
                      const std::string& interface_name,
                      const std::string& reason) {
  std::string report = "bad message on " + interface_name + ": " + reason;
  LOG(ERROR) << report;
  BadMessageObserver observer;
  {
    std::lock_guard<std::mutex> hold(BadMessageLock());
    // Copied so that it runs without the lock; an observer may then replace itself without
    // deadlock.
    observer = BadMessageObserverSlot();
  }
  if (observer)
    observer.Run(report);
  scoped_refptr<Channel> channel = endpoint ? endpoint->channel() : nullptr;
  if (channel) {
    // Posted before the cut-off, because ending the channel leads to the disconnect handler. If
    // both handlers share a runner that keeps its order, the report arrives first.
    channel->NotifyBadMessage(report);
    channel->CutOff(report);
  }
  else if (endpoint)
    endpoint->Close();
}

void SetBadMessageObserverForTesting(BadMessageObserver observer) {
  std::lock_guard<std::mutex> hold(BadMessageLock());
  BadMessageObserverSlot() = std::move(observer);
}

}  // namespace engine::ipc
