// A page's widget in the main process: input forwarding in the browser's
// order, checked acks, and the page's context-menu requests.
#include "engine/content/browser/render_widget_host.h"

#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/context_menu_params.h"

namespace engine {
namespace {

// Longest text of a context-menu request kept; longer ones are cut.
constexpr size_t kMaxMenuTextBytes = 64 * 1024;

// Cuts only between UTF-8 characters. Past the size check, text[size] is the first byte to be
// dropped, and while it is a continuation byte (10xxxxxx) the cut moves back. A three-byte
// character starting at 65535 has its second byte at 65536, so the cut steps to 65535, finds the
// lead byte there and drops the character whole.
std::string CutText(std::string text) {
  if (text.size() <= kMaxMenuTextBytes)
    return text;
  size_t size = kMaxMenuTextBytes;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
    --size;
  text.resize(size);
  return text;
}

// Fills the fields that mouse and wheel events share; ForwardWheelEvent adds the deltas itself.
// The sequence is left for SendEvent to set.
InputEventRecord MouseRecord(const MouseEvent& event) {
  InputEventRecord record;
  record.type = event.type;
  record.modifiers = event.modifiers;
  record.button = event.button;
  record.click_count = event.click_count;
  record.x = event.position_x;
  record.y = event.position_y;
  record.screen_x = event.screen_position_x;
  record.screen_y = event.screen_position_y;
  return record;
}

}  // namespace

RenderWidgetHost::RenderWidgetHost(RenderFrameHostImpl* frame)
    : frame_(frame) {}

RenderWidgetHost::~RenderWidgetHost() = default;

// Makes two pipes and hands their far ends to the renderer in one record: events go out through
// handler_, acks come back through host_. Until this has run, handler_ is unbound and the Forward
// methods refuse events. The ack callback is set before the record goes out, so no ack can arrive
// ahead of it.
void RenderWidgetHost::BindToRenderer(ipc::Remote<RendererControl>& control,
                                      int32_t page_routing_id) {
  BindWidgetInputRecord record;
  record.page_routing_id = page_routing_id;
  record.handler = handler_.BindNewPipeAndPassReceiver();
  record.host = host_.BindNewPipeAndPassRemote();
  host_.On<widget_input_handler_host::InputEventAck>(BindRepeating(
      &RenderWidgetHost::OnInputEventAck, weak_factory_.GetWeakPtr()));
  control.Send<renderer_control::BindWidgetInput>(std::move(record));
}

// Events still waiting are dropped without a call to OnInputEventAck, since their acks can no
// longer come.
void RenderWidgetHost::RenderProcessGone() {
  handler_.reset();
  host_.reset();
  pending_.clear();
}

bool RenderWidgetHost::ForwardMouseEvent(const MouseEvent& event) {
  if (!InputEvent::IsMouseType(event.type))
    return false;
  return SendEvent(std::make_unique<MouseEvent>(event), MouseRecord(event));
}

bool RenderWidgetHost::ForwardWheelEvent(const MouseWheelEvent& event) {
  if (event.type != InputEvent::kMouseWheel)
    return false;
  InputEventRecord record = MouseRecord(event);
  record.delta_x = event.delta_x;
  record.delta_y = event.delta_y;
  record.delta_unit = event.delta_unit;
  return SendEvent(std::make_unique<MouseWheelEvent>(event), record);
}

// Offers the key to the browser side first: the embedder's hook (or, without hooks, the Escape
// check), then the key press callbacks, and last the renderer. True means that someone took the
// key or that it was sent; with no renderer bound nobody is asked.
bool RenderWidgetHost::ForwardKeyboardEvent(const NativeKeyboardEvent& event) {
  if (!InputEvent::IsKeyboardType(event.type) || !handler_.is_bound())
    return false;
  WebContents* contents = frame_->GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  if (hooks) {
    // The embedder's listeners may end the page (and this widget) while
    // they run.
    auto weak = weak_factory_.GetWeakPtr();
    // A widget that went during the hook counts the key as handled, as no member may be touched
    // any more.
    if (hooks->PreHandleKeyboardEvent(contents, event) || !weak)
      return true;
  } else if (contents && contents->ExitPageFullscreenOnEscape(event)) {
    // No embedder: Escape still ends the page's fullscreen.
    return true;
  }
  // A callback may remove itself (or others) while it runs.
  std::vector<KeyPressEventCallback> callbacks = key_press_callbacks_;
  // Runs over the copy, so a callback removed by an earlier one in this loop is still called for
  // this key.
  for (const KeyPressEventCallback& callback : callbacks) {
    if (callback.Run(event))
      return true;
  }
  InputEventRecord record;
  record.type = event.type;
  record.modifiers = event.modifiers;
  record.windows_key_code = event.windows_key_code;
  record.dom_code = event.dom_code;
  record.dom_key = event.dom_key;
  // The text ends at its first zero character; what follows is not sent.
  for (char16_t c : event.text) {
    if (!c)
      break;
    record.text.push_back(c);
  }
  return SendEvent(std::make_unique<NativeKeyboardEvent>(event),
                   std::move(record));
}

// Committed text goes outside the event queue: it gets no sequence number, expects no ack and is
// not shown to observers.
bool RenderWidgetHost::ImeCommitText(const std::u16string& text) {
  if (!handler_.is_bound())
    return false;
  return handler_.Send<widget_input_handler::ImeCommitText>(
      ImeCommitTextRecord{text});
}

bool RenderWidgetHost::SendEvent(std::unique_ptr<InputEvent> event,
                                 InputEventRecord record) {
  if (!handler_.is_bound())
    return false;
  for (InputEventObserver& observer : observers_)
    observer.OnInputEvent(*event);
  // Only presses count as user activation; moves, releases and wheel events do not.
  if (event->type == InputEvent::kMouseDown ||
      event->type == InputEvent::kRawKeyDown ||
      event->type == InputEvent::kKeyDown) {
    frame_->NotifyUserActivation();
  }
  // A number is used up even when the send fails. If 7 fails, the next event is 8 and pending_
  // simply skips 7, which does no harm because acks are compared with the front entry, not
  // counted.
  record.sequence = ++last_sequence_;
  if (!handler_.Send<widget_input_handler::HandleInputEvent>(
          std::move(record))) {
    return false;
  }
  pending_.push_back(PendingEvent{last_sequence_, std::move(event)});
  return true;
}

// Acks must come in the order of sending, and match in both number and type. With 4 and 5 pending,
// an ack for 5 ends the renderer.
void RenderWidgetHost::OnInputEventAck(InputEventAckRecord ack) {
  if (pending_.empty()) {
    BadMessage("an input ack with no event sent");
    return;
  }
  if (ack.sequence != pending_.front().sequence ||
      ack.type != pending_.front().event->type) {
    BadMessage("an input ack out of order");
    return;
  }
  // Taken off the queue before observers run, so one that forwards another event finds pending_ up
  // to date. The local copy also outlives the widget if an observer ends it.
  PendingEvent acked = std::move(pending_.front());
  pending_.pop_front();
  auto weak = weak_factory_.GetWeakPtr();
  for (InputEventObserver& observer : observers_)
    observer.OnInputEventAck(*acked.event, ack.state);
  if (!weak)
    return;
  // A key the page did not consume goes back to the embedder, unless it is marked
  // skip_if_unhandled. The casts hold because keyboard events enter pending_ only through
  // ForwardKeyboardEvent, as NativeKeyboardEvent.
  const KeyboardEvent* key = acked.event->AsKeyboardEvent();
  if (!key || ack.state == InputEventAckState::kConsumed ||
      static_cast<const NativeKeyboardEvent*>(key)->skip_if_unhandled) {
    return;
  }
  WebContents* contents = frame_->GetWebContents();
  if (WebContentsEmbedderHooks* hooks =
          contents ? contents->GetEmbedderHooks() : nullptr) {
    hooks->HandleKeyboardEvent(contents,
                               *static_cast<const NativeKeyboardEvent*>(key));
  }
}

void RenderWidgetHost::OnShowContextMenu(ContextMenuRecord record) {
  // With document 5 committed, a request from 3 is late and ignored, while one from 6 or 0 is a
  // bad message.
  if (record.navigation_id != frame_->committed_navigation_id()) {
    // A request of a document the frame no longer shows is dropped; one of
    // a document it never had is forged.
    if (record.navigation_id > frame_->committed_navigation_id() ||
        record.navigation_id <= 0) {
      BadMessage("a context menu of a document that was not committed");
    }
    return;
  }
  ContextMenuParams params;
  // An empty link_url means no link and is fine; only a link that is present but does not parse is
  // refused.
  if (!record.link_url.empty()) {
    params.link_url = CanonicalUrl(record.link_url);
    if (!params.link_url.is_valid()) {
      BadMessage("a context menu with an invalid link");
      return;
    }
  }
  params.frame_host = frame_;
  params.x = record.x;
  params.y = record.y;
  params.link_text = UTF8ToUTF16(CutText(std::move(record.link_text)));
  params.is_editable = record.is_editable;
  params.selection_text =
      UTF8ToUTF16(CutText(std::move(record.selection_text)));
  params.frame_url = frame_->GetLastCommittedUrl();
  params.page_url = frame_->GetLastCommittedUrl();
  params.source_type = MenuSourceType::kMouse;
  WebContents* contents = frame_->GetWebContents();
  if (WebContentsEmbedderHooks* hooks =
          contents ? contents->GetEmbedderHooks() : nullptr) {
    hooks->HandleContextMenu(frame_, params);
  }
}

void RenderWidgetHost::AddKeyPressEventCallback(
    const KeyPressEventCallback& callback) {
  key_press_callbacks_.push_back(callback);
}

// Removes the first equal entry only, so a callback added twice stays once; an unknown one is
// ignored.
void RenderWidgetHost::RemoveKeyPressEventCallback(
    const KeyPressEventCallback& callback) {
  auto it = std::find(key_press_callbacks_.begin(), key_press_callbacks_.end(),
                      callback);
  if (it != key_press_callbacks_.end())
    key_press_callbacks_.erase(it);
}

void RenderWidgetHost::AddInputEventObserver(InputEventObserver* observer) {
  observers_.AddObserver(observer);
}

void RenderWidgetHost::RemoveInputEventObserver(InputEventObserver* observer) {
  observers_.RemoveObserver(observer);
}

// Resetting handler_ makes later forwards return false at once. The process is told last, after
// this widget's own state is settled.
void RenderWidgetHost::BadMessage(const std::string& reason) {
  LOG(ERROR) << "Widget of frame " << frame_->GetRoutingId() << ": " << reason;
  // Nothing more is sent; the channel is cut once the process hears of it.
  handler_.reset();
  pending_.clear();
  if (RenderProcessHost* process = frame_->GetProcess())
    process->ReportBadMessage(reason);
}

}  // namespace engine
