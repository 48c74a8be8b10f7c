// Logging: severities, where messages go, the minimum level, and a capture hook
// for tests.
//
// LOG(INFO) << "text"; each message carries its source file and line.
// LOG(FATAL) ends the process after writing its message. The settings are
// process-wide and may be changed from any thread; writing a message takes a
// short lock so lines never interleave.
#ifndef ENGINE_BASE_LOGGING_H_
#define ENGINE_BASE_LOGGING_H_

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace engine {

// Severities. Negative values are verbose levels (VLOG(1) logs at -1).
using LogSeverity = int;
inline constexpr LogSeverity LOG_VERBOSE = -1;
inline constexpr LogSeverity LOG_INFO = 0;
inline constexpr LogSeverity LOG_WARNING = 1;
inline constexpr LogSeverity LOG_ERROR = 2;
inline constexpr LogSeverity LOG_FATAL = 3;

enum class LogDestination {
  kNone,
  kFile,           // log_file_path
  kInheritedFile,  // log_file_descriptor, a descriptor handed down by the
                   // parent
  kStandardError,
};

enum class OldLogFile { kAppend, kDelete };

struct LoggingSettings {
  LogDestination destination = LogDestination::kStandardError;
  // kFile only.
  std::string log_file_path;
  // kInheritedFile only: an open, writable descriptor. Logging owns it once
  // InitLogging succeeds (it is closed when the settings change again); on
  // failure the caller keeps it.
  int log_file_descriptor = -1;
  // kFile only: kDelete empties an existing file, kAppend keeps its content.
  // Lines are always appended, so processes that share the file never overwrite
  // each other's lines.
  OldLogFile old_file = OldLogFile::kAppend;
  // kFile and kInheritedFile: take an exclusive advisory lock (flock) around
  // each line, for files several processes write to.
  bool lock_log_file = false;
};

// Applies the settings. Returns false, leaving the previous settings in force,
// when the file cannot be opened or the descriptor is not open for writing;
// errno then tells why (ENOENT for an empty path, EBADF for a bad descriptor).
bool InitLogging(const LoggingSettings& settings);

// Which items the prefix of each line carries besides the severity and the
// source position. By default the process id and the timestamp, not the thread
// id or the tick count.
void SetLogItems(bool process_id,
                 bool thread_id,
                 bool timestamp,
                 bool tick_count);

// Messages below the minimum level are not created. A negative level enables
// VLOG up to that verbosity (-2 enables VLOG(1) and VLOG(2)). Levels above
// LOG_FATAL are clamped: fatal messages are never filtered.
void SetMinLogLevel(LogSeverity level);
LogSeverity GetMinLogLevel();
bool ShouldCreateLogMessage(LogSeverity severity);
// VLOG(n) is enabled when the minimum level is at most -n.
int GetVlogVerbosity();

// Sees every message that passes the minimum level, before it is written.
// Returning true swallows the message (a fatal message still ends the process).
// Tests use it to capture output; pass an empty function to remove it. It is
// called without any logging lock held, possibly on several threads at once; a
// message logged from inside the handler bypasses it.
using LogMessageHandler = std::function<bool(LogSeverity severity,
                                             const char* file,
                                             int line,
                                             std::string_view message)>;
void SetLogMessageHandler(LogMessageHandler handler);

// Writes the message to standard error (and to the log file, if one is set) and
// ends the process abnormally. Never returns.
[[noreturn]] void LogFatalAndExit(std::string_view message);

// "INFO", "WARNING", "ERROR", "FATAL"; "VERBOSE1" to "VERBOSE9" for negative
// severities
// ("VERBOSE" beyond). A static string.
const char* LogSeverityName(LogSeverity severity);

// One message under construction; written when destroyed. A message of severity
// LOG_FATAL ends the process when it is written.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return stream_; }

 protected:
  // Formats the line and hands it to the handler and the destination. Runs
  // once.
  void Flush();

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  bool flushed_ = false;
  std::ostringstream stream_;
};

// A fatal message whose end the compiler can see: used by CHECK and NOTREACHED
// so that code after a failed check is known to be unreachable.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  [[noreturn]] ~LogMessageFatal();
};

// Lets the macros below be used as statements whose stream expression is
// discarded.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

// A stream that throws everything away (for disabled DCHECKs and logs).
std::ostream& NullStream();

}  // namespace engine

#define ENGINE_LOG_SEVERITY_INFO ::engine::LOG_INFO
#define ENGINE_LOG_SEVERITY_WARNING ::engine::LOG_WARNING
#define ENGINE_LOG_SEVERITY_ERROR ::engine::LOG_ERROR
#define ENGINE_LOG_SEVERITY_FATAL ::engine::LOG_FATAL

#define LOG_IS_ON(severity) \
  (::engine::ShouldCreateLogMessage(ENGINE_LOG_SEVERITY_##severity))

// The stream stays open after the macro so callers can append with <<.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::engine::LogMessageVoidify() & (stream)
// NOLINTEND(bugprone-macro-parentheses)

#define LOG(severity)                                                          \
  LAZY_STREAM(                                                                 \
      ::engine::LogMessage(__FILE__, __LINE__, ENGINE_LOG_SEVERITY_##severity) \
          .stream(),                                                           \
      LOG_IS_ON(severity))

#define LOG_IF(severity, condition)                                            \
  LAZY_STREAM(                                                                 \
      ::engine::LogMessage(__FILE__, __LINE__, ENGINE_LOG_SEVERITY_##severity) \
          .stream(),                                                           \
      LOG_IS_ON(severity) && (condition))

#define VLOG_IS_ON(level) ((level) <= ::engine::GetVlogVerbosity())
#define VLOG(level)                                                        \
  LAZY_STREAM(::engine::LogMessage(__FILE__, __LINE__, -(level)).stream(), \
              VLOG_IS_ON(level))

#ifdef NDEBUG
#define DLOG(severity) LAZY_STREAM(::engine::NullStream(), false)
#else
#define DLOG(severity) LOG(severity)
#endif

#endif  // ENGINE_BASE_LOGGING_H_
