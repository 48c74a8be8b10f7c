// CrashHandler: the in-process stand-in for a crash-reporting kit. On a fatal
// signal it writes a report of the process's annotations and crash keys into
// the dump directory, then lets the signal end the process.
#ifndef ENGINE_CRASH_CRASH_HANDLER_H_
#define ENGINE_CRASH_CRASH_HANDLER_H_

#include <map>
#include <string>

#include "engine/base/native_path.h"

namespace engine {

// Signals handled: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP.
//
// The signal handler allocates nothing and takes no lock: the directory and
// the annotations are formatted into buffers ahead of time. Crash keys change
// at any time, so a helper thread started by Install() formats them on
// request; the crashing thread waits for it at most ten seconds and writes
// the report without them when it does not answer (the crash happened while
// the helper or the key registry was in a state it cannot recover from).
//
// A report is written to "<id>.tmp" and renamed to "<id>.report" once
// complete, so readers never see half a report. After writing (or failing to:
// a missing or unwritable directory writes nothing) the handler restores the
// signal's default action and re-raises it, so the parent sees the death by
// that signal. When several threads crash at once, one writes and the others
// wait to die with it.
//
// Install once per process; exec'd children install their own. A child that
// fork() made without exec keeps the handler, but its reports carry no crash
// keys (the helper thread stays behind in the parent).
class CrashHandler {
 public:
  CrashHandler() = delete;

  // False, installing nothing, when a handler is already installed, the
  // directory path is empty, relative or too long, or the helper thread
  // cannot start.
  static bool Install(const NativePath& dump_directory,
                      const std::map<std::string, std::string>& annotations);
  static bool IsInstalled();
  // Replaces the annotations later reports carry. Keys holding '=', a line
  // break or NUL, or empty keys, are left out. Any thread; false when not
  // installed.
  static bool SetAnnotations(
      const std::map<std::string, std::string>& annotations);
  // Restores the previous signal actions and stops the helper thread.
  static void UninstallForTesting();
};

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_HANDLER_H_
