// procfs memory figures.
#include "engine/content/interfaces/process_memory_reader.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

namespace engine {
namespace {

// Turns the texts of two procfs files of one process into a single record of KiB figures.
// ReadProcessMemory loads both files whole, ParseProcessMemory runs ParseLines over each with its
// own table of names, and KibValue decodes what follows the colon. No failure is reported as an
// error: an unreadable file is parsed as empty text, and a line that does not parse leaves its
// member as it was. Only ReadProcessMemory sets the has_ flags, so a record straight from
// ParseProcessMemory keeps their defaults.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::ostringstream text;
  // Inserting an empty buffer sets failbit on `text`, not badbit on `file`, so an empty file gives
  // an empty string rather than nullopt.
  text << file.rdbuf();
  if (file.bad())
    return std::nullopt;
  return text.str();
}

// The value of a "Name:   1234 kB" line, in KiB; nullopt when the line is not
// that shape (or the number does not fit).
std::optional<uint64_t> KibValue(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
    ++i;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits) {
    // Tested before multiplying, so that value * 10 + 9 cannot wrap; the limit is
    // 1844674407370955160.
    if (value > (UINT64_MAX - 9) / 10)
      return std::nullopt;
    value = value * 10 + uint64_t(rest[i] - '0');
  }
  if (digits == 0)
    return std::nullopt;
  std::string_view unit = rest.substr(i);
  while (!unit.empty() && unit.front() == ' ')
    unit.remove_prefix(1);
  if (unit != "kB")
    return std::nullopt;
  return value;
}

struct Field {
  std::string_view name;
  uint64_t ProcessMemoryRecord::*member;
};

void ParseLines(std::string_view text,
                std::initializer_list<Field> fields,
                ProcessMemoryRecord* record) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline must end the loop here: npos + 1 wraps to 0, and substr(0)
    // would start the text over forever.
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      continue;
    std::string_view name = line.substr(0, colon);
    for (const Field& field : fields) {
      // Whole names are compared, so "Pss" does not pick up "Pss_Anon"; if a name repeats, the
      // last well-formed line wins.
      if (field.name != name)
        continue;
      if (std::optional<uint64_t> value = KibValue(line.substr(colon + 1)))
        record->*field.member = *value;
    }
  }
}

}  // namespace

ProcessMemoryRecord ParseProcessMemory(std::string_view status_text,
                                       std::string_view rollup_text) {
  ProcessMemoryRecord record;
  ParseLines(status_text,
             {{"VmRSS", &ProcessMemoryRecord::resident_kib},
              {"VmHWM", &ProcessMemoryRecord::peak_resident_kib},
              {"VmSize", &ProcessMemoryRecord::virtual_kib},
              {"VmSwap", &ProcessMemoryRecord::swap_kib},
              {"RssAnon", &ProcessMemoryRecord::anonymous_kib}},
             &record);
  ParseLines(rollup_text,
             {{"Pss", &ProcessMemoryRecord::proportional_kib},
              {"Private_Dirty", &ProcessMemoryRecord::private_dirty_kib},
              {"Private_Clean", &ProcessMemoryRecord::private_clean_kib}},
             &record);
  return record;
}

ProcessMemoryRecord ReadProcessMemory(pid_t pid, const std::string& proc_root) {
  const std::string dir = proc_root + "/" + std::to_string(pid) + "/";
  std::optional<std::string> status = ReadFile(dir + "status");
  std::optional<std::string> rollup = ReadFile(dir + "smaps_rollup");
  ProcessMemoryRecord record =
      ParseProcessMemory(status.value_or(""), rollup.value_or(""));
  // A file that opens but holds nothing counts as absent.
  record.has_status = status.has_value() && !status->empty();
  record.has_rollup = rollup.has_value() && !rollup->empty();
  return record;
}

}  // namespace engine
