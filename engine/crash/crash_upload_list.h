// CrashUploadList: the reports of a dump directory that were uploaded, read
// from the directory's upload log.
#ifndef ENGINE_CRASH_CRASH_UPLOAD_LIST_H_
#define ENGINE_CRASH_CRASH_UPLOAD_LIST_H_

#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/time.h"

namespace engine {

// The log's name inside the dump directory. One line per upload:
//   <upload time, seconds since the epoch>,<upload id>[,<local report id>]
// Ids are non-empty and hold no comma or line break.
inline constexpr char kCrashUploadLogName[] = "uploads.log";

struct CrashUploadEntry {
  Time upload_time;
  // The id the receiving server gave the report.
  std::string upload_id;
  // The report's id in the dump directory (CrashReport::id); may be empty.
  std::string local_id;
};

// Appends |entry| to the directory's upload log (the uploader's record of a
// finished upload). False, writing nothing, for an entry the log cannot
// hold (an empty upload id, an id with a comma or line break) or when the
// log cannot be written. Blocks on the file system.
bool RecordCrashUpload(const NativePath& dump_directory,
                       const CrashUploadEntry& entry);

// Reference-counted so that a load can be handed between sequences; Load()
// and GetUploads() run on one sequence at a time.
class CrashUploadList : public RefCountedThreadSafe<CrashUploadList> {
 public:
  explicit CrashUploadList(NativePath dump_directory);
  CrashUploadList(const CrashUploadList&) = delete;
  CrashUploadList& operator=(const CrashUploadList&) = delete;

  // Reads the log, replacing what an earlier load read. Lines that do not
  // parse are skipped; a missing log is an empty list. Blocks on the file
  // system.
  void Load();
  // Up to |max_count| entries, newest upload first (lines of equal time keep
  // the log's later line first).
  std::vector<CrashUploadEntry> GetUploads(size_t max_count) const;

 private:
  friend class RefCountedThreadSafe<CrashUploadList>;
  ~CrashUploadList();

  const NativePath dump_directory_;
  std::vector<CrashUploadEntry> entries_;
};

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_UPLOAD_LIST_H_
