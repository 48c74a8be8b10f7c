// The words of the crash report format (see crash_report.h), shared by the
// writer in the signal handler and the reader.
#ifndef ENGINE_CRASH_CRASH_REPORT_FORMAT_H_
#define ENGINE_CRASH_CRASH_REPORT_FORMAT_H_

#include <string>
#include <string_view>

#include "engine/crash/crash_report.h"

namespace engine {

inline constexpr std::string_view kCrashReportHeaderLine =
    "engine-crash-report 1\n";
inline constexpr std::string_view kCrashReportEndLine = "end\n";
inline constexpr std::string_view kCrashReportSignal = "signal";
inline constexpr std::string_view kCrashReportSignalCode = "signal-code";
inline constexpr std::string_view kCrashReportFaultAddress = "fault-address";
inline constexpr std::string_view kCrashReportPid = "pid";
inline constexpr std::string_view kCrashReportTid = "tid";
inline constexpr std::string_view kCrashReportTime = "time";
inline constexpr std::string_view kCrashReportAnnotation = "annotation";
inline constexpr std::string_view kCrashReportCrashKey = "crash-key";

// Whether |name| can stand as an entry's key: not empty, no '=', line break
// or NUL.
bool IsValidCrashReportKey(std::string_view name);

// Appends "<kind> <name>=<escaped value>\n"; does nothing for a key that is
// not valid. Not for use in a signal handler (it allocates).
void AppendCrashReportEntry(std::string_view kind,
                            std::string_view name,
                            std::string_view value,
                            std::string* text);

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_REPORT_FORMAT_H_
