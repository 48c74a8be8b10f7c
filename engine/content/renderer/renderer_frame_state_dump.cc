// A frame's dump of its renderer's state into a file the main process opened:
// one "key: value" line each for the process, the frame, its document and
// the script heap.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

void RendererFrame::RegisterStateDumpControl() {
  control_.On<frame_control::WriteStateDump>(BindRepeating(
      &RendererFrame::OnWriteStateDump, weak_factory_.GetWeakPtr()));
}

void RendererFrame::OnWriteStateDump(
    StateDumpRequestRecord record,
    ipc::ReplyCallback<StateDumpReplyRecord> reply) {
  if (!record.file.is_valid()) {
    std::move(reply).Run(StateDumpReplyRecord{false});
    return;
  }
  v8::HeapStatistics heap;
  isolate_->GetHeapStatistics(&heap);
  std::string text;
  text += "process: " + std::to_string(getpid()) + "\n";
  text += "frameRoutingId: " + std::to_string(routing_id_) + "\n";
  text += "url: " + GetDocumentUrl() + "\n";
  text += "origin: " + GetSecurityOrigin() + "\n";
  text += "scriptHeapUsed: " + std::to_string(heap.used_heap_size()) + "\n";
  text += "scriptHeapTotal: " + std::to_string(heap.total_heap_size()) + "\n";
  const bool written = WriteAll(record.file.get(), text);
  std::move(reply).Run(StateDumpReplyRecord{written});
}

}  // namespace engine
