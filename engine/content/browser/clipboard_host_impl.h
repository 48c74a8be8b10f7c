// The main process's side of ClipboardHost: answers one renderer's reads from
// the process's clipboard and applies its write batches, after checking them.
#ifndef ENGINE_CONTENT_BROWSER_CLIPBOARD_HOST_IMPL_H_
#define ENGINE_CONTENT_BROWSER_CLIPBOARD_HOST_IMPL_H_

#include "engine/content/interfaces/clipboard_host.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/receiver.h"

namespace engine {

// One per renderer connection, owned by whoever bound it (the render process
// host); messages stop when it is destroyed. A write that fails
// ValidateClipboardWrite is a bad message: reported, nothing written, the
// renderer cut off. Reads never block on anything but the clipboard's lock.
// Threading: the UI thread.
class ClipboardHostImpl {
 public:
  explicit ClipboardHostImpl(ipc::PendingReceiver<ClipboardHost> receiver);
  ClipboardHostImpl(const ClipboardHostImpl&) = delete;
  ClipboardHostImpl& operator=(const ClipboardHostImpl&) = delete;
  ~ClipboardHostImpl();

  // Writes |params| to the process's clipboard; false (and nothing written)
  // with the reason in |error| when it fails validation.
  static bool ApplyWrite(const ClipboardWriteParams& params,
                         std::string* error);

 private:
  void OnWrite(ClipboardWriteParams params);

  ipc::Receiver<ClipboardHost> receiver_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CLIPBOARD_HOST_IMPL_H_
