// Crash report parser: any bytes parse or are refused without a crash, and the
// entries of a parsed report survive being written out and parsed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/crash/crash_report.h"
#include "engine/crash/crash_report_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<engine::CrashReport> report = engine::ParseCrashReport(text);
  if (!report)
    return 0;
  std::string again(engine::kCrashReportHeaderLine);
  for (const auto& [name, value] : report->annotations) {
    engine::AppendCrashReportEntry(engine::kCrashReportAnnotation, name, value,
                                   &again);
  }
  for (const auto& [name, value] : report->crash_keys) {
    engine::AppendCrashReportEntry(engine::kCrashReportCrashKey, name, value,
                                   &again);
  }
  again.append(engine::kCrashReportEndLine);
  std::optional<engine::CrashReport> reparsed = engine::ParseCrashReport(again);
  if (!reparsed || reparsed->annotations != report->annotations ||
      reparsed->crash_keys != report->crash_keys) {
    abort();
  }
  return 0;
}
