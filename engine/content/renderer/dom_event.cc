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
#include "engine/content/renderer/dom_shadow_root.h"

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
    case DomEventInterface::kStorageEvent:
      return "StorageEvent";
    case DomEventInterface::kPageTransitionEvent:
      return "PageTransitionEvent";
    case DomEventInterface::kBeforeUnloadEvent:
      return "BeforeUnloadEvent";
    case DomEventInterface::kPromiseRejectionEvent:
      return "PromiseRejectionEvent";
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
      time_stamp_(NowMilliseconds()),
      composed_(trusted) {}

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
    // Slotted nodes go through their slot; a shadow root leads to its host
    // unless the event is not composed and began in that tree.
    std::vector<scoped_refptr<DomNode>> path;
    DomNode* target_root = target ? DomTreeRoot(target) : nullptr;
    for (DomNode* node = target; node;) {
      path.emplace_back(node);
      if (DomElement* slot = AssignedDomSlot(node)) {
        node = slot;
      } else if (node->IsShadowRoot()) {
        node = event->composed_ || node != target_root ? node->shadow_host()
                                                        : nullptr;
      } else {
        node = node->parent();
      }
    }
    bool reaches_window =
        !target || (target->IsConnected() && path.back()->IsDocument());
    // The tree roots of each entry, found going down from the top once:
    // a shadow root opens a tree, a step from a slot to its slotted node
    // leaves one.
    // Paths that touch no shadow tree (nearly all) need none of this.
    std::vector<std::vector<DomNode*>> roots(path.size());
    bool crosses_shadow_trees = std::any_of(
        path.begin(), path.end(),
        [](const scoped_refptr<DomNode>& node) { return node->IsShadowRoot(); });
    if (crosses_shadow_trees) {
      std::vector<DomNode*> open = {path.back().get()};
      roots.back() = open;
      for (size_t i = path.size() - 1; i-- > 0;) {
        DomNode* node = path[i].get();
        DomNode* above = path[i + 1].get();
        if (node->IsShadowRoot() && node != open.back())
          open.push_back(node);
        else if (above->IsElement() && AssignedDomSlot(node) == above &&
                 open.size() > 1)
          open.pop_back();
        roots[i] = open;
      }
    }
    // The target and the hosts it is seen as from outer trees, with the
    // root of the tree each is in.
    std::vector<DomNode*> seen_as;
    std::vector<DomNode*> seen_as_roots;
    for (DomNode* node = target; node;) {
      DomNode* root = crosses_shadow_trees ? DomTreeRoot(node) : nullptr;
      if (!root) {
        seen_as.push_back(node);
        break;
      }
      seen_as.push_back(node);
      seen_as_roots.push_back(root);
      node = root->IsShadowRoot() ? root->shadow_host() : nullptr;
    }
    if (reaches_window) {
      path.emplace_back(nullptr);
      roots.emplace_back();
    }
    event->path_ = path;
    event->path_roots_ = roots;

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
    auto visit = [&](size_t index, DomEventPhase phase) {
      DomNode* node = path[index].get();
      event->phase_ = phase;
      event->path_index_ = index;
      // The target as seen from here: the host of a tree this node is
      // outside of.
      if (target) {
        const std::vector<DomNode*>& here = roots[index];
        event->target_ = seen_as.back();
        for (size_t j = 0; j < seen_as_roots.size(); ++j) {
          if (std::find(here.begin(), here.end(), seen_as_roots[j]) !=
              here.end()) {
            event->target_ = seen_as[j];
            break;
          }
        }
      }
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
      visit(i, DomEventPhase::kCapturing);
    }
    if (!event->stop_propagation_)
      visit(0, DomEventPhase::kAtTarget);
    if (event->bubbles_) {
      for (size_t i = 1; i < path.size(); ++i) {
        if (event->stop_propagation_)
          break;
        visit(i, DomEventPhase::kBubbling);
      }
    }
    event->phase_ = DomEventPhase::kNone;
    event->path_.clear();
    event->path_roots_.clear();
    // A target inside a shadow tree is not shown after the dispatch.
    if (target && (target->IsInShadowTree() || target->IsShadowRoot()))
      event->target_ = nullptr;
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
      RunClickActivation(document, target, event);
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
