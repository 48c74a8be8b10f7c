// CrashReport: one report the crash handler wrote, read back from its file,
// and the list of reports in a dump directory.
#ifndef ENGINE_CRASH_CRASH_REPORT_H_
#define ENGINE_CRASH_CRASH_REPORT_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/native_path.h"

namespace engine {

// The file format, one item per line (values escape '\' as "\\" and line
// breaks as "\n"):
//
//   engine-crash-report 1
//   signal 11
//   signal-code 1
//   fault-address 0x0000000000000000
//   pid 1234
//   tid 1234
//   time 1766300000            seconds since the epoch
//   annotation prod=Vornelle
//   crash-key ptype=renderer
//   end
struct CrashReport {
  CrashReport();
  CrashReport(const CrashReport&);
  CrashReport& operator=(const CrashReport&);
  CrashReport(CrashReport&&) noexcept;
  CrashReport& operator=(CrashReport&&) noexcept;
  ~CrashReport();

  // The file name without ".report".
  std::string id;
  NativePath path;
  int signal = 0;
  int signal_code = 0;
  uint64_t fault_address = 0;
  int64_t pid = 0;
  int64_t tid = 0;
  int64_t time = 0;
  std::map<std::string, std::string> annotations;
  std::map<std::string, std::string> crash_keys;
};

// The file extensions of complete and unfinished reports.
inline constexpr char kCrashReportExtension[] = ".report";
inline constexpr char kUnfinishedCrashReportExtension[] = ".tmp";

// Parses the text of a report. std::nullopt when the text is not a complete
// report (wrong first line, malformed line, no "end").
std::optional<CrashReport> ParseCrashReport(std::string_view text);
// Reads and parses one report file; id and path come from |path|.
std::optional<CrashReport> ReadCrashReport(const NativePath& path);

// The complete reports in |directory|, newest first (then by id). Files that
// do not parse and unfinished reports are skipped; a directory that cannot be
// read gives an empty list. Blocks on the file system.
std::vector<CrashReport> ReadCrashReportList(const NativePath& directory);

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_REPORT_H_
