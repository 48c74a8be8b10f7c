// DomEvent: an event as the document model dispatches it (type, flags,
// phase, targets) with the fields of the interfaces pages construct or the
// engine's input produces (mouse, keyboard, focus, input, custom detail).
// Only the engine makes trusted events; script-made ones never are.
//
// Ownership: reference counted; each world's script wrapper holds one
// reference, the dispatcher another while it runs. Threading: the renderer
// main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_EVENT_H_
#define ENGINE_CONTENT_RENDERER_DOM_EVENT_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_node.h"
#include "v8.h"

namespace engine {

class DomScriptContext;

// The script interface an event was made as.
enum class DomEventInterface {
  kEvent,
  kCustomEvent,
  kUiEvent,
  kMouseEvent,
  kKeyboardEvent,
  kFocusEvent,
  kInputEvent,
  kWheelEvent,
  kErrorEvent,
  kPopStateEvent,
  kHashChangeEvent,
  kStorageEvent,
  kPageTransitionEvent,
  kBeforeUnloadEvent,
  // Its promise and reason are kept as the detail value (a two-element
  // array only the bindings read).
  kPromiseRejectionEvent,
};
const char* DomEventInterfaceName(DomEventInterface kind);

// Event.eventPhase values.
enum class DomEventPhase {
  kNone = 0,
  kCapturing = 1,
  kAtTarget = 2,
  kBubbling = 3
};

struct DomMouseFields {
  double client_x = 0, client_y = 0, screen_x = 0, screen_y = 0;
  int button = 0, buttons = 0, detail = 0;
};
struct DomKeyFields {
  std::string key, code;
  int key_code = 0, location = 0;
  bool repeat = false;
};
struct DomWheelFields {
  double delta_x = 0, delta_y = 0, delta_z = 0;
  double delta_mode = 0;  // 0 pixels, 1 lines, 2 pages
};
struct DomModifierFields {
  bool ctrl = false, shift = false, alt = false, meta = false;
};
// StorageEvent; no key means the area was cleared. Its `storageArea` is
// kept as the detail value.
struct DomStorageFields {
  std::optional<std::u16string> key, old_value, new_value;
  std::string url;
};
// ErrorEvent; its `error` is kept as the detail value.
struct DomErrorFields {
  std::string message, filename;
  int lineno = 0, colno = 0;
};

class DomEvent : public RefCounted<DomEvent> {
 public:
  // `trusted` only from engine code (input, lifecycle).
  static scoped_refptr<DomEvent> Create(std::string type,
                                        DomEventInterface kind,
                                        bool bubbles,
                                        bool cancelable,
                                        bool trusted);

  const std::string& type() const { return type_; }
  DomEventInterface interface_kind() const { return kind_; }
  bool bubbles() const { return bubbles_; }
  bool cancelable() const { return cancelable_; }
  bool is_trusted() const { return trusted_; }
  // Crosses shadow boundaries: every event the engine makes, and script's
  // when asked for.
  bool composed() const { return composed_; }
  void set_composed(bool composed) { composed_ = composed; }
  // The path while the event is dispatched (target first; null is the
  // window); empty otherwise.
  const std::vector<scoped_refptr<DomNode>>& path() const { return path_; }
  // For each path entry, the roots of the trees it is in, innermost last
  // (none for the window); and the entry being visited.
  const std::vector<std::vector<DomNode*>>& path_roots() const {
    return path_roots_;
  }
  size_t path_index() const { return path_index_; }
  double time_stamp() const { return time_stamp_; }

  DomEventPhase phase() const { return phase_; }
  // Null while not dispatching ("window" is reported by the dispatcher).
  DomNode* target() const { return target_.get(); }
  bool target_is_window() const { return target_is_window_; }
  DomNode* current_target() const { return current_target_; }
  bool current_target_is_window() const { return current_is_window_; }
  bool is_dispatching() const { return dispatching_; }

  bool default_prevented() const { return default_prevented_; }
  // Ignored unless cancelable, and inside passive listeners (none here).
  void PreventDefault() {
    if (cancelable_)
      default_prevented_ = true;
  }
  void StopPropagation() { stop_propagation_ = true; }
  void StopImmediatePropagation() {
    stop_propagation_ = true;
    stop_immediate_ = true;
  }
  bool propagation_stopped() const { return stop_propagation_; }
  bool immediate_propagation_stopped() const { return stop_immediate_; }

  DomMouseFields& mouse() { return mouse_; }
  DomKeyFields& key() { return key_; }
  DomModifierFields& modifiers() { return modifiers_; }
  DomWheelFields& wheel() { return wheel_; }
  DomErrorFields& error_fields() { return error_; }
  // FocusEvent.relatedTarget, MouseEvent.relatedTarget.
  DomNode* related_target() const { return related_target_.get(); }
  void set_related_target(DomNode* node) { related_target_ = node; }
  // InputEvent.
  std::string& input_data() { return input_data_; }
  std::string& input_type() { return input_type_; }
  // HashChangeEvent.oldURL and newURL.
  std::string& old_url() { return old_url_; }
  std::string& new_url() { return new_url_; }
  DomStorageFields& storage() { return storage_; }
  // PageTransitionEvent.persisted (pages are never kept for going back, so
  // the engine's own are never persisted).
  bool persisted() const { return persisted_; }
  void set_persisted(bool persisted) { persisted_ = persisted; }
  // BeforeUnloadEvent.returnValue: a text that is not empty asks to stay.
  std::string& return_value_text() { return return_value_text_; }

  // CustomEvent.detail: visible only in the context that made it (a world
  // never sees another world's objects).
  void SetDetail(DomScriptContext* owner,
                 v8::Isolate* isolate,
                 v8::Local<v8::Value> detail);
  v8::Local<v8::Value> GetDetail(DomScriptContext* reader,
                                 v8::Isolate* isolate) const;

 private:
  friend class RefCounted<DomEvent>;
  friend class DomEventDispatcher;

  DomEvent(std::string type,
           DomEventInterface kind,
           bool bubbles,
           bool cancelable,
           bool trusted);
  ~DomEvent();

  const std::string type_;
  const DomEventInterface kind_;
  const bool bubbles_;
  const bool cancelable_;
  const bool trusted_;
  const double time_stamp_;
  DomEventPhase phase_ = DomEventPhase::kNone;
  scoped_refptr<DomNode> target_;
  bool target_is_window_ = false;
  DomNode* current_target_ = nullptr;
  bool current_is_window_ = false;
  bool dispatching_ = false;
  bool default_prevented_ = false;
  bool stop_propagation_ = false;
  bool stop_immediate_ = false;
  bool composed_;
  std::vector<scoped_refptr<DomNode>> path_;
  std::vector<std::vector<DomNode*>> path_roots_;
  size_t path_index_ = 0;
  DomMouseFields mouse_;
  DomKeyFields key_;
  DomModifierFields modifiers_;
  DomWheelFields wheel_;
  DomErrorFields error_;
  scoped_refptr<DomNode> related_target_;
  std::string input_data_;
  std::string input_type_;
  std::string old_url_;
  std::string new_url_;
  DomStorageFields storage_;
  bool persisted_ = false;
  std::string return_value_text_;
  DomScriptContext* detail_owner_ = nullptr;
  v8::Global<v8::Value> detail_;
};

// Dispatches `event` at `target` through capture, target and bubble phases
// over every world with listeners, then to the window when the target is in
// a document (or at the window alone when `target` is null). Returns false
// when the default was prevented. Script run by listeners may change the
// tree; the path is fixed before the first listener runs. InvalidStateError
// for an event already being dispatched. A MouseEvent "click" left
// unprevented then runs the activation of the link it was on
// (RunClickActivation).
DomStatus DispatchDomEvent(DomDocument* document,
                           DomNode* target,
                           DomEvent* event,
                           bool* not_prevented);

// Dispatches `event` at the window of `context` alone (no other world sees
// it): the uncaught errors of one world's scripts.
DomStatus DispatchDomEventAtWindow(DomScriptContext* context,
                                   DomEvent* event,
                                   bool* not_prevented);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_EVENT_H_
