// The page's chosen files in the main process: form submissions whose body
// names them (read into the upload as file ranges) and reads of their bytes,
// both for paths the file chooser granted to the frame's process only.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/native_path.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/process_access_policy.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/net/upload_body.h"

namespace engine {
namespace {

// A renderer needs one connection per document; a few more are let be.
constexpr size_t kMaxFileHosts = 8;

// Accepts exactly "text/plain", or the multipart prefix followed by a boundary. The comparison is
// case-sensitive and allows no further parameters.
bool IsFormContentType(const std::string& type) {
  static constexpr char kMultipart[] = "multipart/form-data; boundary=";
  if (type == "text/plain")
    return true;
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  if (type.rfind(kMultipart, 0) != 0)
    return false;
  // A boundary a body can carry: 1 to 70 printable characters.
  const std::string boundary = type.substr(sizeof(kMultipart) - 1);
  if (boundary.empty() || boundary.size() > 70)
    return false;
  for (char c : boundary) {
    // Space and control characters, line breaks among them, fall below 0x21. Bytes of 0x80 and up
    // fail whether char is signed (negative) or unsigned (above 0x7E).
    if (c < 0x21 || c > 0x7E)
      return false;
  }
  return true;
}

}  // namespace

// static
bool RenderFrameHostImpl::DescribeChosenFile(const NativePath& path,
                                             ChosenFileInfoRecord* info) {
  struct stat status;
  // stat follows symbolic links, so a link to a regular file passes while a directory or pipe does
  // not. On failure `info` is left untouched.
  if (stat(path.value().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  info->size = static_cast<uint64_t>(status.st_size);
  // Milliseconds since the epoch, with the rest cut off: 5 s and 1,999,999 ns give 5000 + 1 =
  // 5001.
  info->last_modified = double(status.st_mtim.tv_sec) * 1000.0 +
                        double(status.st_mtim.tv_nsec / 1000000);
  return true;
}

void RenderFrameHostImpl::AddFileHostBinder(FrameInterfaceBinderMap* binders) {
  if (binders->Has(FrameFileHost::kName))
    return;
  binders->Add(
      FrameFileHost::kName,
      BindRepeating(
          [](WeakPtr<RenderFrameHostImpl> host, RenderFrameHost*,
             ipc::ScopedEndpoint end) {
            // With eight connections held, a ninth is dropped here and the earlier ones stay.
            if (!host || host->file_hosts_.size() >= kMaxFileHosts)
              return;  // the end closes
            auto receiver = std::make_unique<ipc::Receiver<FrameFileHost>>(
                ipc::PendingReceiver<FrameFileHost>(std::move(end)));
            receiver->On<FrameFileHostSubmitForm>(BindRepeating(
                &RenderFrameHostImpl::OnSubmitFormWithParts, host));
            receiver->On<FrameFileHostReadChosenFile>(
                BindRepeating(&RenderFrameHostImpl::OnReadChosenFile, host));
            // The host keeps the receiver, and with it the connection; both handlers are set
            // before it is stored.
            host->file_hosts_.push_back(std::move(receiver));
          },
          weak_factory_.GetWeakPtr()));
}

// Grants are looked up by process id, so they hold for the frame's whole process; OnRunFileChooser
// adds them. A relative path is refused before the policy is asked.
bool RenderFrameHostImpl::IsGrantedFile(const std::string& path) const {
  NativePath native(path);
  return native.IsAbsolute() &&
         GetProcessAccessPolicy().CanReadFile(GetProcessId(), native);
}

// Checks the whole record while building the body in the order of its parts, and navigates only
// once every part has passed.
void RenderFrameHostImpl::OnSubmitFormWithParts(FormSubmissionRecord record) {
  CanonicalUrl url(record.url);
  if (!url.is_valid() || !url.SchemeIsHttpOrHttps()) {
    BadMessage("a form submission to a URL that is not http or https");
    return;
  }
  if (!IsFormContentType(record.content_type)) {
    BadMessage("a form submission with a content type no form sends");
    return;
  }
  if (record.parts.size() > kMaxFormSubmissionParts) {
    BadMessage("a form submission with too many parts");
    return;
  }
  // Counts inline bytes only; a file part adds nothing to the sum.
  size_t bytes = 0;
  auto body = MakeRefCounted<UploadBody>();
  for (FormBodyPartRecord& part : record.parts) {
    if (part.file_path.empty()) {
      bytes += part.bytes.size();
      // Tested before the part is copied, so the body never grows past the limit.
      if (bytes > kMaxFormSubmissionBytes) {
        BadMessage("a form submission with an oversized body");
        return;
      }
      body->AppendBytes(
          std::vector<uint8_t>(part.bytes.begin(), part.bytes.end()));
      continue;
    }
    // A part is either inline bytes or a file, so one that carries both is refused like an
    // ungranted path.
    if (!part.bytes.empty() || !IsGrantedFile(part.file_path)) {
      BadMessage("a form submission naming a file the page was not given");
      return;
    }
    // Read when the request is sent (a file gone by then fails it).
    body->AppendFileRange(NativePath(part.file_path), 0,
                          UploadFileRange::kToEndOfFile, Time());
  }
  // Comes after the checks, so a bad record is reported even from a frame that may no longer
  // navigate.
  if (committed_id_ == 0 || node_->current_frame_host() != this)
    return;  // no document to submit from, or a frame on its way out
  BeginFormNavigation(url, std::move(body), std::move(record.content_type));
}

void RenderFrameHostImpl::BeginFormNavigation(const CanonicalUrl& url,
                                              scoped_refptr<UploadBody> body,
                                              std::string content_type) {
  // A main frame navigates through its contents, and without contents the submission is dropped; a
  // sub-frame navigates its own node.
  if (node_->IsMainFrame()) {
    if (auto* contents = GetWebContents()) {
      contents->BeginRendererNavigation(url, /*should_replace_entry=*/false,
                                        std::move(body),
                                        std::move(content_type));
    }
    return;
  }
  BeginSubFrameNavigation(url, std::move(body), std::move(content_type),
                          /*srcdoc=*/std::nullopt);
}

// Answers with up to `length` bytes from `offset`. A refused request is reported and its reply is
// not run.
void RenderFrameHostImpl::OnReadChosenFile(
    ChosenFileReadRecord record,
    ipc::ReplyCallback<ChosenFileReadReply> reply) {
  if (!IsGrantedFile(record.path)) {
    BadMessage("a read of a file the page was not given");
    return;
  }
  // Must precede the resize below, which allocates as much as the renderer asked for.
  if (record.length > kMaxChosenFileReadBytes) {
    BadMessage("an oversized read of a chosen file");
    return;
  }
  ChosenFileReadReply answer;
  if (FILE* file = std::fopen(record.path.c_str(), "rb")) {
    answer.bytes.resize(record.length);
    size_t got = 0;
    // A larger offset would not fit the signed off_t, so it is turned away before the cast.
    if (record.offset <= uint64_t(INT64_MAX) &&
        fseeko(file, off_t(record.offset), SEEK_SET) == 0) {
      got = std::fread(answer.bytes.data(), 1, answer.bytes.size(), file);
      answer.ok = !std::ferror(file);
    }
    std::fclose(file);
    // Trims the buffer to what was read: offset 6 and length 100 in a 10-byte file give 4 bytes,
    // still ok. An offset past the end gives an empty, successful answer.
    answer.bytes.resize(answer.ok ? got : 0);
  }
  std::move(reply).Run(std::move(answer));
}

}  // namespace engine
