// The main process's side of FramePageRequests for one frame: navigator's
// user agent and languages, the page's clipboard text, fullscreen,
// notifications and the pointer and keyboard locks. Every answer is decided
// here from the main process's own state (its record of the user's input to
// the frame, the page's preferences, the embedder's hooks), never from what
// the renderer claims.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_PAGE_REQUESTS_H_
#define ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_PAGE_REQUESTS_H_

#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/common/permission_type.h"
#include "engine/content/interfaces/frame_lock_requests.h"
#include "engine/content/interfaces/frame_page_hooks.h"
#include "engine/content/interfaces/frame_media_requests.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/receiver.h"

namespace engine {

// The languages navigator reports for the application locale `locale`
// ("en-US" gives "en-US", "en"); "en-US" when it is empty.
std::vector<std::string> NavigatorLanguagesForLocale(const std::string& locale);

// Owned by its RenderFrameHostImpl; messages stop when it goes. Threading:
// the UI thread.
class RenderFrameHostImpl::PageRequests {
 public:
  explicit PageRequests(RenderFrameHostImpl* frame);
  PageRequests(const PageRequests&) = delete;
  PageRequests& operator=(const PageRequests&) = delete;
  ~PageRequests();

  // The renderer's connection; a new one replaces the last (the lock state
  // stays).
  void BindRenderer(ipc::PendingReceiver<FramePageRequests> receiver);
  // The connection of ContentTestApi::FirePageRequest beside the renderer's
  // (a new one replaces the last): its records pass the same checks and
  // reach the same handlers.
  void BindForTesting(ipc::PendingReceiver<FramePageRequests> receiver);

 private:
  // Serves every method of FramePageRequests on `receiver`.
  void Serve(ipc::Receiver<FramePageRequests>* receiver);
  void OnWriteClipboardText(PageClipboardTextRecord record,
                            ipc::ReplyCallback<PageRequestReply> reply);
  void OnReadClipboardText(PageRequestEmptyRecord record,
                           ipc::ReplyCallback<PageRequestReply> reply);
  void OnEnterFullscreen(PageRequestEmptyRecord record,
                         ipc::ReplyCallback<PageRequestReply> reply);
  void OnExitFullscreen(PageRequestEmptyRecord record);
  void OnRequestPointerLock(PageRequestEmptyRecord record,
                            ipc::ReplyCallback<PageRequestReply> reply);
  void OnExitPointerLock(PageRequestEmptyRecord record);
  void OnRequestKeyboardLock(PageKeyboardLockRecord record,
                             ipc::ReplyCallback<PageRequestReply> reply);
  void OnUnlockKeyboard(PageRequestEmptyRecord record);
  void OnRequestNotificationPermission(
      PageRequestEmptyRecord record,
      ipc::ReplyCallback<PageNotificationPermissionReply> reply);
  void OnShowNotification(PageNotificationRecord record,
                          ipc::ReplyCallback<PageRequestReply> reply);
  // What the page reports or asks beyond these (frame_page_hooks.h;
  // render_frame_host_page_hooks.cc).
  void OnChangeCursor(PageCursor cursor);
  void OnReportPreferredSize(PagePreferredSizeRecord record);
  void OnRequestProtocolHandler(PageProtocolHandlerRecord record,
                                ipc::ReplyCallback<PageRequestReply> reply);
  void OnRequestPersistentStorage(PageRequestEmptyRecord record,
                                  ipc::ReplyCallback<PageRequestReply> reply);
  void OnSetBadge(PageBadgeRecord record);
  // A page's media request (render_frame_host_media_requests.cc).
  void OnRequestMediaAccess(PageMediaAccessRecord record,
                            ipc::ReplyCallback<PageMediaAccessReply> reply);
  // Whether the page may use the clipboard this way now: with transient
  // user activation, or with the embedder's permission of `type`.
  bool MayUseClipboard(PermissionType type) const;

  RenderFrameHostImpl* const frame_;
  ipc::Receiver<FramePageRequests> receiver_;
  ipc::Receiver<FramePageRequests> test_receiver_;
  // The document (its navigation id) that holds the pointer lock, and the
  // one that released its last lock itself; 0 for none.
  int64_t pointer_lock_document_ = 0;
  int64_t pointer_unlocked_document_ = 0;
  // The document that holds the keyboard lock; 0 for none.
  int64_t keyboard_lock_document_ = 0;
  WeakPtrFactory<PageRequests> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_PAGE_REQUESTS_H_
