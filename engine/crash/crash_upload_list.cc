// The upload log of a dump directory.
#include "engine/crash/crash_upload_list.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "engine/base/file.h"
#include "engine/base/file_util.h"

namespace engine {
namespace {

// Logs are small; a far larger file is not one.
constexpr size_t kMaxLogSize = 4 * 1024 * 1024;

// An empty id passes, since the local id is optional; callers that need one test for that
// themselves. The explicit length 4 keeps the NUL in the set of refused characters.
bool IsValidId(std::string_view id) {
  return id.find_first_of(std::string_view(",\n\r\0", 4)) ==
         std::string_view::npos;
}

// Reads "seconds,upload id" with an optional ",local id": "1766300000,upload-17,300-2" gives all
// three, and without the last part the local id is empty. A third comma stays in the local id and
// makes the line invalid.
std::optional<CrashUploadEntry> ParseLine(std::string_view line) {
  size_t first = line.find(',');
  if (first == std::string_view::npos)
    return std::nullopt;
  std::string_view time_text = line.substr(0, first);
  std::string_view rest = line.substr(first + 1);
  size_t second = rest.find(',');
  // Without a second comma |second| is npos, and substr then takes all that is left.
  std::string_view upload_id = rest.substr(0, second);
  std::string_view local_id = second == std::string_view::npos
                                  ? std::string_view()
                                  : rest.substr(second + 1);
  // The ids the uploader records and no others: a line with a carriage
  // return or a NUL in an id was not written by it.
  if (upload_id.empty() || !IsValidId(upload_id) || !IsValidId(local_id))
    return std::nullopt;
  int64_t seconds = 0;
  const char* end = time_text.data() + time_text.size();
  auto [ptr, error] = std::from_chars(time_text.data(), end, seconds);
  // from_chars stops at the first character that is not a digit, so comparing |ptr| with |end|
  // refuses "12x".
  if (time_text.empty() || error != std::errc() || ptr != end || seconds < 0)
    return std::nullopt;
  return CrashUploadEntry{Time::FromTimeT(seconds), std::string(upload_id),
                          std::string(local_id)};
}

}  // namespace

// The ids are checked before the file is opened: a comma or line break inside one would shift the
// fields or split the line when the log is read back.
bool RecordCrashUpload(const NativePath& dump_directory,
                       const CrashUploadEntry& entry) {
  if (entry.upload_id.empty() || !IsValidId(entry.upload_id) ||
      !IsValidId(entry.local_id)) {
    return false;
  }
  std::string line =
      std::to_string(entry.upload_time.ToTimeT()) + "," + entry.upload_id;
  if (!entry.local_id.empty())
    line += "," + entry.local_id;
  line += "\n";
  File log(dump_directory.Append(kCrashUploadLogName),
           File::kFlagOpenAlways | File::kFlagAppend);
  return log.IsValid() && log.Write(0, line).ok();
}

CrashUploadList::CrashUploadList(NativePath dump_directory)
    : dump_directory_(std::move(dump_directory)) {}

CrashUploadList::~CrashUploadList() = default;

void CrashUploadList::Load() {
  // Cleared before reading, so a repeated load replaces the entries, and a log that cannot be read
  // leaves the list empty.
  entries_.clear();
  std::string text;
  if (!ReadFileToString(dump_directory_.Append(kCrashUploadLogName), &text,
                        kMaxLogSize)) {
    return;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    if (newline == std::string::npos)
      break;  // a line still being written
    std::string_view line(text.data() + start, newline - start);
    // Moves on before parsing, so a malformed line is skipped and the ones after it are still
    // read.
    start = newline + 1;
    if (std::optional<CrashUploadEntry> entry = ParseLine(line))
      entries_.push_back(std::move(*entry));
  }
  // Newest first; among equal times the later line first.
  std::reverse(entries_.begin(), entries_.end());
  // Log times are whole seconds, so ties are likely and the sort has to be stable. Lines A and B
  // at 100 and C at 90 are reversed to C, B, A and then sorted to B, A, C.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const CrashUploadEntry& a, const CrashUploadEntry& b) {
                     return a.upload_time > b.upload_time;
                   });
}

// The count is capped at the number of entries, so SIZE_MAX asks for the whole list.
std::vector<CrashUploadEntry> CrashUploadList::GetUploads(
    size_t max_count) const {
  return std::vector<CrashUploadEntry>(
      entries_.begin(), entries_.begin() + static_cast<ptrdiff_t>(std::min(
                                               max_count, entries_.size())));
}

}  // namespace engine
