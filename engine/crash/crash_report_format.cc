// Escaping of crash report entries.
#include "engine/crash/crash_report_format.h"

namespace engine {

// Writes crash report entries as one line of text each: the key is checked here and never escaped,
// so the first '=' on a line ends it, while the value is escaped.
bool IsValidCrashReportKey(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\n\r\0", 4)) ==
                              std::string_view::npos;
}

void AppendCrashReportEntry(std::string_view kind,
                            std::string_view name,
                            std::string_view value,
                            std::string* text) {
  if (!IsValidCrashReportKey(name))
    return;
  text->append(kind).append(" ").append(name).append("=");
  // Goes byte by byte, so an added backslash is not escaped again: a\b becomes a\\b.
  for (char c : value) {
    switch (c) {
      case '\\':
        text->append("\\\\");
        break;
      case '\n':
        text->append("\\n");
        break;
      case '\r':
        text->append("\\r");
        break;
      case '\0':
        text->append("\\0");
        break;
      default:
        text->push_back(c);
    }
  }
  text->push_back('\n');
}

}  // namespace engine
