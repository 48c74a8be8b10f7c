// Serving a frame's page requests: navigator, clipboard text, fullscreen,
// notifications, the pointer and keyboard locks.
#include "engine/content/browser/render_frame_host_page_requests.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/user_agent.h"
#include "engine/content/interfaces/frame_fullscreen_messages.h"
#include "engine/content/interfaces/frame_lock_requests.h"
#include "engine/os/clipboard.h"

namespace engine {
namespace {

// How long a user's gesture lets the page do what needs one.
constexpr TimeDelta kUserActivationLifetime = TimeDelta::FromSeconds(5);
// The product token of the user agent when the embedder names none.
constexpr char kDefaultProduct[] = "Vornelle";

// Answers a frame's page requests and keeps the state they depend on: the last user gesture,
// whether the frame is fullscreen, and which document holds the pointer or keyboard lock. A
// renderer's connection reaches PageRequests through the binder map, and Serve attaches a handler
// to each message. Handlers check the record, then the document and, where one is needed, the
// gesture, and pass what remains to the embedder. Its answer may come after a navigation, so
// callbacks compare the committed document id with the one that asked before they change any state
// or say yes. NavigatorInfoFor separately gathers the values a document's navigator shows.
ContentBrowserClient* BrowserClient() {
  ContentClient* content = GetContentClient();
  return content ? content->browser() : nullptr;
}

}  // namespace

// Lists the locale first and then its bare language: "de-AT" gives "de-AT" and "de", "pt_BR" gives
// "pt_BR" and "pt", "fr" gives only "fr". An empty locale counts as "en-US", so the list has at
// least one entry.
std::vector<std::string> NavigatorLanguagesForLocale(
    const std::string& locale) {
  std::vector<std::string> languages;
  languages.push_back(locale.empty() ? "en-US" : locale);
  // This refers into the vector, so it must not be used after the next push_back, which may move
  // the strings. The substr below makes its copy before the vector grows.
  const std::string& first = languages.front();
  const size_t dash = first.find_first_of("-_");
  // A locale that begins with a separator, such as "-US", would otherwise add an empty language.
  if (dash != std::string::npos && dash > 0)
    languages.push_back(first.substr(0, dash));
  return languages;
}

// Each new gesture starts the lifetime again from now.
void RenderFrameHostImpl::NotifyUserActivation() {
  last_user_activation_ = TimeTicks::Now();
}

// A gesture at second 10 counts until just before second 15. Asking does not use it up, so one
// click can serve several requests in that time. The null test keeps a frame that never had a
// gesture from being measured against an unset time.
bool RenderFrameHostImpl::HasTransientUserActivation() const {
  return !last_user_activation_.is_null() &&
         TimeTicks::Now() - last_user_activation_ < kUserActivationLifetime;
}

void RenderFrameHostImpl::LeaveFullscreen() {
  if (!fullscreen_)
    return;
  // The flag is cleared before the embedder is told, so a call that comes back here meanwhile
  // returns at once and the embedder hears of each exit once.
  fullscreen_ = false;
  WebContents* contents = GetWebContents();
  if (WebContentsEmbedderHooks* hooks =
          contents ? contents->GetEmbedderHooks() : nullptr) {
    hooks->ExitFullscreenForPage(contents);
  }
}

// Leaves fullscreen from this side: the renderer is told first, if it is live, and then the state
// and the embedder follow through LeaveFullscreen. Should the renderer answer with an
// ExitFullscreen of its own, the flag is already clear and nothing happens twice.
void RenderFrameHostImpl::ExitFullscreenFromBrowser() {
  if (!fullscreen_)
    return;
  if (live_)
    control_.Send<frame_control::ExitFullscreen>(ExitFullscreenRecord{});
  LeaveFullscreen();
}

void RenderFrameHostImpl::AddPageRequestsBinder(
    FrameInterfaceBinderMap* binders) {
  // A binder already registered under this name is kept.
  if (binders->Has(FramePageRequests::kName))
    return;
  binders->Add(
      FramePageRequests::kName,
      BindRepeating(
          [](WeakPtr<RenderFrameHostImpl> host, RenderFrameHost*,
             ipc::ScopedEndpoint end) {
            // One connection per frame: a second request replaces the
            // first (a renderer keeps one; nothing is lost by replacing).
            if (!host)
              return;
            host->GetPageRequests()->BindRenderer(
                ipc::PendingReceiver<FramePageRequests>(std::move(end)));
          },
          weak_factory_.GetWeakPtr()));
}

// Made on first use and owned by the frame, which is why PageRequests can hold a plain pointer
// back to it.
RenderFrameHostImpl::PageRequests* RenderFrameHostImpl::GetPageRequests() {
  if (!page_requests_)
    page_requests_ = std::make_unique<PageRequests>(this);
  return page_requests_.get();
}

void RenderFrameHostImpl::BindPageRequestsForTesting(
    ipc::PendingReceiver<FramePageRequests> receiver) {
  GetPageRequests()->BindForTesting(std::move(receiver));
}

RenderFrameHostImpl::PageRequests::PageRequests(RenderFrameHostImpl* frame)
    : frame_(frame) {}

void RenderFrameHostImpl::PageRequests::BindRenderer(
    ipc::PendingReceiver<FramePageRequests> receiver) {
  receiver_.Bind(std::move(receiver));
  Serve(&receiver_);
}

// Uses a receiver of its own, so a test's connection does not replace the renderer's.
void RenderFrameHostImpl::PageRequests::BindForTesting(
    ipc::PendingReceiver<FramePageRequests> receiver) {
  test_receiver_.Bind(std::move(receiver));
  Serve(&test_receiver_);
}

// Unretained is enough because the receiver is a member of this same object, so its handlers go
// away with the object they point to. Callbacks given to the embedder have no such bond and hold
// weak pointers. A new message needs its handler added here, and both kinds of connection then
// serve it.
void RenderFrameHostImpl::PageRequests::Serve(
    ipc::Receiver<FramePageRequests>* receiver) {
  namespace m = frame_page_requests;
  receiver->On<m::WriteClipboardText>(BindRepeating(
      &PageRequests::OnWriteClipboardText, Unretained(this)));
  receiver->On<m::ReadClipboardText>(BindRepeating(
      &PageRequests::OnReadClipboardText, Unretained(this)));
  receiver->On<m::EnterFullscreen>(BindRepeating(
      &PageRequests::OnEnterFullscreen, Unretained(this)));
  receiver->On<m::ExitFullscreen>(BindRepeating(
      &PageRequests::OnExitFullscreen, Unretained(this)));
  receiver->On<m::RequestPointerLock>(BindRepeating(
      &PageRequests::OnRequestPointerLock, Unretained(this)));
  receiver->On<m::ExitPointerLock>(BindRepeating(
      &PageRequests::OnExitPointerLock, Unretained(this)));
  receiver->On<m::RequestKeyboardLock>(BindRepeating(
      &PageRequests::OnRequestKeyboardLock, Unretained(this)));
  receiver->On<m::UnlockKeyboard>(BindRepeating(
      &PageRequests::OnUnlockKeyboard, Unretained(this)));
  receiver->On<m::RequestNotificationPermission>(BindRepeating(
      &PageRequests::OnRequestNotificationPermission, Unretained(this)));
  receiver->On<m::ShowNotification>(BindRepeating(
      &PageRequests::OnShowNotification, Unretained(this)));
  receiver->On<m::ChangeCursor>(
      BindRepeating(&PageRequests::OnChangeCursor, Unretained(this)));
  receiver->On<m::ReportPreferredSize>(
      BindRepeating(&PageRequests::OnReportPreferredSize, Unretained(this)));
  receiver->On<m::RequestProtocolHandler>(BindRepeating(
      &PageRequests::OnRequestProtocolHandler, Unretained(this)));
  receiver->On<m::RequestPersistentStorage>(BindRepeating(
      &PageRequests::OnRequestPersistentStorage, Unretained(this)));
  receiver->On<m::SetBadge>(
      BindRepeating(&PageRequests::OnSetBadge, Unretained(this)));
  receiver->On<m::RequestMediaAccess>(BindRepeating(
      &PageRequests::OnRequestMediaAccess, Unretained(this)));
}

RenderFrameHostImpl::PageRequests::~PageRequests() = default;

// The user agent is settled in steps, each used only if the one before left it empty: the
// navigation's or the contents' override, then the client's full string, then one built from the
// product name.
NavigatorInfoRecord RenderFrameHostImpl::NavigatorInfoFor(
    const NavigationRequest* navigation) const {
  NavigatorInfoRecord info;
  ContentBrowserClient* client = BrowserClient();
  // A contents' own user agent, for documents of entries that use it: the
  // one a main-frame navigation sends, or the committed entry's.
  WebContents* contents = GetWebContents();
  // A sub-frame's navigation takes the other branch, so it follows the page's committed entry and
  // not a user agent of its own.
  if (navigation && node_->IsMainFrame()) {
    info.user_agent = navigation->user_agent();
  } else {
    const NavigationEntry* entry =
        contents ? contents->GetNavigationHistory().GetLastCommittedEntry()
                 : nullptr;
    // An entry can only have come from a contents, so contents is not null here.
    if (entry && entry->is_overriding_user_agent())
      info.user_agent = contents->GetUserAgentOverride();
  }
  if (client && info.user_agent.empty())
    info.user_agent = client->GetUserAgent();
  if (info.user_agent.empty()) {
    std::string product = client ? client->GetProduct() : std::string();
    info.user_agent =
        BuildUserAgentFromProduct(product.empty() ? kDefaultProduct : product);
  }
  // With no client the locale is empty, and the page sees "en-US" and "en".
  info.languages = NavigatorLanguagesForLocale(
      client ? client->GetApplicationLocale() : std::string());
  info.notification_permission = NotificationPermission();
  return info;
}

PageNotificationPermission RenderFrameHostImpl::NotificationPermission() const {
  // No notification service yet: every origin is refused.
  return PageNotificationPermission::kDenied;
}

// Tries the cheapest grounds first: a live frame with a committed document is required, then a
// recent gesture is enough for either permission, then a preference, and last the embedder is
// asked. With no contents or no hooks the answer is no.
bool RenderFrameHostImpl::PageRequests::MayUseClipboard(
    PermissionType type) const {
  if (!frame_->live_ || frame_->committed_id_ == 0)
    return false;
  if (frame_->HasTransientUserActivation())
    return true;
  WebContents* contents = frame_->GetWebContents();
  if (!contents)
    return false;
  // The preference opens writing only; a read without a gesture still has to go to the embedder.
  if (type == PermissionType::kClipboardSanitizedWrite &&
      contents->GetWebPreferences().javascript_can_access_clipboard) {
    return true;
  }
  WebContentsEmbedderHooks* hooks = contents->GetEmbedderHooks();
  return hooks && hooks->CheckPagePermission(frame_, type);
}

void RenderFrameHostImpl::PageRequests::OnWriteClipboardText(
    PageClipboardTextRecord record,
    ipc::ReplyCallback<PageRequestReply> reply) {
  // The text must be known to be UTF-8 before it is converted for the clipboard below. A bad
  // record gets no reply at all.
  if (record.text.size() > kMaxPageClipboardTextBytes ||
      !IsStringUTF8(record.text)) {
    frame_->BadMessage("clipboard text too long or not UTF-8");
    return;
  }
  // The answer starts as a refusal, and allowed is set only once the text has been written.
  PageRequestReply answer;
  if (MayUseClipboard(PermissionType::kClipboardSanitizedWrite)) {
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteText(UTF8ToUTF16(record.text));
    answer.allowed = true;
  }
  std::move(reply).Run(std::move(answer));
}

void RenderFrameHostImpl::PageRequests::OnReadClipboardText(
    PageRequestEmptyRecord,
    ipc::ReplyCallback<PageRequestReply> reply) {
  PageRequestReply answer;
  // The clipboard is not touched unless the read is allowed. A page can tell a refusal from an
  // empty clipboard by the flag: the second comes back allowed, with empty text.
  if (MayUseClipboard(PermissionType::kClipboardReadWrite)) {
    answer.allowed = true;
    answer.text =
        UTF16ToUTF8(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste));
  }
  std::move(reply).Run(std::move(answer));
}

void RenderFrameHostImpl::PageRequests::OnEnterFullscreen(
    PageRequestEmptyRecord,
    ipc::ReplyCallback<PageRequestReply> reply) {
  WebContents* contents = frame_->GetWebContents();
  // This comes before the gesture test, so going from one fullscreen element to another needs no
  // new click.
  if (frame_->fullscreen_) {
    // Already: another element of the same document.
    std::move(reply).Run(PageRequestReply{true, std::string()});
    return;
  }
  if (!contents || !frame_->CanNavigateInDocument() ||
      !frame_->HasTransientUserActivation()) {
    std::move(reply).Run(PageRequestReply{});
    return;
  }
  WebContentsEmbedderHooks* hooks = contents->GetEmbedderHooks();
  // With no embedder hooks there is nobody to ask, so the request is granted on the spot.
  if (!hooks) {
    frame_->fullscreen_ = true;
    std::move(reply).Run(PageRequestReply{true, std::string()});
    return;
  }
  // The answer may come later: it holds only for the document that asked,
  // in a frame that still lives.
  auto answer = BindOnce(
      [](WeakPtr<RenderFrameHostImpl> frame, int64_t document,
         ipc::ReplyCallback<PageRequestReply> reply, bool allowed) {
        // If the frame is gone, is no longer live or shows another document, the page is refused
        // and fullscreen_ stays as it was, even when the embedder said yes.
        if (!frame || frame->committed_id_ != document || !frame->live_) {
          std::move(reply).Run(PageRequestReply{});
          return;
        }
        // Set before the reply goes out, so that an exit the page sends on hearing it finds the
        // flag up.
        if (allowed)
          frame->fullscreen_ = true;
        std::move(reply).Run(PageRequestReply{allowed, std::string()});
      },
      frame_->weak_factory_.GetWeakPtr(), frame_->committed_id_,
      std::move(reply));
  hooks->RequestFullscreenForPage(frame_, std::move(answer));
}

void RenderFrameHostImpl::PageRequests::OnExitFullscreen(
    PageRequestEmptyRecord) {
  frame_->LeaveFullscreen();
}

// Grants the pointer lock per document, using two ids. When document 7 gets the lock, the lock id
// is 7 and the unlocked id 0; when it lets go, they become 0 and 7, and it may ask again without a
// gesture. After document 8 commits, neither id matches and a gesture is needed.
void RenderFrameHostImpl::PageRequests::OnRequestPointerLock(
    PageRequestEmptyRecord,
    ipc::ReplyCallback<PageRequestReply> reply) {
  WebContents* contents = frame_->GetWebContents();
  const int64_t document = frame_->committed_id_;
  // Zero means no committed document and also no lock, so without the first test a frame with no
  // document would seem to hold the lock.
  if (document != 0 && pointer_lock_document_ == document) {
    std::move(reply).Run(PageRequestReply{true, std::string()});
    return;
  }
  const bool user_gesture = frame_->HasTransientUserActivation();
  const bool unlocked_by_page =
      document != 0 && pointer_unlocked_document_ == document;
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  if (!hooks || !frame_->CanNavigateInDocument() ||
      !(user_gesture || unlocked_by_page)) {
    std::move(reply).Run(PageRequestReply{});
    return;
  }
  // The answer holds only for the document that asked.
  auto answer = BindOnce(
      [](WeakPtr<PageRequests> requests, int64_t document,
         ipc::ReplyCallback<PageRequestReply> reply, bool allowed) {
        if (!requests || requests->frame_->committed_id_ != document ||
            !requests->frame_->live_) {
          std::move(reply).Run(PageRequestReply{});
          return;
        }
        if (allowed) {
          requests->pointer_lock_document_ = document;
          requests->pointer_unlocked_document_ = 0;
        }
        std::move(reply).Run(PageRequestReply{allowed, std::string()});
      },
      weak_factory_.GetWeakPtr(), document, std::move(reply));
  // Both grounds are passed on separately, so the embedder can tell a fresh gesture from a page
  // taking back a lock it gave up itself.
  hooks->RequestPointerLock(frame_, user_gesture, unlocked_by_page,
                            std::move(answer));
}

void RenderFrameHostImpl::PageRequests::OnExitPointerLock(
    PageRequestEmptyRecord) {
  const int64_t document = frame_->committed_id_;
  // Only the holder's exit counts. A stray one must not mark the document as having unlocked,
  // since that mark lets it lock again without a gesture.
  if (document == 0 || pointer_lock_document_ != document)
    return;
  pointer_lock_document_ = 0;
  pointer_unlocked_document_ = document;
}

void RenderFrameHostImpl::PageRequests::OnRequestKeyboardLock(
    PageKeyboardLockRecord record,
    ipc::ReplyCallback<PageRequestReply> reply) {
  WebContents* contents = frame_->GetWebContents();
  const int64_t document = frame_->committed_id_;
  if (document != 0 && keyboard_lock_document_ == document) {
    std::move(reply).Run(PageRequestReply{true, std::string()});
    return;
  }
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  // Unlike the pointer lock, this needs no gesture but is kept to the main frame.
  if (!hooks || !frame_->CanNavigateInDocument() || frame_->GetParent()) {
    std::move(reply).Run(PageRequestReply{});
    return;
  }
  auto answer = BindOnce(
      [](WeakPtr<PageRequests> requests, int64_t document,
         ipc::ReplyCallback<PageRequestReply> reply, bool allowed) {
        if (!requests || requests->frame_->committed_id_ != document ||
            !requests->frame_->live_) {
          std::move(reply).Run(PageRequestReply{});
          return;
        }
        // Storing the document id and not a plain flag makes the lock lapse by itself: after the
        // next commit the ids no longer match.
        if (allowed)
          requests->keyboard_lock_document_ = document;
        std::move(reply).Run(PageRequestReply{allowed, std::string()});
      },
      weak_factory_.GetWeakPtr(), document, std::move(reply));
  hooks->RequestKeyboardLock(frame_, record.escape_key_locked,
                             std::move(answer));
}

void RenderFrameHostImpl::PageRequests::OnUnlockKeyboard(
    PageRequestEmptyRecord) {
  // No check of the holder is needed, since clearing an id that is already zero changes nothing.
  keyboard_lock_document_ = 0;
}

void RenderFrameHostImpl::PageRequests::OnRequestNotificationPermission(
    PageRequestEmptyRecord,
    ipc::ReplyCallback<PageNotificationPermissionReply> reply) {
  ContentBrowserClient* client = BrowserClient();
  // With no client to ask, or no document to ask for, the page gets the frame's standing
  // permission at once.
  if (!client || !frame_->live_ || frame_->committed_id_ == 0) {
    std::move(reply).Run(
        PageNotificationPermissionReply{frame_->NotificationPermission()});
    return;
  }
  // The embedder decides; the answer holds only for the document that
  // asked, in a frame that still lives.
  client->RequestNotificationPermission(
      frame_,
      BindOnce(
          [](WeakPtr<RenderFrameHostImpl> frame, int64_t document,
             ipc::ReplyCallback<PageNotificationPermissionReply> reply,
             bool granted) {
            // A grant that arrives for a document since replaced is reported as denied, so the
            // next document does not inherit it.
            const bool current =
                frame && frame->committed_id_ == document && frame->live_;
            std::move(reply).Run(PageNotificationPermissionReply{
                current && granted ? PageNotificationPermission::kGranted
                                   : PageNotificationPermission::kDenied});
          },
          frame_->weak_factory_.GetWeakPtr(), frame_->committed_id_,
          std::move(reply)));
}

void RenderFrameHostImpl::PageRequests::OnShowNotification(
    PageNotificationRecord record,
    ipc::ReplyCallback<PageRequestReply> reply) {
  // Each text is measured by itself against the same byte limit, so three that just fit are
  // accepted together.
  if (record.title.size() > kMaxNotificationTextBytes ||
      record.body.size() > kMaxNotificationTextBytes ||
      record.tag.size() > kMaxNotificationTextBytes) {
    frame_->BadMessage("a notification's text is too long");
    return;
  }
  std::move(reply).Run(PageRequestReply{false, std::string()});
}

}  // namespace engine
