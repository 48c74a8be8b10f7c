// CrashReportUploader: sends the complete reports of a dump directory that
// the upload log does not list yet to the client's upload address, as
// multipart/form-data, and logs each upload in the directory's upload log.
#ifndef ENGINE_CRASH_CRASH_REPORT_UPLOADER_H_
#define ENGINE_CRASH_CRASH_REPORT_UPLOADER_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/native_path.h"
#include "engine/crash/crash_report.h"

namespace engine {

struct CrashUploadSettings {
  // http:// or https://; anything else uploads nothing.
  std::string url;
  // At most kMaxCrashUploadsPerHour uploads in any hour, counted from the
  // upload log.
  bool rate_limit = true;
  // The body goes gzip-compressed ("Content-Encoding: gzip").
  bool compress = false;
};

inline constexpr int kMaxCrashUploadsPerHour = 10;
// The longest upload id the server may answer with.
inline constexpr size_t kMaxCrashUploadIdSize = 256;
// The form fields besides the annotations and crash keys.
inline constexpr char kCrashUploadIdField[] = "guid";
inline constexpr char kCrashUploadFileField[] = "upload_file_report";

struct CrashUploadOutcome {
  int uploaded = 0;
  int failed = 0;
  // Left for later by the rate limit.
  int deferred = 0;
};

// The multipart body of |report| (its annotations, then its crash keys,
// each a field; the report's id; the report's text as a file part) with
// |boundary|, which must not occur in the parts.
std::string BuildCrashUploadBody(const CrashReport& report,
                                 std::string_view report_text,
                                 std::string_view boundary);

// The upload id in a server's answer: the body without surrounding
// whitespace, when it is 1 to kMaxCrashUploadIdSize printable ASCII
// characters without a comma; nullopt otherwise.
std::optional<std::string> ParseCrashUploadAnswer(std::string_view body);

// gzip form of |data|; nullopt when zlib refuses.
std::optional<std::string> GzipCompress(std::string_view data);

// Uploads the pending reports of |dump_directory|, oldest first. Blocks (file
// system and network, each upload bounded by a time-out); run on a worker.
CrashUploadOutcome UploadPendingCrashReports(
    const NativePath& dump_directory,
    const CrashUploadSettings& settings);

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_REPORT_UPLOADER_H_
