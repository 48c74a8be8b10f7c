// Uploading crash reports: the multipart body, gzip, one POST per report
// through libcurl, and the upload log.
#include "engine/crash/crash_report_uploader.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/logging.h"
#include "engine/base/time.h"
#include "engine/crash/crash_upload_list.h"

namespace engine {
namespace {

// An upload round loads the upload log, reads the complete reports and turns each one the log does
// not list into a multipart body, gzipped when the settings ask for it. Post hands the body to
// libcurl, whose write callback gathers the answer in a local string; only status 200 with a
// well-formed upload id counts as success. That id then goes into the log, which tells later
// rounds what is done and how many uploads the last hour had.
constexpr char kBoundary[] = "----engine-crash-report-boundary-7f3a9c";
constexpr long kUploadTimeoutSeconds = 60;
constexpr long kConnectTimeoutSeconds = 20;
// Answers longer than this are not upload ids; reading stops there.
constexpr size_t kMaxAnswerSize = 4096;
// A report larger than this is not one the handler wrote.
constexpr size_t kMaxReportSize = 8 * 1024 * 1024;

// Field names and values go into quoted header parameters: keep them to
// what cannot end the quote or the line.
std::string QuotedSafe(std::string_view text) {
  std::string safe;
  for (char c : text)
    safe.push_back(c == '"' || c == '\r' || c == '\n' ? '_' : c);
  return safe;
}

// Each field brings its own delimiter line and ends with the line break the next delimiter needs,
// so fields can simply be appended one after another. Only the name is altered; the value is
// copied byte for byte.
void AppendField(std::string* body,
                 std::string_view boundary,
                 std::string_view name,
                 std::string_view value) {
  body->append("--").append(boundary).append("\r\n");
  body->append("Content-Disposition: form-data; name=\"")
      .append(QuotedSafe(name))
      .append("\"\r\n\r\n");
  body->append(value).append("\r\n");
}

// libcurl may deliver an answer in several pieces. With 4000 bytes held, a piece of 100 would pass
// 4096, so none of it is stored. Returning a count other than the one offered makes
// curl_easy_perform fail with a write error, which Post turns into a failed upload.
size_t CollectAnswer(char* data, size_t size, size_t count, void* target) {
  auto* answer = static_cast<std::string*>(target);
  const size_t bytes = size * count;
  if (answer->size() + bytes > kMaxAnswerSize)
    return 0;  // Ends the transfer: no upload id is that long.
  answer->append(data, bytes);
  return bytes;
}

// libcurl's global set-up has to come before its other calls; call_once makes concurrent first
// callers wait until it is finished.
void InitializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsUploadUrl(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// The upload id the server gave, or nullopt (with the reason logged).
std::optional<std::string> Post(const std::string& url,
                                const std::string& body,
                                bool compressed) {
  InitializeCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl)
    return std::nullopt;
  std::string answer;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(
      headers,
      (std::string("Content-Type: multipart/form-data; boundary=") + kBoundary)
          .c_str());
  if (compressed)
    headers = curl_slist_append(headers, "Content-Encoding: gzip");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only the two schemes, also across redirects (which are not followed).
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying the data, so |body| must stay alive and unchanged
  // until curl_easy_perform returns.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  // A gzip body can contain NUL bytes; without an explicit size libcurl would measure it with
  // strlen and cut it short.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectAnswer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kUploadTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Keeps libcurl from using signals for its time-outs, as the upload runs on a worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The header list is not copied either, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) {
    LOG(WARNING) << "Crash report upload to " << url
                 << " failed: " << curl_easy_strerror(result);
    return std::nullopt;
  }
  // An unfollowed redirect such as 302 also ends here, as a failure.
  if (status != 200) {
    LOG(WARNING) << "Crash report upload to " << url << " answered " << status;
    return std::nullopt;
  }
  std::optional<std::string> id = ParseCrashUploadAnswer(answer);
  if (!id)
    LOG(WARNING) << "Crash report upload to " << url
                 << " answered without an upload id";
  return id;
}

}  // namespace

// The maps iterate in key order, so the same report gives the same sequence of fields.
std::string BuildCrashUploadBody(const CrashReport& report,
                                 std::string_view report_text,
                                 std::string_view boundary) {
  std::string body;
  for (const auto& [name, value] : report.annotations)
    AppendField(&body, boundary, name, value);
  for (const auto& [name, value] : report.crash_keys)
    AppendField(&body, boundary, name, value);
  AppendField(&body, boundary, kCrashUploadIdField, report.id);
  body.append("--").append(boundary).append("\r\n");
  body.append("Content-Disposition: form-data; name=\"")
      .append(kCrashUploadFileField)
      .append("\"; filename=\"")
      .append(QuotedSafe(report.id))
      .append(kCrashReportExtension)
      .append("\"\r\nContent-Type: text/plain\r\n\r\n");
  body.append(report_text).append("\r\n");
  // The two hyphens after the boundary mark the last delimiter; without them a multipart reader
  // would take the body as cut off.
  body.append("--").append(boundary).append("--\r\n");
  return body;
}

// Trimming comes first, so a trailing line break is fine while whitespace inside still fails: "
// id \r\n" gives "id", but "two words" is refused because a space is 0x20, below the lowest
// accepted 0x21.
std::optional<std::string> ParseCrashUploadAnswer(std::string_view body) {
  while (!body.empty() && (body.front() == ' ' || body.front() == '\t' ||
                           body.front() == '\r' || body.front() == '\n')) {
    body.remove_prefix(1);
  }
  while (!body.empty() && (body.back() == ' ' || body.back() == '\t' ||
                           body.back() == '\r' || body.back() == '\n')) {
    body.remove_suffix(1);
  }
  if (body.empty() || body.size() > kMaxCrashUploadIdSize)
    return std::nullopt;
  for (char c : body) {
    // Bytes from 0x80 up fail either way: they are negative where char is signed and above 0x7E
    // where it is unsigned. A comma would split the id in the upload log.
    if (c < 0x21 || c > 0x7E || c == ',')
      return std::nullopt;
  }
  return std::string(body);
}

std::optional<std::string> GzipCompress(std::string_view data) {
  z_stream stream = {};
  // 15 window bits plus 16: a gzip header and trailer.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  // deflateBound gives the largest size a single Z_FINISH call can produce, so one deflate call is
  // enough and no output loop is needed.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const size_t written = stream.total_out;
  deflateEnd(&stream);
  // Anything but Z_STREAM_END means the stream is not finished, and a partial gzip body must not
  // be sent.
  if (result != Z_STREAM_END)
    return std::nullopt;
  out.resize(written);
  return out;
}

// Reports are handled independently: one that fails is counted and the loop goes on to the next.
// Whatever is not logged stays pending for a later round.
CrashUploadOutcome UploadPendingCrashReports(
    const NativePath& dump_directory,
    const CrashUploadSettings& settings) {
  CrashUploadOutcome outcome;
  if (!IsUploadUrl(settings.url)) {
    LOG(WARNING) << "Crash reports are not uploaded: the address is not http "
                    "or https";
    return outcome;
  }
  auto list = MakeRefCounted<CrashUploadList>(dump_directory);
  list->Load();
  const std::vector<CrashUploadEntry> uploads = list->GetUploads(SIZE_MAX);
  std::set<std::string> uploaded_ids;
  const Time hour_ago = Time::Now() - TimeDelta::FromHours(1);
  int recent = 0;
  for (const CrashUploadEntry& entry : uploads) {
    // An entry without a local id marks no report as done, but it still counts towards the hourly
    // limit below.
    if (!entry.local_id.empty())
      uploaded_ids.insert(entry.local_id);
    if (entry.upload_time >= hour_ago)
      ++recent;
  }
  std::vector<CrashReport> reports = ReadCrashReportList(dump_directory);
  // Oldest first: the list comes newest first.
  std::reverse(reports.begin(), reports.end());
  for (const CrashReport& report : reports) {
    if (uploaded_ids.count(report.id))
      continue;
    // |recent| starts from the log and grows with this round's uploads. With 8 in the last hour
    // and 5 reports pending, 2 are sent and 3 deferred. The loop continues rather than stops so
    // that each deferred report is counted.
    if (settings.rate_limit && recent >= kMaxCrashUploadsPerHour) {
      ++outcome.deferred;
      continue;
    }
    // The file part carries the report's own text, which the parsed CrashReport does not keep, so
    // the file is read again.
    std::string text;
    if (!ReadFileToString(report.path, &text, kMaxReportSize)) {
      ++outcome.failed;
      continue;
    }
    std::string body = BuildCrashUploadBody(report, text, kBoundary);
    if (settings.compress) {
      std::optional<std::string> compressed = GzipCompress(body);
      if (!compressed) {
        ++outcome.failed;
        continue;
      }
      body = std::move(*compressed);
    }
    std::optional<std::string> upload_id =
        Post(settings.url, body, settings.compress);
    // The upload counts only once the log lists it, because the log is what the next round checks.
    if (!upload_id ||
        !RecordCrashUpload(dump_directory,
                           {Time::Now(), *upload_id, report.id})) {
      ++outcome.failed;
      continue;
    }
    ++outcome.uploaded;
    ++recent;
  }
  return outcome;
}

}  // namespace engine
