// Fuzzes the upload log reader with arbitrary log files. Every entry the list
// reads must be one the uploader could have recorded: recording the entries
// again, oldest first, into a fresh log must give a log that reads back as the
// same list, and a shorter request must return the front of that list.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/file_util.h"
#include "engine/base/native_path.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/crash/crash_upload_list.h"

namespace {

using engine::CrashUploadEntry;

constexpr size_t kAll = std::numeric_limits<size_t>::max();

// Two dump directories for the whole run: one holds the input log, the other
// the log written back. Created on first use; the fuzzer exits the process.
struct Directories {
  Directories() {
    CHECK(input.CreateUniqueTempDir());
    CHECK(written.CreateUniqueTempDir());
  }
  engine::ScopedTempDir input;
  engine::ScopedTempDir written;
};

Directories& Dirs() {
  static Directories* directories = new Directories();
  return *directories;
}

std::vector<CrashUploadEntry> LoadAll(const engine::NativePath& directory) {
  auto list = engine::MakeRefCounted<engine::CrashUploadList>(directory);
  list->Load();
  return list->GetUploads(kAll);
}

bool SameEntries(const std::vector<CrashUploadEntry>& a,
                 const std::vector<CrashUploadEntry>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].upload_time != b[i].upload_time ||
        a[i].upload_id != b[i].upload_id || a[i].local_id != b[i].local_id) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  Directories& dirs = Dirs();
  engine::NativePath log =
      dirs.input.GetPath().Append(engine::kCrashUploadLogName);
  CHECK(engine::WriteFile(log, input));

  auto list =
      engine::MakeRefCounted<engine::CrashUploadList>(dirs.input.GetPath());
  list->Load();
  std::vector<CrashUploadEntry> entries = list->GetUploads(kAll);
  // One entry at most per finished line.
  size_t lines = 0;
  for (char c : input)
    lines += c == '\n';
  CHECK_LE(entries.size(), lines);
  for (size_t i = 1; i < entries.size(); ++i)
    CHECK(entries[i - 1].upload_time >= entries[i].upload_time);

  std::vector<CrashUploadEntry> front = list->GetUploads(entries.size() / 2);
  CHECK(SameEntries(
      front, std::vector<CrashUploadEntry>(
                 entries.begin(), entries.begin() + static_cast<ptrdiff_t>(
                                                        entries.size() / 2))));

  // The list is newest first, later lines first among equal times; recording
  // it from the back writes the lines in an order that reads back the same.
  engine::NativePath written_log =
      dirs.written.GetPath().Append(engine::kCrashUploadLogName);
  CHECK(engine::WriteFile(written_log, ""));
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    CHECK(engine::RecordCrashUpload(dirs.written.GetPath(), *it))
        << "an entry read from the log cannot be recorded: upload id \""
        << it->upload_id << "\", local id \"" << it->local_id << "\"";
  }
  CHECK(SameEntries(LoadAll(dirs.written.GetPath()), entries));
  return 0;
}
