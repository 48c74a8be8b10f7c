// The single-instance lock: an flock()ed file and a Unix socket in the
// user-data directory, and the message a later instance sends over it.
#include "engine/content/browser/process_singleton.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/file_util.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/named_threads.h"
#include "engine/base/retry_on_eintr.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {
namespace {

// Lets one process per user-data directory hold a file lock and passes the command lines of later
// ones to it over a Unix socket. Each attempt tries the lock first: the winner binds the socket, a
// loser connects, sends one framed message and waits for a one-byte answer. In the holder,
// StartWatching moves the socket into a listener on the IO thread, which reads messages, has them
// judged on the UI thread and writes the verdict back. The socket's name is removed only by a
// process that holds the lock.
constexpr char kMagic[] = "VSI1";
// Connections read at once; more wait in the socket's backlog.
constexpr size_t kMaxOpenConnections = 16;
constexpr int kListenBacklog = 16;
// While the holder has taken the lock but not bound its socket yet, a second
// instance tries again this many times, this far apart.
constexpr int kConnectAttempts = 50;
// 50 attempts 100 ms apart make about five seconds of waiting before the holder counts as
// unreachable.
constexpr int kConnectRetryMs = 100;

// Least significant byte first on any host: 258 (0x102) becomes 02 01 00 00.
void AppendU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

void AppendBytes(std::string* out, std::string_view bytes) {
  AppendU32(out, static_cast<uint32_t>(bytes.size()));
  out->append(bytes);
}

// Takes fields off the front of a view in the order they were written. It owns no bytes, so the
// buffer must outlive the reader and every piece ReadBytes hands out.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}

  bool ReadU32(uint32_t* value) {
    if (bytes_.size() < 4)
      return false;
    *value = 0;
    // The cast to uint8_t comes first because a plain char may be signed: 0xFF widened directly
    // would set all the higher bits too.
    for (int i = 0; i < 4; ++i)
      *value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[i]))
                << (8 * i);
    bytes_.remove_prefix(4);
    return true;
  }
  bool ReadBytes(std::string_view* out) {
    uint32_t size = 0;
    // The size is held against what is left after the prefix: 5 announced with 3 bytes left fails.
    if (!ReadU32(&size) || size > bytes_.size())
      return false;
    *out = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return true;
  }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// "/proc/self/fd/<fd>/<name>": names an entry of an open directory in far
// fewer bytes than a socket address holds, whatever the directory's path.
std::string EntryPath(int directory_fd, const char* name) {
  // The path resolves only while directory_fd stays open in this process.
  return "/proc/self/fd/" + std::to_string(directory_fd) + "/" + name;
}

bool MakeSocketAddress(const std::string& path, sockaddr_un* address) {
  memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // An exact fit is refused too, which keeps the last byte as the terminating zero left by memset.
  if (path.size() >= sizeof(address->sun_path))
    return false;
  memcpy(address->sun_path, path.data(), path.size());
  return true;
}

bool PeerIsSameUser(int fd) {
  // The kernel fills these in, so the peer cannot choose them. Both ends use this: the holder
  // checks senders, and a sender checks the holder.
  ucred credentials = {};
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return false;
  return credentials.uid == getuid();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send() may take only part of the bytes, and the loop goes on with the rest. MSG_NOSIGNAL
    // turns a closed peer into an error return; SIGPIPE would end the process by default.
    const ssize_t written = RetryOnEintr(
        [&] { return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (written <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

// The payload is the argument count, then each argument, the working directory and the data, each
// with its length in front; DecodeSingletonPayload must read the same order. One argument "a" with
// the other two empty gives 4 + (4 + 1) + 4 + 4 = 17 payload bytes, 25 with magic and size.
std::string EncodeSingletonMessage(const SingletonMessage& message) {
  std::string payload;
  AppendU32(&payload, static_cast<uint32_t>(message.argv.size()));
  for (const std::string& argument : message.argv)
    AppendBytes(&payload, argument);
  AppendBytes(&payload, message.working_directory);
  AppendBytes(&payload, std::string_view(
                            reinterpret_cast<const char*>(message.data.data()),
                            message.data.size()));
  // The explicit 4 leaves out the literal's terminating zero.
  std::string wire(kMagic, 4);
  AppendU32(&wire, static_cast<uint32_t>(payload.size()));
  wire += payload;
  return wire;
}

std::optional<size_t> ParseSingletonHeader(std::string_view header) {
  if (header.size() != kSingletonHeaderSize ||
      header.substr(0, 4) != std::string_view(kMagic, 4)) {
    return std::nullopt;
  }
  PayloadReader reader(header.substr(4));
  uint32_t size = 0;
  // An excessive size is refused here, before the listener waits for or stores any payload.
  if (!reader.ReadU32(&size) || size > kMaxSingletonPayloadSize)
    return std::nullopt;
  return size;
}

// Each refusal sets *error; success leaves it untouched. The result owns copies of its strings and
// data, so the payload buffer may go afterwards.
std::optional<SingletonMessage> DecodeSingletonPayload(std::string_view payload,
                                                       std::string* error) {
  PayloadReader reader(payload);
  SingletonMessage message;
  uint32_t count = 0;
  if (!reader.ReadU32(&count)) {
    *error = "no argument count";
    return std::nullopt;
  }
  // Bounds the loop before it starts: an empty argument takes only four bytes, so a payload could
  // otherwise announce a great many of them.
  if (count > kMaxSingletonArgumentCount) {
    *error = "too many arguments";
    return std::nullopt;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view argument;
    if (!reader.ReadBytes(&argument)) {
      *error = "an argument runs past the end";
      return std::nullopt;
    }
    message.argv.emplace_back(argument);
  }
  std::string_view directory;
  std::string_view data;
  if (!reader.ReadBytes(&directory)) {
    *error = "the working directory runs past the end";
    return std::nullopt;
  }
  if (!reader.ReadBytes(&data)) {
    *error = "the data run past the end";
    return std::nullopt;
  }
  // The fields must use up the payload exactly; leftovers mean the sender wrote another layout.
  if (!reader.empty()) {
    *error = "bytes after the message";
    return std::nullopt;
  }
  message.working_directory = std::string(directory);
  message.data.assign(data.begin(), data.end());
  return message;
}

// Accepts connections on the listening socket and reads one message from
// each, on the IO thread. Hands each message to the UI thread and writes the
// answer that comes back. Created on UI, started, used and destroyed on IO.
class ProcessSingleton::Listener {
 public:
  using Deliverer = RepeatingCallback<void(SingletonMessage message,
                                           WeakPtr<Listener> listener,
                                           int connection_id)>;

  Listener(ScopedFd socket, Deliverer deliverer)
      : socket_(std::move(socket)), deliverer_(std::move(deliverer)) {}
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() = default;

  void Start() {
    // Also called by ResumeAccepting, since a full table drops this watch. Callbacks hold weak
    // pointers, so none keeps the listener alive.
    accept_watch_ = FileDescriptorWatcher::WatchReadable(
        socket_.get(),
        BindRepeating(&Listener::OnAcceptable, weak_factory_.GetWeakPtr()),
        BindOnce(&Listener::OnPumpDestroyed, weak_factory_.GetWeakPtr()));
  }

  // The UI thread's answer for a message (whether it was taken).
  void Answer(int connection_id, bool handled) {
    // The connection may have gone while the UI thread was deciding, as when OnPumpDestroyed
    // cleared the table.
    auto it = connections_.find(connection_id);
    if (it == connections_.end())
      return;
    const char answer =
        handled ? kSingletonHandledAnswer : kSingletonRefusedAnswer;
    // One byte into an empty socket buffer does not block; a peer that left
    // makes the send fail, which changes nothing.
    std::ignore = RetryOnEintr([&] {
      return send(it->second.fd.get(), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
    // Closes the connection and frees its slot, so accepting can go on if the table was full.
    connections_.erase(it);
    ResumeAccepting();
  }

 private:
  struct Connection {
    // Declared before the watch, so it is destroyed after it: watching ends before the descriptor
    // closes.
    ScopedFd fd;
    std::unique_ptr<FileDescriptorWatcher::Controller> watch;
    std::string bytes;
    // Unset until the header has been parsed, which is how OnReadable tells its two stages apart.
    std::optional<size_t> payload_size;
  };

  void OnAcceptable() {
    while (connections_.size() < kMaxOpenConnections) {
      ScopedFd fd(RetryOnEintr([&] {
        // Accepted sockets are non-blocking, so a slow sender cannot stall the IO thread in
        // read().
        return accept4(socket_.get(), nullptr, nullptr,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
      }));
      // Usually nobody is waiting any more; the watch stays in place and reports the next
      // connection.
      if (!fd.is_valid())
        return;
      if (!PeerIsSameUser(fd.get())) {
        LOG(WARNING) << "Single-instance message from another user refused";
        continue;
      }
      // A running number rather than the descriptor, which the system reuses after a close: a late
      // answer cannot reach a newer connection.
      const int id = next_connection_id_++;
      Connection& connection = connections_[id];
      connection.fd = std::move(fd);
      connection.watch = FileDescriptorWatcher::WatchReadable(
          connection.fd.get(),
          BindRepeating(&Listener::OnReadable, weak_factory_.GetWeakPtr(), id));
      if (!connection.watch)
        connections_.erase(id);
    }
    // Full: stop accepting until a connection ends (the rest wait in the
    // backlog).
    accept_watch_.reset();
  }

  void ResumeAccepting() {
    // A watch that still stands needs no restart, and once the pump is gone none may be made.
    if (!accept_watch_ && !pump_destroyed_)
      Start();
  }

  // Erases the connection, so a caller must return at once and not touch references into it.
  void Drop(int id, const char* reason) {
    LOG(WARNING) << "Single-instance message dropped: " << reason;
    connections_.erase(id);
    ResumeAccepting();
  }

  // Does one read per notification and gathers bytes until the current stage is complete. For a
  // payload of 17 bytes the target is first the 8 header bytes, then 8 + 17 = 25.
  void OnReadable(int id) {
    auto it = connections_.find(id);
    if (it == connections_.end())
      return;
    Connection& connection = it->second;
    const size_t wanted = connection.payload_size
                              ? kSingletonHeaderSize + *connection.payload_size
                              : kSingletonHeaderSize;
    char buffer[64 * 1024];
    // Never reads beyond the current target, so `bytes` holds exactly the header when
    // ParseSingletonHeader, which insists on the exact size, sees it.
    const size_t room =
        std::min(sizeof(buffer), wanted - connection.bytes.size());
    const ssize_t got =
        RetryOnEintr([&] { return read(connection.fd.get(), buffer, room); });
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    if (got <= 0)
      return Drop(id, "the sender closed before the end of its message");
    connection.bytes.append(buffer, static_cast<size_t>(got));
    if (connection.bytes.size() < wanted)
      return;
    if (!connection.payload_size) {
      connection.payload_size = ParseSingletonHeader(connection.bytes);
      if (!connection.payload_size)
        return Drop(id, "not a message header");
      // A payload arrives with later notifications. A size of 0 goes straight to the decoder,
      // which refuses it for lacking an argument count; waiting would lead to a zero-byte read
      // that looks like a closed sender.
      if (*connection.payload_size > 0)
        return;
    }
    std::string error;
    std::optional<SingletonMessage> message = DecodeSingletonPayload(
        std::string_view(connection.bytes).substr(kSingletonHeaderSize),
        &error);
    if (!message)
      return Drop(id, error.c_str());
    // Nothing more is read from this sender; it waits for the answer.
    connection.watch.reset();
    // The decoded message owns its contents, so the raw bytes are no longer needed. The connection
    // itself stays in the table, and counts towards the limit, until Answer.
    connection.bytes.clear();
    deliverer_.Run(std::move(*message), weak_factory_.GetWeakPtr(), id);
  }

  void OnPumpDestroyed() {
    // Set so that a later Answer or Drop does not start a new watch.
    pump_destroyed_ = true;
    accept_watch_.reset();
    connections_.clear();
  }

  ScopedFd socket_;
  Deliverer deliverer_;
  std::unique_ptr<FileDescriptorWatcher::Controller> accept_watch_;
  std::map<int, Connection> connections_;
  int next_connection_id_ = 1;
  bool pump_destroyed_ = false;
  // Last member, so destroyed first: weak pointers are dead before the other members go.
  WeakPtrFactory<Listener> weak_factory_{this};
};

ProcessSingleton::ProcessSingleton(NativePath user_data_directory,
                                   std::vector<std::string> argv,
                                   std::vector<uint8_t> data,
                                   NotificationCallback callback)
    : user_data_directory_(std::move(user_data_directory)),
      argv_(std::move(argv)),
      data_(std::move(data)),
      callback_(std::move(callback)) {}

ProcessSingleton::~ProcessSingleton() {
  // Messages already posted to this thread then find no object and are neither delivered nor
  // answered.
  weak_factory_.InvalidateWeakPtrs();
  if (listener_) {
    // The listener goes on IO, after any task already posted to it. When the
    // IO thread has stopped, its watches ended with it and the listener is
    // destroyed here.
    scoped_refptr<SingleThreadTaskRunner> io =
        GetTaskRunnerForRole(ThreadRole::kIO);
    if (io)
      io->DeleteSoon(FROM_HERE, std::move(listener_));
    listener_.reset();
  }
  // Only the lock's owner removes the socket name, and does so before letting go of the lock;
  // afterwards the name could already be a new holder's.
  if (lock_fd_.is_valid()) {
    const int directory = open(user_data_directory_.value().c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      unlinkat(directory, kSingletonSocketName, 0);
      close(directory);
    }
  }
  socket_fd_.reset();
  // Closing the lock file's descriptor releases the lock; the file stays,
  // so that the next owner locks the same inode.
  lock_fd_.reset();
}

// Tries the lock again in each round, so a lock released in the meantime is picked up. kLockError
// is final when TakeLock returns it, but from SendToHolder it means the holder was not reached and
// leads to another round.
ProcessSingleton::NotifyResult ProcessSingleton::NotifyOtherProcessOrCreate() {
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    NotifyResult taken = TakeLock();
    if (taken != NotifyResult::kProfileInUse)
      return taken;
    NotifyResult sent = SendToHolder();
    if (sent != NotifyResult::kLockError)
      return sent;
    // The holder has not bound its socket yet (or has just let go of the
    // lock): look again shortly.
    poll(nullptr, 0, kConnectRetryMs);
  }
  LOG(ERROR) << "The single-instance lock in " << user_data_directory_.value()
             << " is held, but its holder cannot be reached";
  return NotifyResult::kProfileInUse;
}

// Descriptors stay in locals until all steps have worked, so an early return closes them and with
// that gives up the lock.
ProcessSingleton::NotifyResult ProcessSingleton::TakeLock() {
  ScopedFd directory(open(user_data_directory_.value().c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_valid()) {
    LOG(ERROR) << "Cannot open " << user_data_directory_.value() << ": "
               << strerror(errno);
    return NotifyResult::kLockError;
  }
  ScopedFd lock(RetryOnEintr([&] {
    return openat(directory.get(), kSingletonLockName,
                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  }));
  if (!lock.is_valid()) {
    LOG(ERROR) << "Cannot open the single-instance lock in "
               << user_data_directory_.value() << ": " << strerror(errno);
    return NotifyResult::kLockError;
  }
  if (RetryOnEintr([&] { return flock(lock.get(), LOCK_EX | LOCK_NB); }) != 0) {
    // Someone else holds the lock, the normal case for a second instance; the caller then turns to
    // the holder.
    if (errno == EWOULDBLOCK)
      return NotifyResult::kProfileInUse;
    LOG(ERROR) << "Cannot lock the single-instance lock"
               << ": " << strerror(errno);
    return NotifyResult::kLockError;
  }
  // The lock is ours: a socket left behind belongs to a holder that died.
  unlinkat(directory.get(), kSingletonSocketName, 0);
  ScopedFd socket_fd(
      ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_un address;
  const std::string path = EntryPath(directory.get(), kSingletonSocketName);
  if (!socket_fd.is_valid() || !MakeSocketAddress(path, &address)) {
    LOG(ERROR) << "Cannot make the single-instance socket"
               << ": " << strerror(errno);
    return NotifyResult::kLockError;
  }
  // Only this user may connect; peers are checked as well.
  const mode_t old_mask = umask(0077);
  const int bound = bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address),
                         sizeof(address));
  // The mask belongs to the whole process, so it is put back right after bind and before any error
  // return.
  umask(old_mask);
  if (bound != 0 || listen(socket_fd.get(), kListenBacklog) != 0) {
    LOG(ERROR) << "Cannot listen on the single-instance socket"
               << ": " << strerror(errno);
    unlinkat(directory.get(), kSingletonSocketName, 0);
    return NotifyResult::kLockError;
  }
  // From here a valid lock_fd_ tells the destructor that the socket name is this process's to
  // remove.
  lock_fd_ = std::move(lock);
  socket_fd_ = std::move(socket_fd);
  return NotifyResult::kProcessNone;
}

// Gives kLockError only while there is no connection, and the caller retries on that. Once
// connected, every failure is kProfileInUse, which ends the attempts, so a message is not sent a
// second time.
ProcessSingleton::NotifyResult ProcessSingleton::SendToHolder() {
  ScopedFd directory(open(user_data_directory_.value().c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Blocking, unlike the holder's sockets: WriteAll waits for buffer space instead of failing with
  // EAGAIN.
  ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address;
  if (!directory.is_valid() || !fd.is_valid() ||
      !MakeSocketAddress(EntryPath(directory.get(), kSingletonSocketName),
                         &address)) {
    return NotifyResult::kLockError;
  }
  if (RetryOnEintr([&] {
        return connect(fd.get(), reinterpret_cast<sockaddr*>(&address),
                       sizeof(address));
      }) != 0) {
    return NotifyResult::kLockError;
  }
  if (!PeerIsSameUser(fd.get())) {
    LOG(ERROR) << "The single-instance socket belongs to another user";
    return NotifyResult::kProfileInUse;
  }
  SingletonMessage message;
  message.argv = argv_;
  NativePath working_directory;
  if (GetCurrentDirectory(&working_directory))
    message.working_directory = working_directory.value();
  message.data = data_;
  if (!WriteAll(fd.get(), EncodeSingletonMessage(message))) {
    LOG(ERROR) << "Cannot send to the single-instance holder"
               << ": " << strerror(errno);
    return NotifyResult::kProfileInUse;
  }
  pollfd ready = {.fd = fd.get(), .events = POLLIN, .revents = 0};
  // A timeout gives 0 and an error -1, so anything but 1 means no answer came.
  if (RetryOnEintr([&] { return poll(&ready, 1, kAnswerTimeoutMs); }) != 1) {
    LOG(ERROR) << "The single-instance holder did not answer";
    return NotifyResult::kProfileInUse;
  }
  char answer = 0;
  // A holder that closed without answering also wakes poll, but read() then returns 0 and the
  // message counts as not taken.
  if (RetryOnEintr([&] { return read(fd.get(), &answer, 1); }) != 1 ||
      answer != kSingletonHandledAnswer) {
    return NotifyResult::kProfileInUse;
  }
  return NotifyResult::kProcessNotified;
}

// Must run on the thread that is to receive messages, as its task runner is captured here. Needs
// the lock taken first; a second call does nothing.
void ProcessSingleton::StartWatching() {
  if (watching_ || !socket_fd_.is_valid())
    return;
  scoped_refptr<SingleThreadTaskRunner> io =
      GetTaskRunnerForRole(ThreadRole::kIO);
  scoped_refptr<SingleThreadTaskRunner> ui =
      SingleThreadTaskRunner::GetCurrentDefault();
  // Nothing has changed yet, so a later call can still succeed.
  if (!io)
    return;
  watching_ = true;
  WeakPtr<ProcessSingleton> self = weak_factory_.GetWeakPtr();
  // On IO: hands a message to UI; the answer comes back to IO.
  Listener::Deliverer deliverer = BindRepeating(
      [](scoped_refptr<SingleThreadTaskRunner> ui,
         scoped_refptr<SingleThreadTaskRunner> io,
         WeakPtr<ProcessSingleton> self, SingletonMessage message,
         WeakPtr<Listener> listener, int connection_id) {
        ui->PostTask(
            FROM_HERE,
            BindOnce(
                [](scoped_refptr<SingleThreadTaskRunner> io,
                   WeakPtr<ProcessSingleton> self,
                   const SingletonMessage& message, WeakPtr<Listener> listener,
                   int connection_id) {
                  // Runs on the UI thread, where `self` may be tested; `listener` is only passed
                  // along, to be used back on IO.
                  if (!self)
                    return;
                  const bool handled = self->Deliver(message);
                  io->PostTask(FROM_HERE, BindOnce(&Listener::Answer, listener,
                                                   connection_id, handled));
                },
                io, self, std::move(message), listener, connection_id));
      },
      ui, io, self);
  listener_ =
      std::make_unique<Listener>(std::move(socket_fd_), std::move(deliverer));
  // Unretained is enough because the destructor gives the listener to the same runner, behind this
  // task.
  io->PostTask(FROM_HERE,
               BindOnce(&Listener::Start, Unretained(listener_.get())));
}

bool ProcessSingleton::Deliver(const SingletonMessage& message) {
  // Without a callback the message counts as refused, and the sender ends with kProfileInUse.
  if (!callback_)
    return false;
  return callback_.Run(message.argv, NativePath(message.working_directory),
                       message.data);
}

}  // namespace engine
