// Process-wide logging state and the writing of messages.
#include "engine/base/logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <streambuf>

#include "engine/base/retry_on_eintr.h"

namespace engine {
namespace {

struct LoggingState {
  std::mutex lock;
  LogDestination destination = LogDestination::kStandardError;
  int fd = -1;  // owned when destination is kFile or kInheritedFile
  bool lock_file = false;
  // Shared so a message can run the handler outside the lock while another
  // thread replaces it; the old handler lives until its last running call
  // returns.
  std::shared_ptr<const LogMessageHandler> handler;
  bool log_process_id = true;
  bool log_thread_id = false;
  bool log_timestamp = true;
  bool log_tick_count = false;
};

LoggingState& State() {
  static LoggingState* state =
      new LoggingState();  // never destroyed: logging works at exit
  return *state;
}

std::atomic<int> g_min_level{LOG_INFO};

// Set while this thread runs the handler, so that a message the handler logs
// itself goes straight to the destination instead of recursing.
thread_local bool t_in_handler = false;

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written =
        RetryOnEintr([&] { return ::write(fd, text.data(), text.size()); });
    if (written < 0)
      return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

std::string_view BaseName(const char* file) {
  std::string_view path(file);
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Writes a finished line to the destination. Called with the state lock held.
void WriteLineLocked(LoggingState& state, std::string_view line) {
  switch (state.destination) {
    case LogDestination::kNone:
      break;
    case LogDestination::kFile:
    case LogDestination::kInheritedFile:
      if (state.fd < 0)
        break;
      if (state.lock_file)
        ::flock(state.fd, LOCK_EX);
      WriteAll(state.fd, line);
      if (state.lock_file)
        ::flock(state.fd, LOCK_UN);
      break;
    case LogDestination::kStandardError:
      WriteAll(STDERR_FILENO, line);
      break;
  }
}

bool IsWritableDescriptor(int fd) {
  if (fd < 0)
    return false;
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// "[pid:tid:MMDD/HHMMSS.uuuuuu:ticks:SEVERITY:file.cc(42)] ", items as
// configured.
std::string FormatPrefix(const LoggingState& state,
                         LogSeverity severity,
                         const char* file,
                         int line) {
  std::string prefix = "[";
  char buffer[64];
  if (state.log_process_id) {
    prefix.append(std::to_string(::getpid())).push_back(':');
  }
  if (state.log_thread_id) {
    prefix.append(std::to_string(static_cast<long>(::syscall(SYS_gettid))))
        .push_back(':');
  }
  if (state.log_timestamp) {
    timeval now;
    ::gettimeofday(&now, nullptr);
    tm local;
    ::localtime_r(&now.tv_sec, &local);
    std::snprintf(buffer, sizeof(buffer),
                  "%02d%02d/%02d%02d%02d.%06ld:", local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(now.tv_usec));
    prefix.append(buffer);
  }
  if (state.log_tick_count) {
    timespec ticks;
    ::clock_gettime(CLOCK_MONOTONIC, &ticks);
    long long milliseconds =
        static_cast<long long>(ticks.tv_sec) * 1000 + ticks.tv_nsec / 1000000;
    prefix.append(std::to_string(milliseconds)).push_back(':');
  }
  prefix.append(LogSeverityName(severity)).push_back(':');
  prefix.append(BaseName(file)).push_back('(');
  prefix.append(std::to_string(line)).append(")] ");
  return prefix;
}

// A stream buffer that accepts and drops everything.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override {
    return count;
  }
};

}  // namespace

bool InitLogging(const LoggingSettings& settings) {
  // Open the new file before touching the state, so that a failure leaves the
  // old destination in force.
  int new_fd = -1;
  switch (settings.destination) {
    case LogDestination::kFile: {
      if (settings.log_file_path.empty()) {
        errno = ENOENT;
        return false;
      }
      int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                  (settings.old_file == OldLogFile::kDelete ? O_TRUNC : 0);
      new_fd = RetryOnEintr(
          [&] { return ::open(settings.log_file_path.c_str(), flags, 0644); });
      if (new_fd < 0)
        return false;
      break;
    }
    case LogDestination::kInheritedFile:
      if (!IsWritableDescriptor(settings.log_file_descriptor)) {
        errno = EBADF;
        return false;
      }
      new_fd = settings.log_file_descriptor;
      break;
    case LogDestination::kNone:
    case LogDestination::kStandardError:
      break;
  }

  LoggingState& state = State();
  int old_fd;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    old_fd = state.fd;
    state.fd = new_fd;
    state.destination = settings.destination;
    state.lock_file = settings.lock_log_file && new_fd >= 0;
  }
  if (old_fd >= 0 && old_fd != new_fd)
    ::close(old_fd);
  return true;
}

void SetLogItems(bool process_id,
                 bool thread_id,
                 bool timestamp,
                 bool tick_count) {
  LoggingState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.log_process_id = process_id;
  state.log_thread_id = thread_id;
  state.log_timestamp = timestamp;
  state.log_tick_count = tick_count;
}

void SetMinLogLevel(LogSeverity level) {
  g_min_level.store(level < LOG_FATAL ? level : LOG_FATAL,
                    std::memory_order_relaxed);
}

LogSeverity GetMinLogLevel() {
  return g_min_level.load(std::memory_order_relaxed);
}

bool ShouldCreateLogMessage(LogSeverity severity) {
  return severity >= GetMinLogLevel();
}

int GetVlogVerbosity() {
  int level = GetMinLogLevel();
  return level < 0 ? -level : 0;
}

void SetLogMessageHandler(LogMessageHandler handler) {
  std::shared_ptr<const LogMessageHandler> shared;
  if (handler)
    shared = std::make_shared<const LogMessageHandler>(std::move(handler));
  LoggingState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.handler.swap(shared);
  // The previous handler is released after the lock, in |shared|'s destructor.
}

const char* LogSeverityName(LogSeverity severity) {
  static constexpr const char* kVerboseNames[] = {
      "VERBOSE1", "VERBOSE2", "VERBOSE3", "VERBOSE4", "VERBOSE5",
      "VERBOSE6", "VERBOSE7", "VERBOSE8", "VERBOSE9"};
  switch (severity) {
    case LOG_INFO:
      return "INFO";
    case LOG_WARNING:
      return "WARNING";
    case LOG_ERROR:
      return "ERROR";
    case LOG_FATAL:
      return "FATAL";
  }
  if (severity < 0)
    return severity >= -9 ? kVerboseNames[-severity - 1] : "VERBOSE";
  return "UNKNOWN";
}

void LogFatalAndExit(std::string_view message) {
  std::string line(message);
  if (line.empty() || line.back() != '\n')
    line.push_back('\n');
  LoggingState& state = State();
  // A fatal error may come from a thread that is stuck inside a write; do not
  // wait for the lock forever, standard error gets the message either way.
  std::unique_lock<std::mutex> guard(state.lock, std::try_to_lock);
  for (int attempt = 0; !guard.owns_lock() && attempt < 100; ++attempt) {
    ::usleep(1000);
    guard.try_lock();
  }
  WriteAll(STDERR_FILENO, line);
  if (guard.owns_lock() &&
      state.destination != LogDestination::kStandardError) {
    WriteLineLocked(state, line);
  }
  std::abort();
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::~LogMessage() {
  Flush();
}

void LogMessage::Flush() {
  if (flushed_)
    return;
  flushed_ = true;
  std::string text = stream_.str();
  LoggingState& state = State();

  std::shared_ptr<const LogMessageHandler> handler;
  std::string line;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!t_in_handler)
      handler = state.handler;
    line = FormatPrefix(state, severity_, file_, line_);
  }
  if (handler) {
    t_in_handler = true;
    bool swallowed = (*handler)(severity_, file_, line_, text);
    t_in_handler = false;
    if (swallowed && severity_ < LOG_FATAL)
      return;
  }

  line.append(text);
  line.push_back('\n');
  if (severity_ >= LOG_FATAL)
    LogFatalAndExit(line);
  std::lock_guard<std::mutex> guard(state.lock);
  WriteLineLocked(state, line);
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, LOG_FATAL) {}

LogMessageFatal::~LogMessageFatal() {
  Flush();  // ends the process
  std::abort();
}

std::ostream& NullStream() {
  // One per thread: even a stream that drops everything updates its state
  // flags.
  thread_local NullBuffer buffer;
  thread_local std::ostream stream(&buffer);
  return stream;
}

}  // namespace engine
