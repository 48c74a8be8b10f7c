// The checks of a page's form submission: what method, body and content
// type a renderer may ask a navigation to carry.
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/browser/clipboard_host_impl.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/process_access_policy.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/interfaces/clipboard_host.h"
#include "engine/net/upload_body.h"

namespace engine {
namespace {

// The largest form body a page may post; the renderer refuses larger
// forms itself, so only a forged record carries one.
constexpr size_t kMaxFormBodyBytes = 16 * 1024 * 1024;

// A renderer needs one clipboard connection; a few more are let be (a
// document's replacement asks again), not an unbounded number.
constexpr size_t kMaxClipboardHosts = 8;

}  // namespace

bool RenderFrameHostImpl::CheckFormSubmission(
    const CanonicalUrl& url,
    const BeginNavigationRecord& record,
    scoped_refptr<UploadBody>* post_body) {
  if (record.method == "GET") {
    if (!record.body.empty() || !record.content_type.empty()) {
      BadMessage("a GET navigation with a body");
      return false;
    }
    return true;
  }
  if (record.method != "POST") {
    BadMessage("a navigation with a method no form has");
    return false;
  }
  if (!url.SchemeIsHttpOrHttps()) {
    BadMessage("a POST navigation to a URL that is not http or https");
    return false;
  }
  if (record.content_type != "application/x-www-form-urlencoded") {
    BadMessage("a POST navigation with a content type no form sends");
    return false;
  }
  if (record.body.size() > kMaxFormBodyBytes) {
    BadMessage("a POST navigation with an oversized body");
    return false;
  }
  auto body = MakeRefCounted<UploadBody>();
  body->AppendBytes(
      std::vector<uint8_t>(record.body.begin(), record.body.end()));
  *post_body = std::move(body);
  return true;
}

void RenderFrameHostImpl::ExecuteEditCommand(const std::string& command,
                                             const std::string& text) {
  control_.Send<frame_control::ExecuteEditCommand>(
      EditCommandRecord{command, text});
}

void RenderFrameHostImpl::OnRunFileChooser(
    FileChooserRecord record,
    ipc::ReplyCallback<FileChooserReply> reply) {
  if (record.accept_types.size() > kMaxFileChooserAcceptTypes) {
    BadMessage("a file chooser with too many accepted types");
    return;
  }
  for (const std::string& type : record.accept_types) {
    if (type.empty() || type.size() > kMaxFileChooserAcceptTypeBytes) {
      BadMessage("a file chooser with an empty or oversized accepted type");
      return;
    }
  }
  WebContents* contents = GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  // One chooser at a time, for a current document; else a cancel.
  if (!hooks || committed_id_ == 0 || node_->current_frame_host() != this ||
      file_chooser_open_) {
    std::move(reply).Run(FileChooserReply{});
    return;
  }
  file_chooser_open_ = true;
  const FileChooserMode mode = record.mode;
  hooks->RunFileChooser(
      this, mode, record.accept_types,
      BindOnce(
          [](WeakPtr<RenderFrameHostImpl> host, FileChooserMode mode,
             ipc::ReplyCallback<FileChooserReply> reply,
             const std::vector<NativePath>& paths) {
            FileChooserReply answer;
            if (host) {
              host->file_chooser_open_ = false;
              for (const NativePath& path : paths) {
                // Only absolute paths, and one unless several were asked.
                if (!path.IsAbsolute())
                  continue;
                if (mode == FileChooserMode::kOpen && !answer.paths.empty())
                  break;
                // The page sees what the file was when chosen.
                ChosenFileInfoRecord info;
                if (!DescribeChosenFile(path, &info))
                  continue;
                // The page may read what the user gave it.
                GetProcessAccessPolicy().GrantReadFile(host->GetProcessId(),
                                                       path);
                answer.paths.push_back(path.value());
                answer.files.push_back(info);
              }
            }
            std::move(reply).Run(std::move(answer));
          },
          weak_factory_.GetWeakPtr(), mode, std::move(reply)));
}

void RenderFrameHostImpl::AddClipboardBinder(FrameInterfaceBinderMap* binders) {
  if (binders->Has(ClipboardHost::kName))
    return;
  binders->Add(
      ClipboardHost::kName,
      BindRepeating(
          [](WeakPtr<RenderFrameHostImpl> host, RenderFrameHost*,
             ipc::ScopedEndpoint end) {
            if (!host || host->clipboard_hosts_.size() >= kMaxClipboardHosts)
              return;  // the end closes
            host->clipboard_hosts_.push_back(
                std::make_unique<ClipboardHostImpl>(
                    ipc::PendingReceiver<ClipboardHost>(std::move(end))));
          },
          weak_factory_.GetWeakPtr()));
}

}  // namespace engine
