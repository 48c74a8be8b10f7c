// Shadow roots, slot assignment and their rows.
#include "engine/content/renderer/dom_shadow_root.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_custom_elements.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_node.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"

namespace engine {

namespace {

// The elements that may host a shadow root, besides custom element names.
constexpr std::string_view kShadowHosts[] = {
    "article", "aside", "blockquote", "body",   "div",    "footer",
    "h1",      "h2",    "h3",         "h4",     "h5",     "h6",
    "header",  "main",  "nav",        "p",      "section", "span",
};

// By node type a plain document fragment; what makes it a shadow root is the flag and the host
// that MakeDomShadowRoot sets after construction. The private destructor keeps code from deleting
// one directly or putting it on the stack, so its lifetime is left to reference counting.
class DomShadowRootNode : public DomNode {
 public:
  explicit DomShadowRootNode(DomDocument* document)
      : DomNode(DomNodeType::kDocumentFragment, document) {}

 private:
  ~DomShadowRootNode() override = default;
};

// For a slot element this is its `name`, for another element its `slot` attribute. Text nodes and
// elements without the attribute give "", which is also what an unnamed slot gives, and that
// equality is how they reach the default slot. The static empty string lets a reference be
// returned in every case; otherwise the reference points at the attribute's own value, so use it
// before the attribute changes.
const std::string& SlotNameOf(const DomNode* node) {
  static const std::string kEmpty;
  const DomElement* element = node->AsElement();
  if (!element)
    return kEmpty;
  const std::string* name =
      element->GetAttribute(element->HasTagName("slot") ? "name" : "slot");
  return name ? *name : kEmpty;
}

}  // namespace

// Links the root to the host but not the host to the root; AttachDomShadowRoot does that second
// half.
scoped_refptr<DomNode> MakeDomShadowRoot(DomElement* host) {
  scoped_refptr<DomNode> root(new DomShadowRootNode(host->document()));
  root->is_shadow_root_ = true;
  root->shadow_host_ = host;
  // The root has no parent to take its connected state from, so it starts with the host's.
  root->connected_ = host->IsConnected();
  return root;
}

// On an error `*root` is left as it was and the host is unchanged.
DomStatus AttachDomShadowRoot(DomElement* host, bool closed, DomNode** root) {
  // Custom element names are judged by their form alone, with no look at whether a definition
  // exists.
  bool allowed =
      host->IsHtml() &&
      (IsValidCustomElementName(host->local_name()) ||
       std::find(std::begin(kShadowHosts), std::end(kShadowHosts),
                 host->local_name()) != std::end(kShadowHosts));
  if (!allowed) {
    return DomStatus(DomExceptionCode::kNotSupportedError,
                     "This element does not support attachShadow");
  }
  if (host->shadow_root()) {
    return DomStatus(DomExceptionCode::kNotSupportedError,
                     "Shadow root cannot be created on a host which already "
                     "hosts a shadow tree.");
  }
  host->set_shadow_root(MakeDomShadowRoot(host), closed);
  *root = host->shadow_root();
  return DomStatus::Ok();
}

// Nothing is cached: each call searches the parent's shadow tree in pre-order and the first slot
// with an equal name wins. With two slots named `a`, a child with slot="a" goes to the earlier one
// and the later one stays empty. Closed trees are searched too, so a caller that answers script
// has to hide the result itself.
DomElement* AssignedDomSlot(const DomNode* node) {
  DomElement* host = node->parent_element();
  // Comments and other node kinds are never assigned, even as children of a host.
  if (!host || !host->shadow_root() ||
      !(node->IsElement() || node->IsText())) {
    return nullptr;
  }
  const std::string& name = SlotNameOf(node);
  DomNode* root = host->shadow_root();
  for (DomNode* candidate = root->first_child(); candidate;
       candidate = candidate->NextInPreOrder(root)) {
    DomElement* slot = candidate->AsElement();
    if (slot && slot->HasTagName("slot") && SlotNameOf(slot) == name)
      return slot;
  }
  return nullptr;
}

// Without `flatten`, a slot with nothing assigned gives an empty list and its fallback children
// are not reported. Every child of the host triggers a search of the shadow tree, so the cost
// grows with the product of the two.
std::vector<DomNode*> AssignedDomNodes(const DomElement* slot, bool flatten) {
  auto assigned_to = [](const DomElement* of) {
    std::vector<DomNode*> nodes;
    // A slot outside any shadow tree has no host to draw from and gets an empty list.
    DomNode* root = DomTreeRoot(of);
    DomElement* host = root->IsShadowRoot() ? root->shadow_host() : nullptr;
    if (!host)
      return nodes;
    for (DomNode* child = host->first_child(); child;
         child = child->next_sibling()) {
      // Asking each child for its slot, rather than comparing names here, keeps the rule that the
      // first of several equal slots takes everything.
      if (AssignedDomSlot(child) == of)
        nodes.push_back(child);
    }
    return nodes;
  };
  std::vector<DomNode*> direct = assigned_to(slot);
  if (!flatten)
    return direct;
  // Slots met on the way are replaced by what they hold, without recursion.
  std::vector<DomNode*> result;
  // A stack filled in reverse, so that popping from the back yields tree order. With A, S, B
  // assigned and S a slot holding x, y, the stack is B, S, A; A comes out, S is replaced by y, x,
  // and the result is A, x, y, B.
  std::vector<DomNode*> pending(direct.rbegin(), direct.rend());
  if (direct.empty()) {
    for (DomNode* child = slot->last_child(); child;
         child = child->previous_sibling()) {
      pending.push_back(child);
    }
  }
  while (!pending.empty()) {
    DomNode* node = pending.back();
    pending.pop_back();
    const DomElement* inner = node->AsElement();
    // A slot element that is not in a shadow tree has no slotting role and is reported as an
    // ordinary node.
    if (!inner || !inner->HasTagName("slot") ||
        !DomTreeRoot(inner)->IsShadowRoot()) {
      result.push_back(node);
      continue;
    }
    std::vector<DomNode*> held = assigned_to(inner);
    if (held.empty()) {
      // Fallback children go back on the stack instead of into the result, because they may be
      // slots themselves.
      for (DomNode* child = inner->last_child(); child;
           child = child->previous_sibling()) {
        pending.push_back(child);
      }
    } else {
      pending.insert(pending.end(), held.rbegin(), held.rend());
    }
  }
  return result;
}

DomNode* DomParentOrHost(const DomNode* node) {
  return node->IsShadowRoot() ? node->shadow_host() : node->parent();
}

DomNode* DomTreeRoot(const DomNode* node) {
  return node->Root();
}

// The walk goes from `node` upwards through hosts. For a span directly in a shadow root it visits
// the span, the root, the host and then the host's ancestors. A null `node` gives false.
bool IsShadowIncludingInclusiveAncestor(const DomNode* ancestor,
                                        const DomNode* node) {
  for (const DomNode* walk = node; walk; walk = DomParentOrHost(walk)) {
    if (walk == ancestor)
      return true;
  }
  return false;
}

// Each turn leaves one shadow tree. With a target in tree R1, whose host lies in tree R2, and a
// viewer inside R2 but outside R1, the first turn moves to R1's host and the second returns it,
// since R2 is an ancestor of the viewer. With a null viewer the climb goes on until the target is
// in no shadow tree.
DomNode* RetargetDomNode(DomNode* target, const DomNode* viewer) {
  while (target) {
    if (!target->IsInShadowTree() && !target->IsShadowRoot())
      return target;
    DomNode* root = DomTreeRoot(target);
    if (!root->IsShadowRoot() ||
        (viewer && IsShadowIncludingInclusiveAncestor(root, viewer))) {
      return target;
    }
    target = root->shadow_host();
  }
  return target;
}

// Open roots never hide an entry; each closed root around the entry must also be around the
// viewer. An entry in {closed R, document} is hidden from a viewer in {document} and visible to
// one in {R, document}.
bool IsDomPathEntryVisible(const std::vector<DomNode*>& entry_roots,
                           const std::vector<DomNode*>& viewer_roots) {
  for (DomNode* root : entry_roots) {
    DomElement* host = root->IsShadowRoot() ? root->shadow_host() : nullptr;
    if (host && host->shadow_root_is_closed() &&
        std::find(viewer_roots.begin(), viewer_roots.end(), root) ==
            viewer_roots.end()) {
      return false;
    }
  }
  return true;
}

// What a slot held when last checked. The references keep the slot and nodes alive, so comparing
// pointers later cannot mistake a new node at a reused address for an old one. The root is stored
// because a slot that has been removed can no longer tell which tree it came from.
struct DomSlotChangeNotifier::Assignment {
  scoped_refptr<DomElement> slot;
  scoped_refptr<DomNode> root;
  std::vector<scoped_refptr<DomNode>> nodes;
};

namespace {

// The notifiers that still exist on this thread. A queued microtask holds only a raw pointer, and
// Run looks it up here before using it. The set is per thread, so it needs no lock.
std::unordered_set<void*>& LiveNotifiers() {
  thread_local std::unordered_set<void*> notifiers;
  return notifiers;
}

// Tests `subtree` itself as well as its descendants.
bool HoldsSlot(const DomNode* subtree) {
  for (const DomNode* node = subtree; node; node = node->NextInPreOrder(subtree)) {
    if (node->IsElement() && node->AsElement()->HasTagName("slot"))
      return true;
  }
  return false;
}

}  // namespace

// Takes no snapshot of slots that are already filled; the first Check of their root treats them as
// changed.
DomSlotChangeNotifier::DomSlotChangeNotifier(v8::Isolate* isolate,
                                             DomDocument* document)
    : isolate_(isolate), document_(document) {
  LiveNotifiers().insert(this);
  if (document_)
    document_->AddMutationListener(this);
}

DomSlotChangeNotifier::~DomSlotChangeNotifier() {
  // Turns a microtask that is still queued for this object into a no-op.
  LiveNotifiers().erase(this);
  if (document_)
    document_->RemoveMutationListener(this);
}

// `queued_` is left alone on purpose: a microtask already in the queue will still run, resets the
// flag, and handles whatever the new document has marked by then. Resetting it here would queue a
// second one.
void DomSlotChangeNotifier::ReplaceDocument(DomDocument* document) {
  if (document_)
    document_->RemoveMutationListener(this);
  document_ = document;
  dirty_roots_.clear();
  assignments_.clear();
  if (document_)
    document_->AddMutationListener(this);
}

// The two tests are independent, and both can hold when a host itself sits in another shadow tree:
// its own root and the enclosing root are then marked separately. Whether the child was added or
// removed does not matter, because Check works out the assignments afresh.
void DomSlotChangeNotifier::ChildListChanged(DomNode* parent,
                                             DomNode* child,
                                             bool added,
                                             DomNode* previous,
                                             DomNode* next) {
  if (DomElement* host = parent->AsElement(); host && host->shadow_root())
    MarkDirty(host->shadow_root());
  // Only a subtree with a slot in it can change assignments from inside the shadow tree, so other
  // edits there cost no recheck.
  if ((parent->IsShadowRoot() || parent->IsInShadowTree()) && HoldsSlot(child))
    MarkDirty(DomTreeRoot(parent));
}

// Old and new values are not compared here. Setting the same value again marks the root, but Check
// then finds the same nodes and fires nothing.
void DomSlotChangeNotifier::AttributeChanged(DomElement* element,
                                             const std::string& name,
                                             const std::string* old_value,
                                             const std::string* new_value) {
  if (name == "slot") {
    DomElement* host = element->parent_element();
    if (host && host->shadow_root())
      MarkDirty(host->shadow_root());
  } else if (name == "name" && element->HasTagName("slot") &&
             element->IsInShadowTree()) {
    MarkDirty(DomTreeRoot(element));
  }
}

// Keeps each root at most once in the list and holds a reference, so the root survives until the
// microtask even if its host is gone.
void DomSlotChangeNotifier::MarkDirty(DomNode* root) {
  if (!root->IsShadowRoot())
    return;
  for (const auto& dirty : dirty_roots_) {
    if (dirty.get() == root)
      return;
  }
  dirty_roots_.emplace_back(root);
  // One microtask serves all roots marked before it runs, which is what merges many changes into
  // one event per slot.
  if (!queued_) {
    queued_ = true;
    isolate_->EnqueueMicrotask(&DomSlotChangeNotifier::Run, this);
  }
}

// static
void DomSlotChangeNotifier::Run(void* data) {
  // `data` may point at a destroyed notifier, so its address is looked up before anything is read
  // through it.
  if (LiveNotifiers().count(data) == 0)
    return;
  auto* notifier = static_cast<DomSlotChangeNotifier*>(data);
  // Cleared before any event fires, so that changes made by listeners queue a new microtask.
  notifier->queued_ = false;
  // Moved out because listeners can call MarkDirty, which would otherwise grow the vector while it
  // is being iterated.
  std::vector<scoped_refptr<DomNode>> roots =
      std::move(notifier->dirty_roots_);
  notifier->dirty_roots_.clear();
  for (const auto& root : roots) {
    notifier->Check(root.get());
    // A listener may have destroyed the notifier. `roots` is a local and stays valid; the members
    // do not.
    if (LiveNotifiers().count(data) == 0)
      return;
  }
}

// Works in three steps: compare each slot of the tree with its stored assignment, drop the slots
// that have left, then fire. The stored state is complete before the first listener runs.
void DomSlotChangeNotifier::Check(DomNode* root) {
  // The slots whose assigned nodes differ from what was last seen, then the
  // events (listeners may change the tree).
  std::vector<scoped_refptr<DomElement>> changed;
  std::vector<DomElement*> seen;
  for (DomNode* node = root->first_child(); node;
       node = node->NextInPreOrder(root)) {
    DomElement* slot = node->AsElement();
    if (!slot || !slot->HasTagName("slot"))
      continue;
    seen.push_back(slot);
    std::vector<DomNode*> now = AssignedDomNodes(slot, false);
    auto entry = std::find_if(
        assignments_.begin(), assignments_.end(),
        [&](const Assignment& assignment) { return assignment.slot == slot; });
    std::vector<scoped_refptr<DomNode>> held(now.begin(), now.end());
    if (entry == assignments_.end()) {
      // A slot first met empty is not recorded and gets no event. One that had nodes and lost them
      // keeps its entry with an empty list, so filling it again counts as a change.
      if (now.empty())
        continue;
      assignments_.push_back({slot, root, std::move(held)});
      changed.emplace_back(slot);
    } else if (entry->nodes != held) {
      entry->nodes = std::move(held);
      // The slot may have moved here from another shadow tree. Updating the root keeps a later
      // check of the old tree from treating the slot as gone.
      entry->root = root;
      changed.emplace_back(slot);
    }
  }
  // Slots that left the tree lost what they held.
  for (auto it = assignments_.begin(); it != assignments_.end();) {
    if (it->root.get() == root &&
        std::find(seen.begin(), seen.end(), it->slot.get()) == seen.end()) {
      // Copied before the erase, which releases the entry's own reference.
      changed.push_back(it->slot);
      it = assignments_.erase(it);
    } else {
      ++it;
    }
  }
  // Uses only locals from here on, since a listener may destroy the notifier; Run tests for that
  // after the call. The references in `changed` keep slots alive that a listener removes.
  for (const auto& slot : changed) {
    DomDocument* document = slot->document();
    if (!document)
      continue;
    scoped_refptr<DomEvent> event =
        DomEvent::Create("slotchange", DomEventInterface::kEvent,
                         /*bubbles=*/true, /*cancelable=*/false,
                         /*trusted=*/true);
    // Not composed, so the event bubbles within the slot's tree without crossing to the host.
    event->set_composed(false);
    bool not_prevented = true;
    DispatchDomEvent(document, slot.get(), event.get(), &not_prevented);
  }
}

namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Script can call these members on any receiver. A null result means a TypeError has been thrown,
// and the caller must return at once. ShadowRootOf follows the same contract.
DomElement* SlotOf(Holder holder, Args* args) {
  DomNode* node = DomScriptContext::Unwrap(holder);
  DomElement* element = node ? node->AsElement() : nullptr;
  if (!element || !element->HasTagName("slot")) {
    args->ThrowTypeError(
        "Illegal invocation: the receiver is not an HTMLSlotElement.");
    return nullptr;
  }
  return element;
}

DomNode* ShadowRootOf(Holder holder, Args* args) {
  DomNode* node = DomScriptContext::Unwrap(holder);
  if (!node || !node->IsShadowRoot()) {
    args->ThrowTypeError("Illegal invocation: the receiver is not a "
                         "ShadowRoot.");
    return nullptr;
  }
  return node;
}

// A dictionary member read as a string ("" when absent).
bool ReadMember(Args* args,
                v8::Local<v8::Value> dictionary,
                const char* name,
                v8::Local<v8::Value>* value) {
  // A missing dictionary reads as one with no members: `value` becomes undefined and the call
  // succeeds. A false result means that reading the property threw; the exception is already
  // pending, so callers return without throwing another.
  if (!dictionary->IsObject()) {
    *value = v8::Undefined(args->isolate());
    return true;
  }
  return dictionary.As<v8::Object>()
      ->Get(args->isolate()->GetCurrentContext(), ToV8(args->isolate(), name))
      .ToLocal(value);
}

void ReturnAssigned(Holder h, Args* a, bool elements_only) {
  DomElement* slot = SlotOf(h, a);
  if (!slot)
    return;
  // An empty handle stands for "no argument". It is tested before ReadMember, which calls a method
  // on the value.
  v8::Local<v8::Value> options =
      a->Length() > 0 ? a->PeekNext() : v8::Local<v8::Value>();
  v8::Local<v8::Value> flatten;
  if (options.IsEmpty())
    flatten = v8::False(a->isolate());
  else if (!ReadMember(a, options, "flatten", &flatten))
    return;
  // Computed after the options are read, because a `flatten` getter can run script that changes
  // the tree.
  std::vector<DomNode*> nodes =
      AssignedDomNodes(slot, flatten->BooleanValue(a->isolate()));
  DomScriptContext* context = ContextOf(a);
  if (!context)
    return;
  v8::Local<v8::Context> v8_context = a->isolate()->GetCurrentContext();
  v8::Local<v8::Array> array = v8::Array::New(a->isolate());
  uint32_t index = 0;
  for (DomNode* node : nodes) {
    // Skipped nodes do not advance `index`, so the array has no holes: text, li, text, li gives
    // indices 0 and 1.
    if (elements_only && !node->IsElement())
      continue;
    if (array->Set(v8_context, index++, context->Wrap(node)).IsNothing())
      return;
  }
  a->SetReturnValue(array);
}

}  // namespace

// Hiding closed trees from script happens in these accessors; the C++ functions they call return
// closed roots and their slots like any others.
void AddShadowTreeRows(v8::Isolate* isolate,
                       v8::Local<v8::FunctionTemplate> element,
                       v8::Local<v8::FunctionTemplate> shadow_root,
                       v8::Local<v8::FunctionTemplate> slot) {
  BindingTemplateBuilder(isolate, "Element", element->PrototypeTemplate())
      .SetMethod("attachShadow",
                 [](Holder h, Args* a) {
                   DomElement* host = ElementOf(h, a);
                   if (!host)
                     return;
                   v8::Local<v8::Value> init =
                       a->Length() > 0 ? a->PeekNext()
                                       : v8::Local<v8::Value>(
                                             v8::Undefined(a->isolate()));
                   v8::Local<v8::Value> mode_value;
                   if (!ReadMember(a, init, "mode", &mode_value))
                     return;
                   v8::String::Utf8Value mode(a->isolate(), mode_value);
                   // A failed conversion leaves `*mode` null; it is read as "" and rejected below.
                   // The view points into `mode`, which has to outlive it.
                   std::string_view text(*mode ? *mode : "",
                                         *mode ? mode.length() : 0);
                   // The object test also catches a missing or primitive argument, for which
                   // `mode` was read as undefined.
                   if (!init->IsObject() ||
                       (text != "open" && text != "closed")) {
                     a->ThrowTypeError(
                         "Failed to execute 'attachShadow' on 'Element': "
                         "The provided value of 'mode' is not 'open' or "
                         "'closed'.");
                     return;
                   }
                   DomNode* root = nullptr;
                   DomStatus status =
                       AttachDomShadowRoot(host, text == "closed", &root);
                   if (!status.ok()) {
                     ThrowDomException(a->isolate(), status);
                     return;
                   }
                   // Returned for a closed root too. The caller of attachShadow gets the root
                   // here, while `shadowRoot` gives null for it from then on.
                   ReturnNode(a, root);
                 })
      .SetProperty("shadowRoot",
                   [](Holder h, Args* a) {
                     DomElement* host = ElementOf(h, a);
                     if (!host)
                       return;
                     ReturnNode(a, host->shadow_root_is_closed()
                                       ? nullptr
                                       : host->shadow_root());
                   })
      .SetProperty("assignedSlot",
                   [](Holder h, Args* a) {
                     DomElement* element = ElementOf(h, a);
                     if (!element)
                       return;
                     DomElement* slot = AssignedDomSlot(element);
                     // A closed tree's slots stay hidden.
                     DomElement* host = element->parent_element();
                     ReturnNode(a, host && host->shadow_root_is_closed()
                                       ? nullptr
                                       : slot);
                   })
      .Build();
  BindingTemplateBuilder(isolate, "ShadowRoot",
                         shadow_root->PrototypeTemplate())
      .SetProperty("host",
                   [](Holder h, Args* a) {
                     if (DomNode* root = ShadowRootOf(h, a))
                       ReturnNode(a, root->shadow_host());
                   })
      .SetProperty("mode",
                   [](Holder h, Args* a) {
                     DomNode* root = ShadowRootOf(h, a);
                     if (!root)
                       return;
                     DomElement* host = root->shadow_host();
                     // The mode is not stored on the root; the host's closed flag decides it.
                     a->SetReturnValue(ToV8(
                         a->isolate(), host && host->shadow_root_is_closed()
                                           ? "closed"
                                           : "open"));
                   })
      .SetProperty(
          "innerHTML",
          [](Holder h, Args* a) {
            if (DomNode* root = ShadowRootOf(h, a))
              ReturnString(a, SerializeHtmlChildren(root));
          },
          [](Holder h, Args* a) {
            DomNode* root = ShadowRootOf(h, a);
            if (!root)
              return;
            DomReactionScope reactions;
            v8::Local<v8::Value> value = a->PeekNext();
            std::string html;
            // Null clears the content. Other values go through ToString, so undefined becomes the
            // text "undefined".
            if (!value->IsNull()) {
              v8::Local<v8::String> text;
              // The conversion can run script and throw. It comes before any change to the tree,
              // so a failure leaves the old children in place with the exception pending.
              if (!value->ToString(a->isolate()->GetCurrentContext())
                       .ToLocal(&text)) {
                return;
              }
              v8::String::Utf8Value utf8(a->isolate(), text);
              html.assign(*utf8 ? *utf8 : "", *utf8 ? utf8.length() : 0);
            }
            // The root is not an element and cannot be the parsing context itself, so the markup
            // is parsed as if inside a div. Parsing is done before the old children are removed.
            scoped_refptr<DomNode> fragment =
                ParseHtmlFragment(root->document(), "div", html);
            root->RemoveAllChildren();
            DomStatus status = root->AppendChild(fragment.get());
            if (!status.ok())
              ThrowDomException(a->isolate(), status);
          })
      .Build();
  // Both methods share ReturnAssigned; the flag only drops nodes that are not elements, after
  // flattening.
  BindingTemplateBuilder(isolate, "HTMLSlotElement", slot->PrototypeTemplate())
      .SetMethod("assignedNodes",
                 [](Holder h, Args* a) { ReturnAssigned(h, a, false); })
      .SetMethod("assignedElements",
                 [](Holder h, Args* a) { ReturnAssigned(h, a, true); })
      .Build();
}

}  // namespace engine
