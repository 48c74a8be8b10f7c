// Process-wide logging state and the writing of messages.
#include "engine/base/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <mutex>

#include <sys/time.h>

namespace engine {
namespace {

struct LoggingState {
  std::mutex lock;
  LogDestination destination = LogDestination::kStandardError;
  int fd = -1;  // owned when destination is kFile
  LogMessageHandler handler;
};

LoggingState& State() {
  static LoggingState* state = new LoggingState();  // never destroyed: logging works at exit
  return *state;
}

std::atomic<int> g_min_level{LOG_INFO};

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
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
      if (state.fd >= 0) WriteAll(state.fd, line);
      break;
    case LogDestination::kStandardError:
      WriteAll(STDERR_FILENO, line);
      break;
  }
}

}  // namespace

bool InitLogging(const LoggingSettings& settings) {
  LoggingState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.destination == LogDestination::kFile && state.fd >= 0) ::close(state.fd);
  state.fd = -1;
  state.destination = settings.destination;
  switch (settings.destination) {
    case LogDestination::kFile: {
      int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
                  (settings.old_file == OldLogFile::kDelete ? O_TRUNC : O_APPEND);
      state.fd = ::open(settings.log_file_path.c_str(), flags, 0644);
      if (state.fd < 0) {
        state.destination = LogDestination::kStandardError;
        return false;
      }
      return true;
    }
    case LogDestination::kInheritedFile:
      if (settings.log_file_descriptor < 0 ||
          ::fcntl(settings.log_file_descriptor, F_GETFD) < 0) {
        state.destination = LogDestination::kStandardError;
        return false;
      }
      state.fd = settings.log_file_descriptor;
      return true;
    case LogDestination::kNone:
    case LogDestination::kStandardError:
      return true;
  }
  return true;
}

void SetMinLogLevel(LogSeverity level) {
  g_min_level.store(level < LOG_FATAL ? level : LOG_FATAL, std::memory_order_relaxed);
}

LogSeverity GetMinLogLevel() { return g_min_level.load(std::memory_order_relaxed); }

bool ShouldCreateLogMessage(LogSeverity severity) {
  return severity >= GetMinLogLevel();
}

int GetVlogVerbosity() {
  int level = GetMinLogLevel();
  return level < 0 ? -level : 0;
}

void SetLogMessageHandler(LogMessageHandler handler) {
  LoggingState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.handler = std::move(handler);
}

const char* LogSeverityName(LogSeverity severity) {
  switch (severity) {
    case LOG_INFO:
      return "INFO";
    case LOG_WARNING:
      return "WARNING";
    case LOG_ERROR:
      return "ERROR";
    case LOG_FATAL:
      return "FATAL";
    default:
      return severity < 0 ? "VERBOSE" : "UNKNOWN";
  }
}

void LogFatalAndExit(std::string_view message) {
  {
    LoggingState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    std::string line(message);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    WriteAll(STDERR_FILENO, line);
    if (state.destination != LogDestination::kStandardError) WriteLineLocked(state, line);
  }
  std::abort();
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::~LogMessage() {
  std::string text = stream_.str();
  LoggingState& state = State();
  LogMessageHandler handler;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    handler = state.handler;
  }
  if (handler && handler(severity_, file_, line_, text) && severity_ < LOG_FATAL) return;

  timeval now;
  ::gettimeofday(&now, nullptr);
  tm local;
  ::localtime_r(&now.tv_sec, &local);
  char prefix[96];
  std::snprintf(prefix, sizeof(prefix), "[%d:%02d%02d/%02d%02d%02d.%06ld:%s:", ::getpid(),
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long>(now.tv_usec), LogSeverityName(severity_));
  std::string line(prefix);
  line.append(BaseName(file_));
  line.push_back('(');
  line.append(std::to_string(line_));
  line.append(")] ");
  line.append(text);
  line.push_back('\n');

  if (severity_ >= LOG_FATAL) LogFatalAndExit(line);
  std::lock_guard<std::mutex> guard(state.lock);
  WriteLineLocked(state, line);
}

std::ostream& NullStream() {
  static std::ostringstream* stream = new std::ostringstream();
  stream->str(std::string());
  return *stream;
}

}  // namespace engine
