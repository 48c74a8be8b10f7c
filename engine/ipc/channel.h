// Channel: the connection between this process and one other process over a
// Unix stream socket. It carries framed messages with descriptors (SCM_RIGHTS)
// for every pipe end that crossed between the two processes, each known on the
// channel by a 32-bit id, plus its own control messages (hello, end closed,
// bind interface by name).
//
// One IO thread per process reads and writes every channel; a sender on another
// thread writes straight to the socket when nothing is queued, so a message
// does not wait for the IO thread, and a thread blocked in a sync call reads
// the socket too while it waits, so its reply does not wait for it either. A
// thread with an IO pump that every end of the channel is bound on (the main
// thread of each process, as a rule) takes reading over from the IO thread, so
// a message for it wakes that thread alone.
// Incoming messages keep the channel's order: they leave its queue strictly in
// arrival order, each to the thread its end is bound on; a message for an end
// that nobody has bound yet holds back the ones behind it until that end is
// bound or closed (responses to synchronous calls excepted, so a blocked caller
// always gets its answer).
//
// A peer that breaks the framing or the control protocol, or sends a message
// that fails validation (reported through ReportBadMessage), is cut off: the
// socket is closed and every end on the channel sees a disconnect, as it does
// when the peer process dies.
//
// Threading: thread-safe. Create it anywhere, then Start(); it lives until
// ShutDown() or the end of the connection and the last reference.
#ifndef ENGINE_IPC_CHANNEL_H_
#define ENGINE_IPC_CHANNEL_H_

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/platform_thread.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/ipc/disconnect_reason.h"
#include "engine/ipc/frame_reader.h"
#include "engine/ipc/frame_writer.h"
#include "engine/ipc/message.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/ipc/sync_dispatcher.h"

namespace engine::ipc {

class Channel : public RefCountedThreadSafe<Channel>, public SyncReadSource {
 public:
  // Which end of the socket pair this is; the two sides number new ends apart.
  enum class Side { kParent, kChild };

  using InterfaceBinder = RepeatingCallback<void(ScopedEndpoint)>;

  // Disconnect reason code of an end refused because no binder has the
  // interface's name.
  static constexpr uint32_t kNoBinderReason = 0xFFFF0001u;

  // `io_task_runner` is the process's IO thread (an IO message pump).
  static scoped_refptr<Channel> Create(
      ScopedFd socket,
      Side side,
      scoped_refptr<SingleThreadTaskRunner> io_task_runner);

  // Answers the peer's requests for `name`: `binder` runs on `runner` (default:
  // the current thread) with the requested end. Add binders before Start(); a
  // request for a name with no binder closes the end with kNoBinderReason.
  void AddInterfaceBinder(
      const std::string& name,
      InterfaceBinder binder,
      scoped_refptr<SingleThreadTaskRunner> runner = nullptr);
  // Runs once on `runner` (default: the current thread) when the channel ends:
  // the peer died or closed, the channel was cut off or shut down (at once when
  // that has already happened).
  void SetDisconnectHandler(
      OnceClosure handler,
      scoped_refptr<SingleThreadTaskRunner> runner = nullptr);
  // Runs once on `runner` (default: the current thread) when the peer's hello
  // arrives (at once when it already has).
  void SetConnectedHandler(
      OnceClosure handler,
      scoped_refptr<SingleThreadTaskRunner> runner = nullptr);

  // Runs once on `runner` (default: the current thread) with the report of
  // the first message from the peer that failed validation (before the
  // channel is cut off), so the owner can deal with the peer that sent it.
  void SetBadMessageHandler(
      OnceCallback<void(const std::string& report)> handler,
      scoped_refptr<SingleThreadTaskRunner> runner = nullptr);
  // From ReportBadMessage: hands `report` to the bad-message handler.
  void NotifyBadMessage(const std::string& report);

  // Sends the hello and starts reading.
  void Start();
  // Asks the peer to bind `end` to its binder for `name`.
  void BindInterface(const std::string& name, ScopedEndpoint end);
  // Ends the connection (the peer sees a disconnect).
  void ShutDown();
  // Ends the connection because the peer misbehaved; `reason` is logged.
  void CutOff(const std::string& reason);
  // The peer process has ended: the IO thread reads what it left in the
  // socket, hands it to the ends, then ends the connection, so every end gets
  // the peer's last messages and then its disconnect, and the disconnect
  // handler runs after both.
  void EndAfterPeerExited();

  bool is_broken() const { return broken_.load(std::memory_order_acquire); }
  const scoped_refptr<SingleThreadTaskRunner>& io_task_runner() const {
    return io_task_runner_;
  }
  // The peer's process id from its hello (0 before it arrived).
  pid_t peer_pid() const { return peer_pid_.load(std::memory_order_acquire); }

  // ---- For EndpointCore ----
  bool SendMessage(uint32_t id, Message message);
  void OnEndpointClosed(uint32_t id,
                        std::optional<DisconnectReason> reason,
                        bool tell_peer);
  void PumpIncoming();
  // A client bound an end of this channel on `runner`, the current thread.
  void OnEndpointBound(scoped_refptr<SingleThreadTaskRunner> runner);
  // An end already bound on `runner` moved onto this channel (any thread;
  // write_lock_ held).
  void OnBoundEndpointMovedLocked(scoped_refptr<SingleThreadTaskRunner> runner);
  // An end of this channel was unbound or closed (any thread; no endpoint lock
  // held). Once no end is bound on the receiving thread any more, reading
  // returns to the IO thread: that thread may stop running its loop for good.
  void OnEndpointReleased();

  // ---- SyncReadSource: a caller blocked in a sync call on one of this
  // channel's ends reads the socket itself, so its reply needs no IO-thread
  // hop. ----
  int WaitFd() override;
  bool ReadForWaiter() override;

 private:
  friend class RefCountedThreadSafe<Channel>;
  struct Incoming;

  Channel(ScopedFd socket,
          Side side,
          scoped_refptr<SingleThreadTaskRunner> io_task_runner);
  ~Channel() override;

  uint32_t AllocateId();
  bool IsPeerId(uint32_t id) const;
  // With write_lock_ held: turns the message into a frame (moving ends it
  // carries onto this channel, and their unread messages after it) and queues
  // it.
  void EnqueueLocked(uint32_t id, Message message);
  void EnqueueControlLocked(uint32_t name, Message message);
  void FlushLocked();
  // Closes the ends EnqueueLocked could not move and starts the proxies of
  // those it sent on (outside the write lock).
  void CloseDeferredEnds();
  void Register(uint32_t id, scoped_refptr<EndpointCore> core);

  // IO thread.
  void StartOnIoThread();
  void OnReadable();
  void OnWritable();
  // On the receiving thread: hands reading over to it when every end is bound
  // there, it runs an IO pump and the IO thread has taken the socket up (else
  // does nothing; it is asked again once the IO thread has).
  void MaybeStartLocalReading();
  // The receiving thread reads the socket itself (see receiving_runner_).
  void StartLocalReading();
  // Returns whether anything came (bytes, an end or a failure): the pump
  // polls it directly while it expects an answer.
  bool OnLocalReadable();
  void StopLocalReading();
  // Back to reading on the IO thread only (any thread).
  void RevertToIoReading();
  // The IO thread watches the socket again, unless it still does or the
  // channel ended (any thread).
  void ResumeIoReading();
  // The receiving thread's executor is being torn down (that thread): its
  // watch is over, so the IO thread reads again.
  void OnReceivingPumpDestroyed();
  // Reading, on the IO thread or a waiting sync caller (read_lock_ held).
  // Returns why the channel must end, if it must. A reader whose watch will
  // report the socket again while bytes are left may stop at a short read
  // (FrameReader::kUntilShortRead).
  // `read_any`: as FrameReader::ReadFrom.
  std::optional<std::string> ReadLocked(
      FrameReader::ReadExtent extent = FrameReader::kUntilWouldBlock,
      bool* read_any = nullptr);
  bool HandleFrame(Frame frame);
  bool HandleControl(Message& message);
  // Records why the stream is broken; returns false.
  bool Reject(const std::string& reason);
  void Fail(const std::string& reason);
  void RunDisconnectHandler();

  const Side side_;
  const scoped_refptr<SingleThreadTaskRunner> io_task_runner_;
  std::atomic<bool> broken_{false};
  std::atomic<bool> started_{false};
  std::atomic<pid_t> peer_pid_{0};
  std::atomic<uint32_t> next_id_{1};

  // Guards the socket for writing and the outgoing queue.
  std::mutex write_lock_;
  ScopedFd socket_;
  FrameWriter writer_;
  bool write_watch_requested_ = false;
  std::vector<scoped_refptr<EndpointCore>> ends_to_close_;
  // Ends with a peer elsewhere, sent on as new pipes: each with the near end
  // of its pipe, for a proxy started once the write lock is released.
  std::vector<
      std::pair<scoped_refptr<EndpointCore>, scoped_refptr<EndpointCore>>>
      ends_to_splice_;

  // Guards the ends, the incoming queue and the binders.
  std::mutex incoming_lock_;
  // Guarded by incoming_lock_.
  OnceCallback<void(const std::string&)> bad_message_handler_;
  scoped_refptr<SingleThreadTaskRunner> bad_message_runner_;
  std::map<uint32_t, scoped_refptr<EndpointCore>> endpoints_;
  std::deque<Incoming> incoming_;
  struct Binder {
    InterfaceBinder callback;
    scoped_refptr<SingleThreadTaskRunner> runner;
  };
  std::map<std::string, Binder> binders_;
  OnceClosure disconnect_handler_;
  scoped_refptr<SingleThreadTaskRunner> disconnect_runner_;
  // The one thread every end bound on this channel is bound on, as long as
  // there is one (and it runs an IO pump): that thread then watches and reads
  // the socket itself instead of the IO thread, so a message for it costs one
  // wake, not an IO-thread wake plus a task. Set once; `receiving_mixed_`
  // (sticky) once ends are bound on a second thread, no end is bound on that
  // thread any more, or its executor goes: reading then stays with the IO
  // thread.
  scoped_refptr<SingleThreadTaskRunner> receiving_runner_;
  bool receiving_mixed_ = false;
  bool local_reading_ = false;  // the receiving thread watches the socket
  bool connected_ = false;      // the hello arrived
  bool disconnected_ = false;   // the channel ended
  OnceClosure connected_handler_;
  scoped_refptr<SingleThreadTaskRunner> connected_runner_;

  // Guards reading: the IO thread and waiting sync callers take turns. Taken
  // before write_lock_.
  std::mutex read_lock_;
  // The socket, while reading (written on the IO thread under read_lock_,
  // closed only after it is reset).
  int read_fd_ = -1;
  bool read_ended_ = false;
  FrameReader reader_;
  bool hello_received_ = false;
  std::string read_failure_;

  // Receiving thread only: its watch, on a duplicate of the socket (so the
  // watch never names a descriptor number that was closed and reused).
  std::unique_ptr<FileDescriptorWatcher::Controller> local_read_watch_;
  ScopedFd local_read_fd_;
  // The receiving thread while it watches the socket (0 otherwise); read by
  // senders on any thread, only to tell whether they are that thread.
  std::atomic<PlatformThreadId> local_reader_{0};

  // IO thread only.
  std::unique_ptr<FileDescriptorWatcher::Controller> read_watch_;
  std::unique_ptr<FileDescriptorWatcher::Controller> write_watch_;
};

// Reports that a message from the peer failed validation: logs the reason (with
// the interface name) and cuts the channel off. The observer (tests) sees every
// report.
void ReportBadMessage(EndpointCore* endpoint,
                      const std::string& interface_name,
                      const std::string& reason);
using BadMessageObserver = RepeatingCallback<void(const std::string& report)>;
void SetBadMessageObserverForTesting(BadMessageObserver observer);

}  // namespace engine::ipc

#endif  // ENGINE_IPC_CHANNEL_H_
