// ProcessSingleton: one running instance per user-data directory. The first
// process takes a lock in the directory and listens on a socket beside it;
// every later process hands it its command line, working directory and some
// data bytes through that socket and is told that another instance runs.
#ifndef ENGINE_CONTENT_BROWSER_PROCESS_SINGLETON_H_
#define ENGINE_CONTENT_BROWSER_PROCESS_SINGLETON_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/weak_ptr.h"
#include "engine/process/scoped_fd.h"

namespace engine {

// Names of the two entries in the user-data directory: a file held with an
// exclusive flock() by the process that owns the directory (the kernel drops
// the lock when that process dies, so a crash leaves no stale lock), and the
// Unix socket that process listens on (mode 0600; only peers of the same
// user are read).
inline constexpr char kSingletonLockName[] = "SingletonLock";
inline constexpr char kSingletonSocketName[] = "SingletonSocket";

// What one instance tells the instance that holds the lock.
struct SingletonMessage {
  std::vector<std::string> argv;
  std::string working_directory;
  std::vector<uint8_t> data;
};

// The wire form: "VSI1", a little-endian u32 payload size, then the payload:
// u32 argument count, each argument as u32 size and bytes, the working
// directory and the data each as u32 size and bytes. The answer is one byte,
// kSingletonHandledAnswer or kSingletonRefusedAnswer.
inline constexpr size_t kSingletonHeaderSize = 8;
// Bounds what a peer can make the owner buffer.
inline constexpr size_t kMaxSingletonPayloadSize = 32 * 1024 * 1024;
inline constexpr size_t kMaxSingletonArgumentCount = 64 * 1024;
inline constexpr char kSingletonHandledAnswer = 'A';
inline constexpr char kSingletonRefusedAnswer = 'N';

std::string EncodeSingletonMessage(const SingletonMessage& message);
// The payload size a header announces; nullopt when the bytes are not a
// header (wrong magic) or announce more than kMaxSingletonPayloadSize.
std::optional<size_t> ParseSingletonHeader(std::string_view header);
// The message in |payload| (the bytes after the header); nullopt, with the
// reason in |error|, when the bytes are not exactly one message.
std::optional<SingletonMessage> DecodeSingletonPayload(std::string_view payload,
                                                       std::string* error);

// Lives on the UI thread of the main process; the listening side runs on the
// IO thread (ThreadRole::kIO) from StartWatching() until destruction.
class ProcessSingleton {
 public:
  enum class NotifyResult {
    // This process holds the lock now.
    kProcessNone,
    // Another process holds it and took this process's message.
    kProcessNotified,
    // Another process holds it and refused the message (it is shutting down)
    // or did not answer.
    kProfileInUse,
    // The lock could not be taken or the socket set up (the reason is
    // logged).
    kLockError,
  };

  // Runs on the UI thread for each message from another instance; its answer
  // (whether the message was taken) goes back to that instance.
  using NotificationCallback =
      RepeatingCallback<bool(const std::vector<std::string>& argv,
                             const NativePath& working_directory,
                             const std::vector<uint8_t>& data)>;

  // |argv| and |data| are what this process sends when another one holds
  // the lock; the working directory is read when it sends.
  ProcessSingleton(NativePath user_data_directory,
                   std::vector<std::string> argv,
                   std::vector<uint8_t> data,
                   NotificationCallback callback);
  ProcessSingleton(const ProcessSingleton&) = delete;
  ProcessSingleton& operator=(const ProcessSingleton&) = delete;
  // Releases the lock when held: stops listening, removes the socket and
  // lets go of the lock file.
  ~ProcessSingleton();

  // Takes the lock, or sends this process's message to its holder. Blocks
  // (file system, and up to kAnswerTimeoutMs for the holder's answer).
  NotifyResult NotifyOtherProcessOrCreate();

  // Starts reading other instances' messages (a no-op unless the lock is
  // held; once only). The IO thread must be running.
  void StartWatching();
  // Nothing to tidy up on Linux beyond what destruction does.
  void Cleanup() {}

  bool holds_lock() const { return lock_fd_.is_valid(); }

  // How long a second instance waits for the holder's answer. The holder
  // reads messages only once it watches, which can be after a slow start.
  static constexpr int kAnswerTimeoutMs = 30000;

 private:
  class Listener;

  NotifyResult TakeLock();
  NotifyResult SendToHolder();
  // On UI: runs the callback for one message; false when it is gone.
  bool Deliver(const SingletonMessage& message);

  const NativePath user_data_directory_;
  const std::vector<std::string> argv_;
  const std::vector<uint8_t> data_;
  NotificationCallback callback_;
  ScopedFd lock_fd_;
  // The bound, listening socket until StartWatching() hands it to the
  // listener.
  ScopedFd socket_fd_;
  // Created on UI, then used and destroyed on IO.
  std::unique_ptr<Listener> listener_;
  bool watching_ = false;
  WeakPtrFactory<ProcessSingleton> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_PROCESS_SINGLETON_H_
