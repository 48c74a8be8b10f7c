// Reading crash reports and the list of a dump directory.
#include "engine/crash/crash_report.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "engine/base/file_util.h"
#include "engine/crash/crash_report_format.h"

namespace engine {
namespace {

// Turns report text back into CrashReport values, rejecting a report as a whole when any part is
// malformed. ReadCrashReportList picks file names from a directory and hands each to
// ReadCrashReport, which loads the text, has ParseCrashReport split it into lines and then adds
// the id and path. ParseLine sends each line to the number or entry parser by its first word.
// Failures travel up as false or nullopt, and the list simply omits such files.
template <typename Number>
bool ParseNumber(std::string_view text, Number* out, int base = 10) {
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, *out, base);
  // from_chars stops at the first character that does not fit, so "12x" parses as 12 with ptr
  // short of the end and is refused. Values too large for Number come back as an error.
  return error == std::errc() && ptr == end;
}

// Undoes the escaping of annotation and crash key values: a backslash followed by n becomes one
// line break, and a doubled backslash becomes one. Unknown escapes fail.
bool Unescape(std::string_view text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out->push_back(text[i]);
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (++i == text.size())
      return false;
    switch (text[i]) {
      case '\\':
        out->push_back('\\');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case '0':
        out->push_back('\0');
        break;
      default:
        return false;
    }
  }
  return true;
}

// "<name>=<escaped value>" into the map.
bool ParseEntry(std::string_view text,
                std::map<std::string, std::string>* entries) {
  // Splits at the first '=', so the value may hold more of them: "a=b=c" gives name "a" and value
  // "b=c".
  size_t equals = text.find('=');
  if (equals == std::string_view::npos ||
      !IsValidCrashReportKey(text.substr(0, equals))) {
    return false;
  }
  std::string value;
  // Decoded before the map is touched, so a bad escape adds no entry. A repeated name takes the
  // later value.
  if (!Unescape(text.substr(equals + 1), &value))
    return false;
  (*entries)[std::string(text.substr(0, equals))] = std::move(value);
  return true;
}

bool ParseLine(std::string_view word,
               std::string_view rest,
               CrashReport* report) {
  if (word == kCrashReportAnnotation)
    return ParseEntry(rest, &report->annotations);
  if (word == kCrashReportCrashKey)
    return ParseEntry(rest, &report->crash_keys);
  if (word == kCrashReportSignal)
    return ParseNumber(rest, &report->signal);
  if (word == kCrashReportSignalCode)
    return ParseNumber(rest, &report->signal_code);
  if (word == kCrashReportPid)
    return ParseNumber(rest, &report->pid);
  if (word == kCrashReportTid)
    return ParseNumber(rest, &report->tid);
  if (word == kCrashReportTime)
    return ParseNumber(rest, &report->time);
  if (word == kCrashReportFaultAddress) {
    // from_chars accepts no "0x" in base 16, so the prefix is checked and cut off first: "0x1f" is
    // parsed as "1f", giving 31. A bare "0x" fails the size test.
    return rest.size() > 2 && rest.substr(0, 2) == "0x" &&
           ParseNumber(rest.substr(2), &report->fault_address, 16);
  }
  // Lines of a later version of the format are skipped.
  return true;
}

}  // namespace

CrashReport::CrashReport() = default;
CrashReport::CrashReport(const CrashReport&) = default;
CrashReport& CrashReport::operator=(const CrashReport&) = default;
CrashReport::CrashReport(CrashReport&&) noexcept = default;
CrashReport& CrashReport::operator=(CrashReport&&) noexcept = default;
CrashReport::~CrashReport() = default;

// Succeeds only for text that starts with the header line and finishes with the end line; lines
// between them fill the report in any order.
std::optional<CrashReport> ParseCrashReport(std::string_view text) {
  if (!text.starts_with(kCrashReportHeaderLine))
    return std::nullopt;
  text.remove_prefix(kCrashReportHeaderLine.size());
  CrashReport report;
  while (!text.empty()) {
    size_t newline = text.find('\n');
    if (newline == std::string_view::npos)
      return std::nullopt;  // cut off in the middle of a line
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    // The split has already removed the line break, so the end line is compared without its last
    // character. Text after the end line makes the report invalid.
    if (line == kCrashReportEndLine.substr(0, kCrashReportEndLine.size() - 1))
      return text.empty() ? std::optional<CrashReport>(std::move(report))
                          : std::nullopt;
    // Splits at the first space only, so values keep theirs. A line without a space is refused
    // even if its word is unknown.
    size_t space = line.find(' ');
    if (space == std::string_view::npos ||
        !ParseLine(line.substr(0, space), line.substr(space + 1), &report)) {
      return std::nullopt;
    }
  }
  return std::nullopt;  // no end line: the writer did not finish
}

std::optional<CrashReport> ReadCrashReport(const NativePath& path) {
  // Reports are small; anything far larger is not one of ours.
  constexpr size_t kMaxReportSize = 16 * 1024 * 1024;
  std::string text;
  if (!ReadFileToString(path, &text, kMaxReportSize))
    return std::nullopt;
  std::optional<CrashReport> report = ParseCrashReport(text);
  if (!report)
    return std::nullopt;
  std::string name = path.BaseName().value();
  std::string_view extension = kCrashReportExtension;
  // The id is the file name without the extension; a name lacking it is kept whole.
  if (name.ends_with(extension))
    name.resize(name.size() - extension.size());
  report->id = std::move(name);
  report->path = path;
  return report;
}

std::vector<CrashReport> ReadCrashReportList(const NativePath& directory) {
  std::vector<CrashReport> reports;
  DIR* dir = opendir(directory.value().c_str());
  // A directory that cannot be opened gives an empty list, the same as one without reports.
  if (!dir)
    return reports;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    // The strict comparison skips a file named just like the extension, whose id would be empty.
    if (name.size() > std::string_view(kCrashReportExtension).size() &&
        name.ends_with(kCrashReportExtension)) {
      names.emplace_back(name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    if (std::optional<CrashReport> report =
            ReadCrashReport(directory.Append(name))) {
      reports.push_back(std::move(*report));
    }
  }
  // Newest first; reports with equal times are ordered by id, so the result does not depend on
  // readdir order.
  std::sort(reports.begin(), reports.end(),
            [](const CrashReport& a, const CrashReport& b) {
              return a.time != b.time ? a.time > b.time : a.id < b.id;
            });
  return reports;
}

}  // namespace engine
