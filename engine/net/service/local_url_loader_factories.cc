// The file: and data: loaders.
#include "engine/net/service/local_url_loader_factories.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "engine/base/retry_on_eintr.h"
#include "engine/base/string_util.h"
#include "engine/net/http_response_head_parser.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/pipe_body_job.h"

namespace engine {

namespace {

// Encodes one path segment, not a whole path: '/' is escaped as well. Bytes outside the plain set
// become a percent sign and two hex digits, so "a b#.txt" gives "a%20b%23.txt" and the two UTF-8
// bytes of "é" give "%C3%A9".
std::string PercentEncodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a signed char above 0x7F would be negative and make the shift below
  // index outside kHex.
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                 c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Escapes both kinds of quote, so the result fits in text and in quoted attributes. One pass over
// the input means the '&' of an inserted entity is not escaped again.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The type of a file by its extension; empty when unknown (the reader may
// sniff the bytes).
std::string MimeTypeForPath(const std::string& path) {
  // clang-format off
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {"css", "text/css"},         {"gif", "image/gif"},
      {"htm", "text/html"},        {"html", "text/html"},
      {"jpeg", "image/jpeg"},      {"jpg", "image/jpeg"},
      {"js", "text/javascript"},   {"json", "application/json"},
      {"mjs", "text/javascript"},  {"pdf", "application/pdf"},
      {"png", "image/png"},        {"svg", "image/svg+xml"},
      {"txt", "text/plain"},       {"wasm", "application/wasm"},
      {"webp", "image/webp"},      {"xml", "text/xml"},
  };
  // clang-format on
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "/a.b/readme" has no extension.
  // "/x/archive.tar.GZ" yields "gz", which is not in the table and gives an empty type.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string();
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [name, type] : kTypes) {
    if (extension == name)
      return type;
  }
  return std::string();
}

// ENOTDIR counts as not found because it means a file stands where the path needs a directory, as
// in "/a.txt/b". Errors without a case here become the general failure.
int NetErrorForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kNetErrorFileNotFound;
    case EACCES:
    case EPERM:
      return kNetErrorAccessDenied;
  }
  return kNetErrorFailed;
}

// Makes up a successful HTTP-style head for content that has no HTTP response behind it. With an
// empty type the Content-Type header is left out rather than sent blank.
LoaderResponseHead OkHead(std::string mime_type) {
  LoaderResponseHead head;
  head.status_code = 200;
  head.status_text = "OK";
  head.mime_type = std::move(mime_type);
  if (!head.mime_type.empty())
    head.headers.AddHeader("Content-Type", head.mime_type);
  return head;
}

// Serves either a file's bytes or a generated HTML listing of a directory. Open() settles which
// and must succeed before Read(), which then goes by whether fd_ holds a descriptor.
class FileBodySource : public BodySource {
 public:
  FileBodySource(NativePath path, std::string url_path, FileAccessPolicy policy)
      : path_(std::move(path)),
        url_path_(std::move(url_path)),
        policy_(std::move(policy)) {}
  ~FileBodySource() override {
    if (fd_ >= 0)
      close(fd_);
  }

  int Open(LoaderResponseHead* head) override {
    // The policy is asked before the file system is touched, so a refused path gives the same
    // error whether or not it exists. An unset policy refuses nothing.
    if (policy_ && !policy_.Run(path_))
      return kNetErrorAccessDenied;
    struct stat info;
    // Directories must be told apart before open(): opening one read-only succeeds, but reading
    // from its descriptor fails.
    if (stat(path_.value().c_str(), &info) != 0)
      return NetErrorForErrno(errno);
    if (S_ISDIR(info.st_mode)) {
      int error = ListDirectory();
      if (error != kNetOk)
        return error;
      *head = OkHead("text/html");
      head->charset = "utf-8";
      // The listing is complete in memory by now, so its exact length is known.
      head->content_length = static_cast<int64_t>(listing_.size());
      return kNetOk;
    }
    fd_ = RetryOnEintr(
        [&] { return open(path_.value().c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd_ < 0)
      return NetErrorForErrno(errno);
    *head = OkHead(MimeTypeForPath(path_.value()));
    head->content_length = static_cast<int64_t>(info.st_size);
    return kNetOk;
  }

  // Returns the number of bytes copied, 0 at the end of the body, or a net error in the same
  // return value when read() fails.
  int64_t Read(char* data, size_t size) override {
    if (fd_ < 0) {
      // Once the whole listing is handed out the remainder is 0, so further calls keep returning
      // 0.
      size_t take = std::min(size, listing_.size() - listing_offset_);
      std::copy_n(listing_.data() + listing_offset_, take, data);
      listing_offset_ += take;
      return static_cast<int64_t>(take);
    }
    ssize_t got = RetryOnEintr([&] { return read(fd_, data, size); });
    return got < 0 ? NetErrorForErrno(errno) : got;
  }

 private:
  // Builds the whole page into listing_. Names are percent-encoded where they go into a link and
  // HTML-escaped where they are shown.
  int ListDirectory() {
    DIR* directory = opendir(path_.value().c_str());
    if (!directory)
      return NetErrorForErrno(errno);
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      struct stat info;
      // stat() follows symbolic links, so a link to a directory is listed as a directory. An entry
      // that cannot be examined, such as a dangling link, is still listed, as a plain file.
      bool is_directory =
          stat(path_.Append(name).value().c_str(), &info) == 0 &&
          S_ISDIR(info.st_mode);
      entries.emplace_back(std::move(name), is_directory);
    }
    closedir(directory);
    // Orders by the bytes of the name, so uppercase ASCII comes before lowercase and directories
    // are mixed in with files.
    std::sort(entries.begin(), entries.end());
    // Links relative to the directory itself, with or without its slash.
    std::string base;
    // A reader resolves relative links against everything up to the last slash. For "/dir/sub"
    // that is "/dir/", so links need the prefix "sub/"; for "/dir/sub/" they need none.
    if (url_path_.empty() || url_path_.back() != '/') {
      size_t slash = url_path_.rfind('/');
      // The URL path is already encoded; decoding first keeps "a%20b" from turning into "a%2520b".
      base =
          PercentEncodeName(PercentDecode(url_path_.substr(slash + 1))) + "/";
    }
    std::string title = EscapeHtml(path_.value());
    listing_ = "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Index of " +
               title + "</title>\n<h1>Index of " + title + "</h1>\n<ul>\n";
    // With the prefix this becomes "sub/../", which still leads to the parent of the listed
    // directory.
    listing_ += "<li><a href=\"" + base + "../\">../</a></li>\n";
    for (const auto& [name, is_directory] : entries) {
      std::string suffix = is_directory ? "/" : "";
      listing_ += "<li><a href=\"" + base + PercentEncodeName(name) + suffix +
                  "\">" + EscapeHtml(name) + suffix + "</a></li>\n";
    }
    listing_ += "</ul>\n";
    return kNetOk;
  }

  const NativePath path_;
  const std::string url_path_;
  const FileAccessPolicy policy_;
  // Stays -1 for a directory, which is how Read() knows to serve listing_.
  int fd_ = -1;
  std::string listing_;
  size_t listing_offset_ = 0;
};

}  // namespace

// Accepts an empty host or "localhost", since another host would name a file on a different
// machine. The result is percent-decoded, so "/a%20b" becomes "/a b".
std::optional<NativePath> FilePathFromFileUrl(const CanonicalUrl& url) {
  if (!url.is_valid() || !url.SchemeIs("file"))
    return std::nullopt;
  std::string_view host = url.host();
  if (!host.empty() && host != "localhost")
    return std::nullopt;
  std::string_view path = url.path();
  if (path.empty() || path.front() != '/')
    return std::nullopt;
  std::string decoded = PercentDecode(path);
  // The path later goes to C calls that stop at the first NUL: "/a%00.txt" would otherwise open
  // "/a".
  if (decoded.find('\0') != std::string::npos)
    return std::nullopt;
  return NativePath(decoded);
}

// Splits at the first comma into type and data; later commas belong to the data. Returns nothing
// when the prefix or comma is missing or the base64 is malformed.
std::optional<DataUrlContent> ParseDataUrl(std::string_view spec) {
  constexpr std::string_view kPrefix = "data:";
  if (spec.size() < kPrefix.size())
    return std::nullopt;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(spec[i])) != kPrefix[i])
      return std::nullopt;
  }
  spec.remove_prefix(kPrefix.size());
  size_t comma = spec.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  std::string_view meta = spec.substr(0, comma);
  std::string_view body = spec.substr(comma + 1);
  // Drops the fragment. Without a '#', find() returns npos and substr() keeps the whole body.
  body = body.substr(0, body.find('#'));

  bool base64 = false;
  constexpr std::string_view kBase64 = ";base64";
  // The marker counts only at the very end of the type part, in any letter case, and is matched
  // before percent-decoding.
  if (meta.size() >= kBase64.size()) {
    std::string tail(meta.substr(meta.size() - kBase64.size()));
    for (char& c : tail)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == kBase64) {
      base64 = true;
      meta.remove_suffix(kBase64.size());
    }
  }
  DataUrlContent content;
  std::string type = PercentDecode(meta);
  // Parameters without a type apply to text/plain: ";charset=utf-8" is parsed as
  // "text/plain;charset=utf-8".
  if (type.empty() || type.front() == ';') {
    std::string charset;
    ParseContentType("text/plain" + type, &content.mime_type, &charset);
    // The US-ASCII default needs the type part to be entirely empty. With ";x=1" the charset stays
    // empty.
    content.charset = charset.empty() && type.empty() ? "US-ASCII" : charset;
  } else {
    ParseContentType(type, &content.mime_type, &content.charset);
    if (content.mime_type.empty())
      content.mime_type = "text/plain";
  }

  // Decoding comes before the base64 step, so escaped characters such as "%3D" for '=' and "%2B"
  // for '+' work there.
  std::string decoded = PercentDecode(body);
  if (!base64) {
    content.data = std::move(decoded);
    return content;
  }
  std::string compact;
  for (char c : decoded) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
      compact += c;
  }
  // Padding may be left out.
  while (compact.size() % 4 != 0)
    compact += '=';
  // Four base64 characters make three bytes, and the length is a multiple of four by now, so the
  // buffer fits the output exactly.
  std::string bytes(compact.size() / 4 * 3, '\0');
  int size =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(compact.data()),
                      static_cast<int>(compact.size()));
  if (size < 0)
    return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t padding = 0;
  // Counts at most two trailing '='. For "SGk=" the decoder reports 3 bytes, the padding is 1, and
  // the resize below leaves the 2 bytes "Hi".
  for (size_t i = compact.size(); i > 0 && compact[i - 1] == '=' && padding < 2;
       --i) {
    ++padding;
  }
  // Also rejects a lone leftover character: "A" was padded to "A===", whose first '=' is at 1,
  // before 4 - 2 = 2. Without padding, find() returns npos and the test is false.
  if (compact.find('=') < compact.size() - padding)
    return std::nullopt;  // padding inside the text
  bytes.resize(static_cast<size_t>(size) - padding);
  content.data = std::move(bytes);
  return content;
}

FileUrlLoaderFactory::FileUrlLoaderFactory(
    scoped_refptr<SingleThreadTaskRunner> io_task_runner,
    FileAccessPolicy policy)
    : io_task_runner_(std::move(io_task_runner)), policy_(std::move(policy)) {}

FileUrlLoaderFactory::~FileUrlLoaderFactory() = default;

// Bad requests also get a source, one that carries the error, so a job is started and reports to
// the client on every path.
std::unique_ptr<UrlLoader> FileUrlLoaderFactory::CreateLoaderAndStart(
    int32_t request_id,
    uint32_t options,
    ResourceRequestRecord request,
    UrlLoaderClient* client) {
  std::unique_ptr<BodySource> source;
  if (!request.url.is_valid()) {
    source = std::make_unique<FailingBodySource>(kNetErrorInvalidUrl);
  } else if (request.url.scheme() != "file") {
    source = std::make_unique<FailingBodySource>(kNetErrorUnknownUrlScheme);
  } else if (std::optional<NativePath> path =
                 FilePathFromFileUrl(request.url)) {
    // The source gets the decoded path for file access and the still encoded URL path for the
    // listing's links. The policy is not run here but in the source's Open().
    source = std::make_unique<FileBodySource>(
        std::move(*path), std::string(request.url.path()), policy_);
  } else {
    source = std::make_unique<FailingBodySource>(kNetErrorInvalidUrl);
  }
  return StartPipeBodyJob(io_task_runner_, std::move(source), client);
}

scoped_refptr<UrlLoaderFactory> FileUrlLoaderFactory::Clone() {
  return MakeRefCounted<FileUrlLoaderFactory>(io_task_runner_, policy_);
}

DataUrlLoaderFactory::DataUrlLoaderFactory(
    scoped_refptr<SingleThreadTaskRunner> io_task_runner)
    : io_task_runner_(std::move(io_task_runner)) {}

DataUrlLoaderFactory::~DataUrlLoaderFactory() = default;

// Parses the URL up front, so the whole decoded body is in memory before the job starts.
std::unique_ptr<UrlLoader> DataUrlLoaderFactory::CreateLoaderAndStart(
    int32_t request_id,
    uint32_t options,
    ResourceRequestRecord request,
    UrlLoaderClient* client) {
  std::unique_ptr<BodySource> source;
  std::optional<DataUrlContent> content;
  if (!request.url.is_valid()) {
    source = std::make_unique<FailingBodySource>(kNetErrorInvalidUrl);
  } else if (request.url.scheme() != "data") {
    source = std::make_unique<FailingBodySource>(kNetErrorUnknownUrlScheme);
  } else if ((content = ParseDataUrl(request.url.spec()))) {
    LoaderResponseHead head = OkHead(content->mime_type);
    head.charset = content->charset;
    if (!head.charset.empty()) {
      // OkHead() already added a Content-Type without the charset. Starting from an empty block
      // avoids two such headers; "data:,hi" ends up with just "text/plain;charset=US-ASCII".
      head.headers = ResponseHeaderBlock();
      head.headers.AddHeader("Content-Type",
                             head.mime_type + ";charset=" + head.charset);
    }
    source = std::make_unique<StringBodySource>(std::move(head),
                                                std::move(content->data));
  } else {
    source = std::make_unique<FailingBodySource>(kNetErrorInvalidUrl);
  }
  return StartPipeBodyJob(io_task_runner_, std::move(source), client);
}

scoped_refptr<UrlLoaderFactory> DataUrlLoaderFactory::Clone() {
  return MakeRefCounted<DataUrlLoaderFactory>(io_task_runner_);
}

}  // namespace engine
