// Serving a renderer's clipboard requests.
#include "engine/content/browser/clipboard_host_impl.h"

#include <utility>

#include "engine/base/bind.h"

namespace engine {

namespace {

// Answers the clipboard messages that arrive on one renderer's pipe. The constructor ties each
// message type to a handler: reads and clears go to free functions that need no host state, while
// writes go through OnWrite, which has ApplyWrite check the whole batch before a ClipboardWriter
// is given an item. A batch that fails the check is reported on the receiver as a bad message. The
// handlers work on the one instance behind Clipboard::Get(), so all connections share its content.
void ReadAvailableTypes(ClipboardBufferParams params,
                        ipc::ReplyCallback<ClipboardTypesReply> reply) {
  std::move(reply).Run({Clipboard::Get()->ReadAvailableTypes(params.buffer)});
}

void Read(ClipboardReadParams params,
          ipc::ReplyCallback<ClipboardReadReply> reply) {
  ClipboardReadReply answer;
  std::string data;
  // A name no format may have is simply not there.
  if (ClipboardFormat::Custom(params.format) &&
      Clipboard::Get()->Read(params.buffer, params.format, &data)) {
    answer.found = true;
    answer.data.assign(data.begin(), data.end());
  }
  // A format that is missing or badly named is answered too, with no data, since the caller may be
  // blocked in a sync call.
  std::move(reply).Run(std::move(answer));
}

void Clear(ClipboardBufferParams params) {
  Clipboard::Get()->Clear(params.buffer);
}

}  // namespace

ClipboardHostImpl::ClipboardHostImpl(
    ipc::PendingReceiver<ClipboardHost> receiver)
    : receiver_(std::move(receiver)) {
  receiver_.On<ClipboardHostReadAvailableTypes>(
      BindRepeating(&ReadAvailableTypes));
  receiver_.On<ClipboardHostRead>(BindRepeating(&Read));
  // Unretained holds here because receiver_, which stores the callback, is a member and goes with
  // this host.
  receiver_.On<ClipboardHostWrite>(
      BindRepeating(&ClipboardHostImpl::OnWrite, Unretained(this)));
  receiver_.On<ClipboardHostClear>(BindRepeating(&Clear));
}

ClipboardHostImpl::~ClipboardHostImpl() = default;

// static
bool ClipboardHostImpl::ApplyWrite(const ClipboardWriteParams& params,
                                   std::string* error) {
  *error = ValidateClipboardWrite(params);
  if (!error->empty())
    return false;
  ClipboardWriter writer(params.buffer);
  for (const ClipboardWriteItem& item : params.items) {
    // There is no default case: a kind without its own case would be skipped and the call would
    // still return true, so a new kind needs one here.
    switch (item.kind) {
      case ClipboardWriteKind::kText:
        writer.WriteText(item.text);
        break;
      case ClipboardWriteKind::kHtml:
        writer.WriteHtml(item.text, item.url);
        break;
      case ClipboardWriteKind::kRtf:
        writer.WriteRtf(std::string(item.data.begin(), item.data.end()));
        break;
      case ClipboardWriteKind::kBookmark:
        writer.WriteBookmark(item.text, item.url);
        break;
      case ClipboardWriteKind::kPng:
        writer.WritePng(item.data);
        break;
      case ClipboardWriteKind::kData:
        writer.WriteData(item.format,
                         std::string(item.data.begin(), item.data.end()));
        break;
      case ClipboardWriteKind::kWebData:
        writer.WriteWebCustomData(
            item.format, std::string(item.data.begin(), item.data.end()));
        break;
    }
  }
  return true;
}

void ClipboardHostImpl::OnWrite(ClipboardWriteParams params) {
  std::string error;
  if (!ApplyWrite(params, &error))
    receiver_.ReportBadMessage(error);
}

}  // namespace engine
