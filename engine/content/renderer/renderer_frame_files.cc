// The frame's side of FrameFileHost: form submissions naming chosen files
// and reads of a chosen file's bytes, both answered by the main process.
#include <string>
#include <utility>
#include <vector>

#include "engine/content/renderer/renderer_frame.h"

namespace engine {

// Connects on first use and keeps the remote, so form submissions and file reads go through one
// pipe. Messages sent right after binding wait in the pipe until the other end is picked up.
ipc::Remote<FrameFileHost>& RendererFrame::GetFileHost() {
  if (!file_host_) {
    file_host_ = std::make_unique<ipc::Remote<FrameFileHost>>();
    auto receiver = file_host_->BindNewPipeAndPassReceiver();
    GetBrowserInterface(FrameFileHost::kName, receiver.PassEndpoint());
  }
  return *file_host_;
}

void RendererFrame::SubmitFormWithParts(const CanonicalUrl& url,
                                        std::string content_type,
                                        std::vector<FormBodyPartRecord> parts) {
  if (!url.SchemeIsHttpOrHttps())
    return;
  GetFileHost().Send<FrameFileHostSubmitForm>(FormSubmissionRecord{
      url.spec(), std::move(content_type), std::move(parts)});
}

bool RendererFrame::ReadChosenFile(const std::string& path,
                                   uint64_t offset,
                                   uint64_t length,
                                   std::string* bytes) {
  // The limit is inclusive, and a longer request fails here without a round trip to the main
  // process.
  if (length > kMaxChosenFileReadBytes)
    return false;
  // Blocks this thread until the reply comes or the call fails.
  ipc::CallResult<ChosenFileReadReply> result =
      GetFileHost().CallSync<FrameFileHostReadChosenFile>(
          ChosenFileReadRecord{path, offset, length});
  // The call can fail, or it can succeed with a reply that says no. Either way *bytes keeps what
  // it held.
  if (!result.ok() || !result.reply.ok)
    return false;
  *bytes = std::move(result.reply.bytes);
  return true;
}

}  // namespace engine
