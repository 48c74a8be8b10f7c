// Events and their dispatch through the tree and every world.
#include "engine/content/renderer/dom_event.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_script_context.h"

namespace engine {

const char* DomEventInterfaceName(DomEventInterface kind) {
  switch (kind) {
    case DomEventInterface::kEvent:
      return "Event";
    case DomEventInterface::kCustomEvent:
      return "CustomEvent";
    case DomEventInterface::kUiEvent:
      return "UIEvent";
    case DomEventInterface::kMouseEvent:
      return "MouseEvent";
    case DomEventInterface::kKeyboardEvent:
      return "KeyboardEvent";
    case DomEventInterface::kFocusEvent:
      return "FocusEvent";
    case DomEventInterface::kInputEvent:
      return "InputEvent";
    case DomEventInterface::kWheelEvent:
      return "WheelEvent";
    case DomEventInterface::kErrorEvent:
      return "ErrorEvent";
    case DomEventInterface::kPopStateEvent:
      return "PopStateEvent";
    case DomEventInterface::kHashChangeEvent:
      return "HashChangeEvent";
  }
  return "Event";
}

namespace {

double NowMilliseconds() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point origin = Clock::now();
  return std::chrono::duration<double, std::milli>(Clock::now() - origin)
      .count();
}

}  // namespace

// static
scoped_refptr<DomEvent> DomEvent::Create(std::string type,
                                         DomEventInterface kind,
                                         bool bubbles,
                                         bool cancelable,
                                         bool trusted) {
  return scoped_refptr<DomEvent>(
      new DomEvent(std::move(type), kind, bubbles, cancelable, trusted));
}

DomEvent::DomEvent(std::string type,
                   DomEventInterface kind,
                   bool bubbles,
                   bool cancelable,
                   bool trusted)
    : type_(std::move(type)),
      kind_(kind),
      bubbles_(bubbles),
      cancelable_(cancelable),
      trusted_(trusted),
      time_stamp_(NowMilliseconds()) {}

DomEvent::~DomEvent() = default;

void DomEvent::SetDetail(DomScriptContext* owner,
                         v8::Isolate* isolate,
                         v8::Local<v8::Value> detail) {
  detail_owner_ = owner;
  detail_.Reset(isolate, detail);
}

v8::Local<v8::Value> DomEvent::GetDetail(DomScriptContext* reader,
                                         v8::Isolate* isolate) const {
  if (detail_.IsEmpty() || reader != detail_owner_)
    return v8::Null(isolate);
  return detail_.Get(isolate);
}

// Runs the phases; a friend of DomEvent for its dispatch state.
class DomEventDispatcher {
 public:
  // `only_context` set: that context's window alone.
  static DomStatus Dispatch(DomDocument* document,
                            DomNode* target,
                            DomEvent* event,
                            bool* not_prevented,
                            DomScriptContext* only_context = nullptr) {
    if (event->dispatching_) {
      return DomStatus(DomExceptionCode::kInvalidStateError,
                       "The event is already being dispatched.");
    }
    scoped_refptr<DomEvent> keep(event);
    // The path, fixed now: target first, then ancestors; null = window.
    std::vector<scoped_refptr<DomNode>> path;
    for (DomNode* node = target; node; node = node->parent())
      path.emplace_back(node);
    bool reaches_window = !target || target->IsConnected();
    if (reaches_window)
      path.emplace_back(nullptr);

    // The contexts of every world of the document, main world first.
    std::vector<DomScriptContext*> contexts;
    if (only_context) {
      contexts.push_back(only_context);
    } else if (document) {
      for (DomWrapperWorld* world : document->worlds()) {
        if (world->script_context())
          contexts.push_back(world->script_context());
      }
      std::stable_sort(contexts.begin(), contexts.end(),
                       [](DomScriptContext* a, DomScriptContext* b) {
                         return a->world_id() < b->world_id();
                       });
    }

    // A click changes a checkbox or radio button before listeners run.
    std::optional<DomCheckableClick> checkable;
    if (event->kind_ == DomEventInterface::kMouseEvent &&
        event->type_ == "click") {
      checkable.emplace(target);
    }

    event->dispatching_ = true;
    event->target_ = target;
    event->target_is_window_ = target == nullptr;
    event->stop_propagation_ = false;
    event->stop_immediate_ = false;
    auto visit = [&](DomNode* node, DomEventPhase phase) {
      event->phase_ = phase;
      event->current_target_ = node;
      event->current_is_window_ = node == nullptr;
      for (DomScriptContext* context : contexts) {
        if (event->stop_immediate_)
          break;
        context->InvokeListeners(node, event);
      }
    };
    // Capture: window down to the target's parent.
    for (size_t i = path.size(); i-- > 1;) {
      if (event->stop_propagation_)
        break;
      visit(path[i].get(), DomEventPhase::kCapturing);
    }
    if (!event->stop_propagation_)
      visit(path[0].get(), DomEventPhase::kAtTarget);
    if (event->bubbles_) {
      for (size_t i = 1; i < path.size(); ++i) {
        if (event->stop_propagation_)
          break;
        visit(path[i].get(), DomEventPhase::kBubbling);
      }
    }
    event->phase_ = DomEventPhase::kNone;
    event->current_target_ = nullptr;
    event->current_is_window_ = false;
    event->dispatching_ = false;
    *not_prevented = !event->default_prevented_;
    if (checkable)
      checkable->Finish(*not_prevented);
    // A click nobody prevented follows the link it was on, or submits or
    // resets the form of the button it was on.
    if (*not_prevented && target && document &&
        event->kind_ == DomEventInterface::kMouseEvent &&
        event->type_ == "click") {
      RunClickActivation(document, target);
      RunFormButtonActivation(document, target);
    }
    return DomStatus::Ok();
  }
};

DomStatus DispatchDomEvent(DomDocument* document,
                           DomNode* target,
                           DomEvent* event,
                           bool* not_prevented) {
  return DomEventDispatcher::Dispatch(document, target, event, not_prevented);
}

DomStatus DispatchDomEventAtWindow(DomScriptContext* context,
                                   DomEvent* event,
                                   bool* not_prevented) {
  return DomEventDispatcher::Dispatch(context->document(), nullptr, event,
                                      not_prevented, context);
}

}  // namespace engine
