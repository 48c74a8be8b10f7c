// Rows of the document model's interfaces. Each row is the native call behind
// one attribute or method; receivers are checked, arguments converted, and
// tree errors thrown as DOMException-like errors.
#include "engine/content/renderer/dom_bindings.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_data.h"
#include "engine/content/renderer/dom_custom_elements.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_file_reader.h"
#include "engine/content/renderer/dom_inline_style.h"
#include "engine/content/renderer/dom_message_port.h"
#include "engine/content/renderer/dom_page_requests.h"
#include "engine/content/renderer/dom_web_socket.h"
#include "engine/content/renderer/dom_worker.h"
#include "engine/content/renderer/dom_forms.h"
#include "engine/content/renderer/dom_inserted_scripts.h"
#include "engine/content/renderer/dom_resource_loads.h"
#include "engine/content/renderer/dom_input_bindings.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_lifecycle_bindings.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_selector.h"
#include "engine/content/renderer/dom_storage.h"
#include "engine/content/renderer/dom_mutation_observer.h"
#include "engine/content/renderer/dom_shadow_root.h"
#include "engine/content/renderer/dom_timers.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/dom_window_members.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

// Defines the native calls behind what page script sees as nodes, elements, documents, events and
// the window, and builds the V8 templates that carry them. Tables of rows pair a name with small
// lambdas; DomBindingTemplates::Get makes an interface's template on first request, applies its
// tables and caches it, making the parent interface first. State that belongs to one script
// object, such as listeners, on<type> handlers or the owner of a style object, is kept in V8
// private properties on that object, out of script's reach. addEventListener and the handler
// setters fill those privates, and RunListeners reads them back when an event reaches a target.
const BindingTypeInfo kDomNodeTypeInfo = {"Node"};
const BindingTypeInfo kDomEventTypeInfo = {"Event"};

// Internal fields of a fresh object hold undefined, not an aligned pointer, so both are set to
// null before something tries to unwrap the object. An object with another field count is left
// alone, because writing to a field that does not exist is a fatal API error in V8.
void ClearBindingFields(v8::Local<v8::Object> object) {
  if (object->InternalFieldCount() != kBindingInternalFieldCount)
    return;
  object->SetAlignedPointerInInternalField(kBindingTypeInfoField, nullptr);
  object->SetAlignedPointerInInternalField(kBindingNativeObjectField, nullptr);
}

namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;
using InterfaceRow = DomMemberRow;

// nullptr has two meanings here: an exception is pending, or `allow_null` was set and script
// passed null. A caller that allows null and must tell the two apart has to peek at the argument
// first, as insertBefore does.
DomNode* NextNode(Args* args, bool allow_null = false) {
  v8::Local<v8::Value> value;
  if (!args->GetNext(&value)) {
    args->ThrowArgumentError();
    return nullptr;
  }
  if (allow_null && value->IsNull())
    return nullptr;
  DomNode* node = DomScriptContext::Unwrap(value);
  if (!node) {
    // The cursor has moved past the argument by now, so next() is its number counted from one: a
    // bad first argument is reported as "parameter 1".
    args->ThrowTypeError("parameter " + std::to_string(args->next()) +
                         " is not of type 'Node'.");
  }
  return node;
}

// An empty result means an exception is already pending, either from reading the argument or from
// the parse error thrown below, so callers just return.
std::optional<DomSelectorList> NextSelector(Args* args) {
  std::string text;
  if (!NextString(args, &text))
    return std::nullopt;
  DomStatus status;
  std::optional<DomSelectorList> list = DomSelectorList::Parse(text, &status);
  if (!list)
    ThrowDomException(args->isolate(), status);
  return list;
}

// ForApi looks the name up in a registry of the isolate, so two calls with the same text yield the
// same key. That is how functions far apart share one private, and why their spellings must agree.
// Registry entries are not collected, so names should come from a small fixed set.
v8::Local<v8::Private> PrivateKey(v8::Isolate* isolate, const char* name) {
  return v8::Private::ForApi(isolate, ToV8(isolate, name));
}

// An object of the engine's own bookkeeping: no prototype, so script's
// accessors on Object.prototype never run for it.
v8::Local<v8::Object> NewRecord(v8::Isolate* isolate) {
  // With a null prototype, reading a name that was not put here gives undefined even for
  // "toString" or "constructor", so an event type with such a name cannot pick up an inherited
  // function.
  return v8::Object::New(isolate, v8::Null(isolate), nullptr, nullptr, 0);
}

// Defines an own data property (no setter runs); false on failure.
bool Put(v8::Local<v8::Context> context,
         v8::Local<v8::Object> object,
         const char* name,
         v8::Local<v8::Value> value) {
  return object
      ->CreateDataProperty(context, ToV8(context->GetIsolate(), name), value)
      .FromMaybe(false);
}

// Drops the on<type> handler set as a property on `target`.
void ClearPropertyHandler(v8::Local<v8::Context> context,
                          v8::Local<v8::Object> target,
                          const std::string& type) {
  // Works on the same record SetPropertyHandler fills, keyed by the type without "on". Once the
  // entry is gone PropertyHandler finds nothing and RunListeners turns to the element's attribute;
  // without this an older property handler would go on hiding the newer attribute text.
  v8::Local<v8::Value> handlers;
  if (target
          ->GetPrivate(context, PrivateKey(context->GetIsolate(),
                                           "vornelle.dom.handlers"))
          .ToLocal(&handlers) &&
      handlers->IsObject()) {
    handlers.As<v8::Object>()
        ->Delete(context, ToV8(context->GetIsolate(), type))
        .FromMaybe(false);
  }
}

// Nodes and strings (as text nodes) of the remaining arguments in one node:
// the argument itself when alone, else a fragment.
scoped_refptr<DomNode> NodesFromArguments(DomNode* owner, Args* args) {
  // A document counts as its own owner here, so new text nodes and the fragment are made for the
  // document the receiver belongs to.
  DomDocument* document = owner->IsDocument() ? static_cast<DomDocument*>(owner)
                                              : owner->document();
  // Holds a reference to each node gathered so far, because converting a later argument to a
  // string can run script, and that script may drop the last other reference to an earlier node.
  std::vector<scoped_refptr<DomNode>> nodes;
  while (args->next() < args->Length()) {
    // Peeks first: a node is taken as it is and then skipped, while anything else is left unread
    // so that NextString can take and convert it. For example, append(div, 5) gathers the div and
    // a text node "5".
    v8::Local<v8::Value> value = args->PeekNext();
    if (DomNode* node = DomScriptContext::Unwrap(value)) {
      args->Skip();
      nodes.emplace_back(node);
      continue;
    }
    std::string text;
    if (!NextString(args, &text))
      return nullptr;
    nodes.push_back(CreateDomText(document, std::move(text)));
  }
  // A lone node is handed back without a fragment around it. With no arguments the list is empty
  // and the result is an empty fragment, not nullptr, since nullptr tells the caller that an
  // exception is pending.
  if (nodes.size() == 1)
    return nodes[0];
  scoped_refptr<DomNode> fragment = CreateDomFragment(document);
  for (const scoped_refptr<DomNode>& node : nodes) {
    // The fragment can refuse a node; the error is thrown here and the caller, seeing nullptr,
    // leaves its own tree position untouched.
    if (ThrowIfFailed(args, fragment->AppendChild(node.get())))
      return nullptr;
  }
  return fragment;
}

// The context element name for fragment parsing under `parent`.
std::string ParseContextFor(const DomNode* parent) {
  // HTML parses differently by context: under a `tr` a `<td>` is kept as a cell, under `body` the
  // tag is dropped. A missing parent, or one that is no element such as a fragment, is treated as
  // `body`.
  const DomElement* element = parent ? parent->AsElement() : nullptr;
  return element ? element->local_name() : "body";
}

// Parses the style attribute anew on each call; the attribute is the one place the declarations
// live. The result is a copy, so a change to it is lost unless StoreStyle writes it back.
DomInlineStyle StyleOf(const DomElement* element) {
  const std::string* text = element->GetAttribute("style");
  return text ? DomInlineStyle::Parse(*text) : DomInlineStyle();
}

// Second half of the read, change, store cycle that begins with StyleOf. The whole attribute is
// rewritten from the parsed form, so the author's original spacing is not kept.
void StoreStyle(DomElement* element, const DomInlineStyle& style) {
  element->SetAttribute("style", style.CssText());
}

// The element behind a style or class-list object (kept in a private).
DomElement* OwnerElementOf(Holder holder, Args* args) {
  // Follows the link ReturnCompanion stored. A receiver without that private reads as undefined,
  // which unwraps to no node and ends in the TypeError below; the early return is for a read that
  // itself failed.
  v8::Local<v8::Value> owner;
  if (!holder
           ->GetPrivate(args->isolate()->GetCurrentContext(),
                        PrivateKey(args->isolate(), "vornelle.dom.owner"))
           .ToLocal(&owner)) {
    return nullptr;
  }
  DomNode* node = DomScriptContext::Unwrap(owner);
  if (!node || !node->IsElement()) {
    args->ThrowTypeError("Illegal invocation.");
    return nullptr;
  }
  return node->AsElement();
}

// A companion object (style, classList) of an element wrapper, made once.
void ReturnCompanion(Holder holder,
                     Args* args,
                     const char* key,
                     v8::Local<v8::FunctionTemplate> interface_template) {
  // One companion is kept per wrapper and key, so `el.style === el.style` holds and properties
  // script puts on it survive. Wrapper and companion point at each other through privates; both
  // ends are on the script heap, where the garbage collector can free such a pair together.
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Private> private_key = PrivateKey(isolate, key);
  v8::Local<v8::Value> existing;
  if (holder->GetPrivate(context, private_key).ToLocal(&existing) &&
      existing->IsObject()) {
    args->SetReturnValue(existing);
    return;
  }
  // Creating the object from the instance template does not run the interface's constructor
  // callback, which for these interfaces throws "Illegal constructor".
  v8::Local<v8::Object> made;
  if (!interface_template->InstanceTemplate()->NewInstance(context).ToLocal(
          &made)) {
    return;
  }
  // Companions are not wrappers of a native object, yet their template gives them the same
  // internal fields, so these are emptied before script can pass the object to a call that unwraps
  // its receiver.
  ClearBindingFields(made);
  // Its prototype, made with the first companion of the context, too.
  v8::Local<v8::Value> prototype = made->GetPrototype();
  if (prototype->IsObject())
    ClearBindingFields(prototype.As<v8::Object>());
  // The owner link goes on first and the companion is stored on the wrapper second, so a companion
  // found through the wrapper already knows its element.
  if (made->SetPrivate(context, PrivateKey(isolate, "vornelle.dom.owner"),
                       holder)
          .IsNothing() ||
      holder->SetPrivate(context, private_key, made).IsNothing()) {
    return;
  }
  args->SetReturnValue(made);
}

// clang-format off
// ---- Node ----
const InterfaceRow kNodeRows[] = {
    {"nodeType", nullptr, [](Holder h, Args* a) {
       // The enum's own number goes to script, so renumbering DomNodeType would change what pages
       // read as nodeType.
       if (DomNode* n = NodeOf(h, a)) a->Return(static_cast<int>(n->type())); }, nullptr},
    {"nodeName", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnString(a, n->NodeName()); }, nullptr},
    {"nodeValue", nullptr,
     [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       // Only character data has a value; the other node types answer null, not an empty string.
       if (n->IsCharacterData()) ReturnString(a, n->data());
       else a->SetReturnValue(v8::Null(a->isolate())); },
     [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       std::string text;
       if (n && NextStringOrEmpty(a, &text)) n->SetData(std::move(text)); }},
    {"textContent", nullptr,
     [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       // Documents and document types have null here, which lets script tell them from an element
       // that merely has no text.
       if (n->IsDocument() || n->type() == DomNodeType::kDocumentType)
         a->SetReturnValue(v8::Null(a->isolate()));
       else ReturnString(a, n->TextContent()); },
     [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       std::string text;
       // null and undefined are read as "", so `el.textContent = null` empties the element instead
       // of writing the word "null".
       if (n && NextStringOrEmpty(a, &text)) n->SetTextContent(text); }},
    {"parentNode", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnNode(a, n->parent()); }, nullptr},
    {"parentElement", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnNode(a, n->parent_element()); }, nullptr},
    {"firstChild", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnNode(a, n->first_child()); }, nullptr},
    {"lastChild", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnNode(a, n->last_child()); }, nullptr},
    {"nextSibling", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnNode(a, n->next_sibling()); }, nullptr},
    {"previousSibling", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnNode(a, n->previous_sibling()); }, nullptr},
    {"childNodes", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) ReturnNodes(a, n->Children()); }, nullptr},
    {"ownerDocument", nullptr, [](Holder h, Args* a) {
       // A document has no owner, so it answers null where the other nodes answer their document.
       if (DomNode* n = NodeOf(h, a))
         ReturnNode(a, n->IsDocument() ? nullptr : n->document()); }, nullptr},
    {"isConnected", nullptr, [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) a->Return(n->IsConnected()); }, nullptr},
    {"hasChildNodes", [](Holder h, Args* a) {
       if (DomNode* n = NodeOf(h, a)) a->Return(n->first_child() != nullptr); },
     nullptr, nullptr},
    {"contains", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       DomNode* other = NextNode(a, true);
       a->Return(other && n->Contains(other)); }, nullptr, nullptr},
    {"appendChild", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       // The chained conditions stop at the first failure: a bad receiver leaves `child` null
       // without reading an argument, and in both cases the exception is pending by then.
       DomNode* child = n ? NextNode(a) : nullptr;
       if (child && !ThrowIfFailed(a, n->AppendChild(child))) ReturnNode(a, child); },
     nullptr, nullptr},
    {"insertBefore", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       DomNode* child = n ? NextNode(a) : nullptr;
       if (!child) return;
       // null appends; anything else but a node has thrown.
       v8::Local<v8::Value> second = a->PeekNext();
       // The argument was peeked at above because this call uses it up and gives nullptr both for
       // null and for a value that is no node.
       DomNode* reference = NextNode(a, true);
       // Worked through: for null, `reference` is null and `second` is null, so the insert goes on
       // and appends. For the number 5, `reference` is null but `second` is not, so the TypeError
       // is pending and the call stops.
       if (!reference && !second->IsNull()) return;
       if (!ThrowIfFailed(a, n->InsertBefore(child, reference))) ReturnNode(a, child); },
     nullptr, nullptr},
    {"removeChild", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       DomNode* child = n ? NextNode(a) : nullptr;
       if (!child) return;
       // Removal gives up the tree's reference, and ReturnNode still needs the child afterwards to
       // find or make its wrapper.
       scoped_refptr<DomNode> keep(child);
       if (!ThrowIfFailed(a, n->RemoveChild(child))) ReturnNode(a, child); },
     nullptr, nullptr},
    {"replaceChild", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       DomNode* child = n ? NextNode(a) : nullptr;
       // Arguments are read in the order new child, old child, and the second is not touched when
       // the first has thrown.
       DomNode* old_child = child ? NextNode(a) : nullptr;
       if (!old_child) return;
       scoped_refptr<DomNode> keep(old_child);
       // The result is the node that was taken out, not the one put in, which is why the old child
       // was kept alive above.
       if (!ThrowIfFailed(a, n->ReplaceChild(child, old_child)))
         ReturnNode(a, old_child); },
     nullptr, nullptr},
    {"cloneNode", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       // A missing argument reads as false, so cloneNode() copies the node without its children
       // and cloneNode(true) copies the subtree. A null copy marks a node that cannot be cloned
       // and becomes an error below.
       scoped_refptr<DomNode> copy = n->Clone(NextBool(a));
       if (!copy) {
         ThrowDomException(a->isolate(), DomStatus(DomExceptionCode::kNotSupportedError,
                                                   "This node cannot be cloned."));
         return;
       }
       ReturnNode(a, copy.get()); }, nullptr, nullptr},
    {"remove", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       // The parent may hold the last native reference, so the node is kept until Remove has
       // finished working on it.
       scoped_refptr<DomNode> keep(n);
       n->Remove(); }, nullptr, nullptr},
    {"before", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       // Without a parent there is no place beside the node. Returning before the arguments are
       // read also means that their toString methods do not run.
       if (!n || !n->parent()) return;
       scoped_refptr<DomNode> nodes = NodesFromArguments(n, a);
       if (nodes) ThrowIfFailed(a, n->parent()->InsertBefore(nodes.get(), n)); },
     nullptr, nullptr},
    {"after", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n || !n->parent()) return;
       scoped_refptr<DomNode> nodes = NodesFromArguments(n, a);
       // The next sibling is read after the arguments were gathered. In a.after(b, c), with b
       // already following a, gathering moves b into the fragment, and the insert point must be
       // what follows a by then. For a last child it is null, which appends.
       if (nodes)
         ThrowIfFailed(a, n->parent()->InsertBefore(nodes.get(), n->next_sibling())); },
     nullptr, nullptr},
    {"replaceWith", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n || !n->parent()) return;
       // Gathering the arguments can run script and move nodes about, so the receiver is held for
       // the whole exchange.
       scoped_refptr<DomNode> keep(n);
       scoped_refptr<DomNode> nodes = NodesFromArguments(n, a);
       if (!nodes) return;
       DomNode* parent = n->parent();
       // Replacing a node with itself changes nothing. Going on would end with the removal below
       // taking the node out of the tree.
       if (nodes.get() == n) return;
       // The node marks the spot, so the new nodes go in before it is removed. When the insert
       // fails the node stays where it was.
       if (!ThrowIfFailed(a, parent->InsertBefore(nodes.get(), n))) n->Remove(); },
     nullptr, nullptr},
};

// ---- ParentNode (elements, documents, fragments) ----
const InterfaceRow kParentRows[] = {
    {"children", nullptr, [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       // The elements are gathered at the time of the read, so the result does not follow later
       // changes of the tree.
       std::vector<DomNode*> elements;
       for (DomNode* c = n->first_child(); c; c = c->next_sibling())
         if (c->IsElement()) elements.push_back(c);
       ReturnNodes(a, elements); }, nullptr},
    {"firstElementChild", nullptr, [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       // Text and comments are stepped over; a node that holds nothing else ends the loop with
       // null, which script receives as null.
       DomNode* c = n->first_child();
       while (c && !c->IsElement()) c = c->next_sibling();
       ReturnNode(a, c); }, nullptr},
    {"lastElementChild", nullptr, [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       DomNode* c = n->last_child();
       while (c && !c->IsElement()) c = c->previous_sibling();
       ReturnNode(a, c); }, nullptr},
    {"childElementCount", nullptr, [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       int count = 0;
       // IsElement() adds 0 or 1. For `<p>a<b></b><i></i></p>` the children are a text, b and i,
       // so the sum is 0 + 1 + 1 = 2.
       for (DomNode* c = n->first_child(); c; c = c->next_sibling()) count += c->IsElement();
       a->Return(count); }, nullptr},
    {"append", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       // A call without arguments still gets an empty fragment here, so it goes through
       // AppendChild and adds nothing.
       scoped_refptr<DomNode> nodes = n ? NodesFromArguments(n, a) : nullptr;
       if (nodes) ThrowIfFailed(a, n->AppendChild(nodes.get())); }, nullptr, nullptr},
    {"prepend", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       scoped_refptr<DomNode> nodes = n ? NodesFromArguments(n, a) : nullptr;
       // The first child is read after the arguments were gathered, since gathering may have moved
       // the former first child into the fragment. In an empty node it is null and the insert
       // becomes an append.
       if (nodes) ThrowIfFailed(a, n->InsertBefore(nodes.get(), n->first_child())); },
     nullptr, nullptr},
    {"querySelector", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       std::optional<DomSelectorList> list = NextSelector(a);
       if (list) ReturnNode(a, QuerySelectorFirst(n, *list)); }, nullptr, nullptr},
    {"querySelectorAll", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       if (!n) return;
       std::optional<DomSelectorList> list = NextSelector(a);
       if (list) ReturnNodes(a, AsNodes(QuerySelectorAll(n, *list))); }, nullptr, nullptr},
    {"getElementsByTagName", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       std::string name;
       if (!n || !NextString(a, &name)) return;
       // Two spellings are kept: HTML elements are compared with the lower-case one, others with
       // the exact text. "DIV" therefore finds HTML div elements, while an SVG name such as
       // "linearGradient" must be given in its own case.
       std::string lower = name;
       // Setting bit 0x20 turns an ASCII capital into its small letter, as 'D' (0x44) into 'd'
       // (0x64). The range test keeps digits, punctuation and the bytes of non-ASCII characters
       // unchanged.
       for (char& ch : lower) if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch | 0x20);
       std::vector<DomNode*> found;
       // The walk starts at the first child, so the receiver itself is not a candidate, and it is
       // bounded by the receiver, which limits it to the subtree in document order.
       for (DomNode* c = n->first_child(); c; c = c->NextInPreOrder(n)) {
         DomElement* e = c->AsElement();
         if (e && (name == "*" || e->local_name() == (e->IsHtml() ? lower : name)))
           found.push_back(e);
       }
       ReturnNodes(a, found); }, nullptr, nullptr},
    {"getElementsByClassName", [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       std::string names;
       if (!n || !NextString(a, &names)) return;
       std::vector<std::string> wanted = SplitDomTokens(names);
       std::vector<DomNode*> found;
       // With no names given the loop does not start. Without that test an empty list would make
       // the check below true for each element and return the whole subtree.
       for (DomNode* c = n->first_child(); c && !wanted.empty(); c = c->NextInPreOrder(n)) {
         DomElement* e = c->AsElement();
         if (!e) continue;
         bool all = true;
         // An element must carry each wanted class; order and extra classes do not matter. "a b"
         // matches an element with class "b x a" but not one with class "a".
         for (const std::string& w : wanted) all = all && e->HasClass(w);
         if (all) found.push_back(e);
       }
       ReturnNodes(a, found); }, nullptr, nullptr},
};

// ---- CharacterData (text, comments) ----
const InterfaceRow kCharacterDataRows[] = {
    {"data", nullptr,
     [](Holder h, Args* a) { if (DomNode* n = NodeOf(h, a)) ReturnString(a, n->data()); },
     [](Holder h, Args* a) {
       DomNode* n = NodeOf(h, a);
       std::string text;
       if (n && NextStringOrEmpty(a, &text)) n->SetData(std::move(text)); }},
    {"length", nullptr, [](Holder h, Args* a) {
       // Script counts UTF-16 units while the data is UTF-8, so the text is converted to a script
       // string before it is measured. An "é" takes two bytes but counts 1, and an emoji outside
       // the basic plane takes four bytes and counts 2.
       if (DomNode* n = NodeOf(h, a))
         a->Return(ToV8(a->isolate(), n->data())->Length()); }, nullptr},
};
// clang-format on

DomStatus InsertAdjacent(DomElement* element,
                         std::string_view position,
                         DomNode* nodes) {
  // Shared placement logic that reports through a status rather than throwing; the caller passes
  // it to ThrowIfFailed. The position is compared without regard to ASCII case, but the error text
  // quotes it as it was given.
  std::string where(position);
  for (char& c : where) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c | 0x20);
  }
  // The two inner positions come first because they need no parent, so they work on a detached
  // element as well.
  if (where == "afterbegin")
    return element->InsertBefore(nodes, element->first_child());
  if (where == "beforeend")
    return element->AppendChild(nodes);
  // Unknown words are refused before the parent is looked at, so a misspelt position gives a
  // SyntaxError even on an element without a parent.
  if (where != "beforebegin" && where != "afterend") {
    return DomStatus(DomExceptionCode::kSyntaxError,
                     "The value provided ('" + std::string(position) +
                         "') is not one of 'beforeBegin', 'afterBegin', "
                         "'beforeEnd', or 'afterEnd'.");
  }
  // The outer positions put nodes beside the element. Next to the root element that would give the
  // document further children, so a document as parent is refused in the same way as no parent.
  DomNode* parent = element->parent();
  if (!parent || parent->IsDocument()) {
    return DomStatus(DomExceptionCode::kNoModificationAllowedError,
                     "The element has no parent.");
  }
  // For "afterend" on a last child next_sibling() is null, and inserting before null appends to
  // the parent.
  return parent->InsertBefore(
      nodes, where == "beforebegin" ? element : element->next_sibling());
}

// Reads and writes of a plain string attribute.
template <const char* kName>
void GetStringAttribute(Holder h, Args* a) {
  // An absent attribute and an empty one both read as "" here, unlike getAttribute, which answers
  // null for an absent one.
  if (DomElement* e = ElementOf(h, a)) {
    const std::string* value = e->GetAttribute(kName);
    ReturnString(a, value ? *value : "");
  }
}
template <const char* kName>
void SetStringAttribute(Holder h, Args* a) {
  // The receiver is checked before the value is converted, so a wrong receiver throws without
  // running the value's toString.
  DomElement* e = ElementOf(h, a);
  std::string value;
  if (e && NextString(a, &value))
    e->SetAttribute(kName, std::move(value));
}

// Used for the size and offset rows, which have no layout to draw numbers from. The receiver is
// still checked, so a call on a foreign object throws instead of returning 0.
void ReturnZero(Holder h, Args* a) {
  if (NodeOf(h, a))
    a->Return(0);
}

// Named arrays rather than literals, because a string literal cannot be a template argument. The
// address of an array picks its own instance of GetStringAttribute and SetStringAttribute.
constexpr char kId[] = "id";
constexpr char kClass[] = "class";
constexpr char kTitle[] = "title";

// clang-format off
// ---- Element ----
const InterfaceRow kElementRows[] = {
    {"tagName", nullptr, [](Holder h, Args* a) {
       if (DomElement* e = ElementOf(h, a)) ReturnString(a, e->TagName()); }, nullptr},
    {"localName", nullptr, [](Holder h, Args* a) {
       if (DomElement* e = ElementOf(h, a)) ReturnString(a, e->local_name()); }, nullptr},
    {"id", nullptr, &GetStringAttribute<kId>, &SetStringAttribute<kId>},
    {"className", nullptr, &GetStringAttribute<kClass>, &SetStringAttribute<kClass>},
    {"title", nullptr, &GetStringAttribute<kTitle>, &SetStringAttribute<kTitle>},
    {"hidden", nullptr,
     [](Holder h, Args* a) { if (DomElement* e = ElementOf(h, a)) a->Return(e->HasAttribute("hidden")); },
     [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       if (!e) return;
       // The state is the presence of the attribute and not its text, so false must remove it;
       // writing "false" as the value would still count as hidden.
       if (NextBool(a)) e->SetAttribute("hidden", ""); else e->RemoveAttribute("hidden"); }},
    {"getAttribute", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string name;
       if (!e || !NextString(a, &name)) return;
       const std::string* value = e->GetAttribute(name);
       // null and "" are different answers here: the first means that the attribute is absent, the
       // second that it is present without text.
       if (value) ReturnString(a, *value); else a->SetReturnValue(v8::Null(a->isolate())); },
     nullptr, nullptr},
    {"setAttribute", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string name, value;
       // The name is converted before the value, and a throw in the first conversion leaves the
       // second undone. Script can observe that order through toString methods.
       if (!e || !NextString(a, &name) || !NextString(a, &value)) return;
       // An invalid name is refused by SetAttribute; returning at once keeps the property handler
       // in place when the attribute was not written.
       if (ThrowIfFailed(a, e->SetAttribute(name, std::move(value)))) return;
       // A newer handler attribute replaces a handler set as a property.
       if (name.size() <= 2 || (name[0] | 0x20) != 'o' || (name[1] | 0x20) != 'n') return;
       // The test above lets names that do not begin with "on" leave before this copy is made. For
       // "onClick" the copy becomes "onclick" and substr(2) yields "click", the form of key that
       // SetPropertyHandler uses.
       std::string lower = name;
       for (char& ch : lower) if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch | 0x20);
       if (lower.size() > 2 && lower.rfind("on", 0) == 0)
         ClearPropertyHandler(a->isolate()->GetCurrentContext(), h, lower.substr(2)); },
     nullptr, nullptr},
    {"removeAttribute", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string name;
       if (e && NextString(a, &name)) e->RemoveAttribute(name); }, nullptr, nullptr},
    {"hasAttribute", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string name;
       if (e && NextString(a, &name)) a->Return(e->HasAttribute(name)); }, nullptr, nullptr},
    {"toggleAttribute", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string name;
       if (!e || !NextString(a, &name)) return;
       // Must be noted before NextBool uses the argument up. A missing argument and an explicit
       // false both read as false, yet the first means "flip" and the second "remove".
       bool has_force = a->next() < a->Length();
       bool force = NextBool(a);
       bool present = e->HasAttribute(name);
       // With a force argument the current state does not matter. Without one, an attribute that
       // is present gives want = false and one that is absent gives want = true.
       bool want = has_force ? force : !present;
       // An attribute that is wanted and already there is left alone, so its value is not reset to
       // "".
       if (want && !present && ThrowIfFailed(a, e->SetAttribute(name, ""))) return;
       if (!want) e->RemoveAttribute(name);
       a->Return(want); }, nullptr, nullptr},
    {"getAttributeNames", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       if (!e) return;
       v8::Local<v8::Context> context = a->isolate()->GetCurrentContext();
       v8::Local<v8::Array> names = v8::Array::New(a->isolate());
       uint32_t i = 0;
       // A failed store leaves its exception pending, so the call ends without a result.
       for (const DomAttribute& attribute : e->attributes())
         if (names->Set(context, i++, ToV8(a->isolate(), attribute.name)).IsNothing()) return;
       a->SetReturnValue(names); }, nullptr, nullptr},
    {"attributes", nullptr, [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       if (!e) return;
       v8::Isolate* isolate = a->isolate();
       v8::Local<v8::Context> context = isolate->GetCurrentContext();
       v8::Local<v8::Array> list = v8::Array::New(isolate);
       uint32_t i = 0;
       for (const DomAttribute& attribute : e->attributes()) {
         // Entries are plain objects holding copies of name and value. Assigning to one changes
         // that object and not the element.
         v8::Local<v8::Object> entry = v8::Object::New(isolate);
         if (entry->Set(context, ToV8(isolate, "name"), ToV8(isolate, attribute.name)).IsNothing() ||
             entry->Set(context, ToV8(isolate, "value"), ToV8(isolate, attribute.value)).IsNothing() ||
             list->Set(context, i++, entry).IsNothing())
           return;
       }
       a->SetReturnValue(list); }, nullptr},
    {"innerHTML", nullptr,
     [](Holder h, Args* a) { if (DomElement* e = ElementOf(h, a)) ReturnString(a, SerializeHtmlChildren(e)); },
     [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string html;
       if (!e || !NextStringOrEmpty(a, &html)) return;
       // The element's own name is the parsing context, so that rows set into a table body parse
       // as rows. The new content is built in full before the old children go.
       scoped_refptr<DomNode> fragment = ParseHtmlFragment(e->document(), e->local_name(), html);
       e->RemoveAllChildren();
       // The parsed nodes come wrapped in a fragment, and appending a fragment moves its children
       // in, in order.
       ThrowIfFailed(a, e->AppendChild(fragment.get())); }},
    {"outerHTML", nullptr,
     [](Holder h, Args* a) { if (DomElement* e = ElementOf(h, a)) ReturnString(a, SerializeHtmlNode(e)); },
     [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string html;
       if (!e || !NextStringOrEmpty(a, &html)) return;
       DomNode* parent = e->parent();
       // A detached element has no place to put the new nodes, so the assignment does nothing; a
       // document as parent is an error instead.
       if (!parent) return;
       if (parent->IsDocument()) {
         ThrowDomException(a->isolate(), DomStatus(DomExceptionCode::kNoModificationAllowedError,
                                                   "The element's parent is a document."));
         return;
       }
       // The element is taken out at the end of this setter and may have no other native
       // reference, so it is held until then.
       scoped_refptr<DomNode> keep(e);
       scoped_refptr<DomNode> fragment =
           ParseHtmlFragment(e->document(), ParseContextFor(parent), html);
       // The element serves as the insert position, hence insert first and remove second. If the
       // insert fails the old element stays in place.
       if (!ThrowIfFailed(a, parent->InsertBefore(fragment.get(), e))) e->Remove(); }},
    {"insertAdjacentHTML", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string position, html;
       if (!e || !NextString(a, &position) || !NextString(a, &html)) return;
       std::string lower = position;
       for (char& c : lower) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
       // The parsing context depends on where the nodes will land: inside, it is the element;
       // beside it, its parent. Text put "beforebegin" of a `td` is therefore parsed as content of
       // the `tr`.
       bool inside = lower == "afterbegin" || lower == "beforeend";
       scoped_refptr<DomNode> fragment = ParseHtmlFragment(
           e->document(), inside ? e->local_name() : ParseContextFor(e->parent()), html);
       // The position is validated inside this call. For an unknown word the text has been parsed
       // by then, but the tree has not been changed.
       ThrowIfFailed(a, InsertAdjacent(e, position, fragment.get())); }, nullptr, nullptr},
    {"matches", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       if (!e) return;
       std::optional<DomSelectorList> list = NextSelector(a);
       if (list) a->Return(list->Matches(e)); }, nullptr, nullptr},
    {"closest", [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       if (!e) return;
       std::optional<DomSelectorList> list = NextSelector(a);
       if (list) ReturnNode(a, ClosestMatching(e, *list)); }, nullptr, nullptr},
    {"getBoundingClientRect", [](Holder h, Args* a) {
       if (!ElementOf(h, a)) return;
       v8::Isolate* isolate = a->isolate();
       v8::Local<v8::Context> context = isolate->GetCurrentContext();
       v8::Local<v8::Object> rect = v8::Object::New(isolate);
       // The eight fields of a rectangle are filled with 0, so code that reads or compares them
       // gets numbers rather than undefined.
       for (const char* name : {"x", "y", "width", "height", "top", "right", "bottom", "left"})
         if (rect->Set(context, ToV8(isolate, name), v8::Integer::New(isolate, 0)).IsNothing()) return;
       a->SetReturnValue(rect); }, nullptr, nullptr},
    {"offsetWidth", nullptr, &ReturnZero, nullptr},
    {"offsetHeight", nullptr, &ReturnZero, nullptr},
    {"offsetTop", nullptr, &ReturnZero, nullptr},
    {"offsetLeft", nullptr, &ReturnZero, nullptr},
    {"offsetParent", nullptr, [](Holder h, Args* a) {
       if (ElementOf(h, a)) a->SetReturnValue(v8::Null(a->isolate())); }, nullptr},
    {"clientWidth", nullptr, &ReturnZero, nullptr},
    {"clientHeight", nullptr, &ReturnZero, nullptr},
    {"clientTop", nullptr, &ReturnZero, nullptr},
    {"clientLeft", nullptr, &ReturnZero, nullptr},
    {"scrollTop", nullptr, &ReturnZero, [](Holder, Args*) {}},
    {"scrollLeft", nullptr, &ReturnZero, [](Holder, Args*) {}},
    // focus, blur and tabIndex: dom_input_bindings.cc.
};

// ---- Document ----
const InterfaceRow kDocumentRows[] = {
    {"documentElement", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) ReturnNode(a, d->document_element()); }, nullptr},
    {"head", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) ReturnNode(a, d->head()); }, nullptr},
    {"body", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) ReturnNode(a, d->body()); }, nullptr},
    {"title", nullptr,
     [](Holder h, Args* a) { if (DomDocument* d = DocumentOf(h, a)) ReturnString(a, d->Title()); },
     [](Holder h, Args* a) {
       DomDocument* d = DocumentOf(h, a);
       std::string title;
       if (d && NextString(a, &title)) d->SetTitle(title); }},
    {"URL", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) ReturnString(a, d->url()); }, nullptr},
    {"readyState", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) ReturnString(a, DomReadyStateName(d->ready_state())); },
     nullptr},
    {"visibilityState", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a))
         ReturnString(a, d->page_view().hidden ? "hidden" : "visible"); }, nullptr},
    {"hidden", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) a->Return(d->page_view().hidden); }, nullptr},
    {"currentScript", nullptr, [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) ReturnNode(a, d->current_script()); }, nullptr},
    {"activeElement", nullptr, [](Holder h, Args* a) {
       DomDocument* d = DocumentOf(h, a);
       if (!d) return;
       DomElement* focused = d->focused_element();
       // Falls back from the focused element to the body and, while there is no body yet, to the
       // root element. Without a root either, script gets null.
       ReturnNode(a, focused ? focused : d->body() ? d->body() : d->document_element()); },
     nullptr},
    {"hasFocus", [](Holder h, Args* a) {
       if (DomDocument* d = DocumentOf(h, a)) a->Return(d->page_view().focused); }, nullptr, nullptr},
    {"getElementById", [](Holder h, Args* a) {
       DomDocument* d = DocumentOf(h, a);
       std::string id;
       if (d && NextString(a, &id)) ReturnNode(a, d->GetElementById(id)); }, nullptr, nullptr},
    {"createElement", [](Holder h, Args* a) {
       DomDocument* d = DocumentOf(h, a);
       std::string name;
       if (!d || !NextString(a, &name)) return;
       DomStatus status;
       // An invalid tag name is reported through the status, which has to be checked before the
       // element is touched.
       scoped_refptr<DomElement> element = d->CreateElement(name, &status);
       if (ThrowIfFailed(a, status)) return;
       // The custom-element registry hears of the new element before script receives it. A context
       // without a registry skips the step.
       if (DomScriptContext* c = ContextOf(a); c && c->custom_elements())
         c->custom_elements()->ElementCreated(element.get());
       ReturnNode(a, element.get()); }, nullptr, nullptr},
    {"createTextNode", [](Holder h, Args* a) {
       DomDocument* d = DocumentOf(h, a);
       std::string text;
       if (!d || !NextString(a, &text)) return;
       // The local reference is what keeps the new node alive until ReturnNode has given it a
       // wrapper.
       scoped_refptr<DomNode> node = CreateDomText(d, std::move(text));
       ReturnNode(a, node.get()); }, nullptr, nullptr},
    {"createComment", [](Holder h, Args* a) {
       DomDocument* d = DocumentOf(h, a);
       std::string text;
       if (!d || !NextString(a, &text)) return;
       scoped_refptr<DomNode> node = CreateDomComment(d, std::move(text));
       ReturnNode(a, node.get()); }, nullptr, nullptr},
    {"createDocumentFragment", [](Holder h, Args* a) {
       DomDocument* d = DocumentOf(h, a);
       if (!d) return;
       scoped_refptr<DomNode> node = CreateDomFragment(d);
       ReturnNode(a, node.get()); }, nullptr, nullptr},
};

// ---- Style declarations (element.style, getComputedStyle) ----
const InterfaceRow kStyleRows[] = {
    {"cssText", nullptr,
     [](Holder h, Args* a) { if (DomElement* e = OwnerElementOf(h, a)) ReturnString(a, StyleOf(e).CssText()); },
     [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       std::string text;
       // Assigning cssText replaces the whole declaration block, unlike setProperty, which starts
       // from the present one. null or undefined is taken as empty text.
       if (e && NextStringOrEmpty(a, &text)) StoreStyle(e, DomInlineStyle::Parse(text)); }},
    {"length", nullptr, [](Holder h, Args* a) {
       if (DomElement* e = OwnerElementOf(h, a))
         a->Return(static_cast<int>(StyleOf(e).declarations().size())); }, nullptr},
    {"item", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       v8::Local<v8::Value> index_value;
       // The receiver is checked before the index is taken; without an index the call returns
       // undefined.
       if (!e || !a->GetNext(&index_value)) return;
       uint32_t index = 0;
       // The conversion wraps modulo 2^32, so -1 becomes 4294967295, which lies past the end and
       // gives "" below instead of a negative index.
       if (!index_value->Uint32Value(a->isolate()->GetCurrentContext()).To(&index)) return;
       DomInlineStyle style = StyleOf(e);
       ReturnString(a, index < style.declarations().size() ? style.declarations()[index].name : ""); },
     nullptr, nullptr},
    {"getPropertyValue", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       std::string name;
       if (e && NextString(a, &name)) ReturnString(a, StyleOf(e).GetPropertyValue(name)); },
     nullptr, nullptr},
    {"getPropertyPriority", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       std::string name;
       if (e && NextString(a, &name)) ReturnString(a, StyleOf(e).GetPropertyPriority(name)); },
     nullptr, nullptr},
    {"setProperty", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       std::string name, value, priority;
       if (!e || !NextString(a, &name) || !NextStringOrEmpty(a, &value)) return;
       // The priority is optional, so it is read only if an argument is left; NextStringOrEmpty
       // would throw on a missing one.
       if (a->next() < a->Length() && !NextStringOrEmpty(a, &priority)) return;
       // Works on a parsed copy and writes it back only if SetProperty accepted the value, so a
       // refused value does not even rewrite the attribute text.
       DomInlineStyle style = StyleOf(e);
       // Values that do not parse are ignored, as with any unknown value.
       if (style.SetProperty(name, value, priority == "important")) StoreStyle(e, style); },
     nullptr, nullptr},
    {"removeProperty", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       std::string name;
       if (!e || !NextString(a, &name)) return;
       DomInlineStyle style = StyleOf(e);
       // The old value is taken while it is still in the parsed copy, then returned after the
       // shortened text has been stored.
       std::string old = style.RemoveProperty(name);
       StoreStyle(e, style);
       ReturnString(a, old); }, nullptr, nullptr},
};

// ---- Token lists (element.classList, and a link's relList) ----
// The attribute a token list holds: "class" unless the list was made for
// another (kept in a private).
std::string TokenAttributeOf(Holder list) {
  // Lets one set of rows serve lists over different attributes. ReturnAttributeTokenList sets the
  // private; a classList has none, so the read gives undefined, which is not a string, and the
  // answer is "class".
  v8::Isolate* isolate = list->GetIsolate();
  v8::Local<v8::Value> name;
  if (list->GetPrivate(isolate->GetCurrentContext(),
                       PrivateKey(isolate, "vornelle.dom.tokenAttribute"))
          .ToLocal(&name) &&
      name->IsString()) {
    return ToUtf8(isolate, name);
  }
  return "class";
}
// The tokens are split from the attribute at each call, so a list object that script has held for
// long still shows the present attribute text.
std::vector<std::string> ClassesOf(Holder list, const DomElement* e) {
  const std::string* value = e->GetAttribute(TokenAttributeOf(list));
  return value ? SplitDomTokens(*value) : std::vector<std::string>();
}
// Joins with single spaces, so storing also tidies the text: adding "c" to "a   b" writes "a b c".
// An empty list writes an empty attribute rather than removing it.
void StoreClasses(Holder list, DomElement* e, const std::vector<std::string>& classes) {
  std::string text;
  for (const std::string& name : classes) {
    if (!text.empty()) text += ' ';
    text += name;
  }
  e->SetAttribute(TokenAttributeOf(list), std::move(text));
}
// Tokens may be neither empty nor hold whitespace.
bool NextToken(Args* a, std::string* token) {
  // False means that an exception is pending. The empty token and the token with whitespace get
  // different errors, so the empty case is tested first.
  if (!NextString(a, token)) return false;
  if (token->empty()) {
    ThrowDomException(a->isolate(), DomStatus(DomExceptionCode::kSyntaxError,
                                              "The token provided must not be empty."));
    return false;
  }
  // Two tests are needed: "a b" splits into two tokens, while " a" splits into the single token
  // "a", which differs from the input. A lone space splits into none, and the size test then keeps
  // [0] from being read.
  if (SplitDomTokens(*token).size() != 1 || SplitDomTokens(*token)[0] != *token) {
    ThrowDomException(a->isolate(),
                      DomStatus(DomExceptionCode::kInvalidCharacterError,
                                "The token provided ('" + *token +
                                    "') contains HTML space characters."));
    return false;
  }
  return true;
}

const InterfaceRow kTokenListRows[] = {
    {"length", nullptr, [](Holder h, Args* a) {
       if (DomElement* e = OwnerElementOf(h, a)) a->Return(static_cast<int>(ClassesOf(h, e).size())); },
     nullptr},
    {"value", nullptr,
     [](Holder h, Args* a) {
       if (DomElement* e = OwnerElementOf(h, a)) {
         // Returns the attribute text as written, with its spacing and repeats, and not the tokens
         // joined again.
         const std::string* value = e->GetAttribute(TokenAttributeOf(h));
         ReturnString(a, value ? *value : "");
       } },
     nullptr},
    {"contains", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       std::string token;
       // Takes any string without NextToken's checks: asking for "" or "a b" is answered with
       // false and does not throw.
       if (!e || !NextString(a, &token)) return;
       const std::vector<std::string> tokens = ClassesOf(h, e);
       a->Return(std::find(tokens.begin(), tokens.end(), token) != tokens.end()); }, nullptr, nullptr},
    {"add", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       if (!e) return;
       std::vector<std::string> classes = ClassesOf(h, e);
       while (a->next() < a->Length()) {
         std::string token;
         // A bad token ends the call before anything is stored, so add("x", "") throws and leaves
         // the attribute as it was, without "x".
         if (!NextToken(a, &token)) return;
         // Tokens already in the list keep their place, and new ones go to the end in argument
         // order.
         if (std::find(classes.begin(), classes.end(), token) == classes.end())
           classes.push_back(token);
       }
       StoreClasses(h, e, classes); }, nullptr, nullptr},
    {"remove", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       if (!e) return;
       std::vector<std::string> classes = ClassesOf(h, e);
       while (a->next() < a->Length()) {
         std::string token;
         if (!NextToken(a, &token)) return;
         // Takes out each copy of the token: removing "a" from "a b a" leaves "b".
         classes.erase(std::remove(classes.begin(), classes.end(), token), classes.end());
       }
       StoreClasses(h, e, classes); }, nullptr, nullptr},
    {"toggle", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       std::string token;
       if (!e || !NextToken(a, &token)) return;
       // As in toggleAttribute, the count is looked at before NextBool uses the argument up, to
       // tell a missing force from false.
       bool has_force = a->next() < a->Length();
       bool force = NextBool(a);
       std::vector<std::string> classes = ClassesOf(h, e);
       bool present = std::find(classes.begin(), classes.end(), token) != classes.end();
       // For the classes "a b", toggle("b") gives want = false and stores "a"; toggle("b", true)
       // gives want = true, finds "b" present and keeps "a b".
       bool want = has_force ? force : !present;
       if (want && !present) classes.push_back(token);
       if (!want) classes.erase(std::remove(classes.begin(), classes.end(), token), classes.end());
       StoreClasses(h, e, classes);
       a->Return(want); }, nullptr, nullptr},
    {"item", [](Holder h, Args* a) {
       DomElement* e = OwnerElementOf(h, a);
       v8::Local<v8::Value> index_value;
       uint32_t index = 0;
       if (!e || !a->GetNext(&index_value) ||
           !index_value->Uint32Value(a->isolate()->GetCurrentContext()).To(&index)) return;
       std::vector<std::string> classes = ClassesOf(h, e);
       // Past the end the answer is null, where the style declaration's item gives "".
       if (index < classes.size()) ReturnString(a, classes[index]);
       else a->SetReturnValue(v8::Null(a->isolate())); }, nullptr, nullptr},
};
// clang-format on

// ---- EventTarget (nodes and the window) ----
v8::Local<v8::Private> ListenersKey(v8::Isolate* isolate) {
  // The private holds an array of records with the fields type, callback, capture, once and
  // removed, in the order they were added. ListenerList reads and creates it, and RemoveListenerAt
  // replaces it.
  return PrivateKey(isolate, "vornelle.dom.listeners");
}

// A failed read gives undefined, so callers can use the result without testing for an empty
// handle. The exception a getter threw stays pending, or is held by the caller's TryCatch;
// CallListener depends on that.
v8::Local<v8::Value> Field(v8::Local<v8::Context> context,
                           v8::Local<v8::Object> object,
                           const char* name) {
  v8::Local<v8::Value> value;
  if (!object->Get(context, ToV8(context->GetIsolate(), name)).ToLocal(&value))
    return v8::Undefined(context->GetIsolate());
  return value;
}

// The window's members use the context's global, whatever the receiver.
v8::Local<v8::Object> TargetObject(Holder holder, Args* args, DomNode** node) {
  *node = DomScriptContext::Unwrap(holder);
  // `node` is set for tree nodes alone. For ports, page event targets and the window it stays
  // null, and callers use that to choose between dispatch through the tree and the rest.
  if (*node || IsMessagePortWrapper(holder) || IsPageEventTarget(holder))
    return holder;
  DomScriptContext* context = ContextOf(args);
  if (!context) {
    // The empty handle returned with this error is the sign for callers to stop.
    args->ThrowTypeError("Illegal invocation.");
    return v8::Local<v8::Object>();
  }
  return context->context()->Global();
}

// What is read from the third argument of addEventListener and removeEventListener; other fields
// script passes are not looked at. Removal uses `capture` alone.
struct ListenerOptions {
  bool capture = false;
  bool once = false;
};

// Reads (type, callback, options) for both adding and removing, so the two agree on what `capture`
// means. False means that an exception is pending. The callback is returned unchecked; null is a
// legal value that the callers deal with.
bool ReadListenerArguments(Args* args,
                           std::string* type,
                           v8::Local<v8::Value>* callback,
                           ListenerOptions* options) {
  if (!NextString(args, type))
    return false;
  if (!args->GetNext(callback)) {
    args->ThrowArgumentError();
    return false;
  }
  // Leaving the third argument out is fine and keeps both options false.
  if (args->next() >= args->Length())
    return true;
  v8::Local<v8::Value> value = args->PeekNext();
  args->Skip();
  v8::Local<v8::Context> context = args->isolate()->GetCurrentContext();
  if (value->IsObject()) {
    v8::Local<v8::Object> object = value.As<v8::Object>();
    options->capture =
        Field(context, object, "capture")->BooleanValue(args->isolate());
    options->once =
        Field(context, object, "once")->BooleanValue(args->isolate());
  } else {
    // A value that is no object is the older boolean form: addEventListener("click", f, true)
    // captures, while null or undefined does not.
    options->capture = value->BooleanValue(args->isolate());
  }
  return true;
}

// With `create` false an empty handle means that the target has no listeners yet; with true it
// means that storing the new list failed. Do not hold on to the result across a removal, since
// RemoveListenerAt puts a different array in its place.
v8::Local<v8::Array> ListenerList(v8::Local<v8::Context> context,
                                  v8::Local<v8::Object> target,
                                  bool create) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> value;
  if (target->GetPrivate(context, ListenersKey(isolate)).ToLocal(&value) &&
      value->IsArray()) {
    return value.As<v8::Array>();
  }
  if (!create)
    return v8::Local<v8::Array>();
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  if (target->SetPrivate(context, ListenersKey(isolate), list).IsNothing())
    return v8::Local<v8::Array>();
  return list;
}

// The index of the record for (type, callback, capture), or -1.
int FindListener(v8::Local<v8::Context> context,
                 v8::Local<v8::Array> list,
                 const std::string& type,
                 v8::Local<v8::Value> callback,
                 bool capture) {
  // `once` is not part of a listener's identity. ("click", f, capture) and ("click", f, no
  // capture) are two listeners, but adding f again with the same capture and another `once` finds
  // the first one.
  v8::Isolate* isolate = context->GetIsolate();
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> entry;
    if (!list->Get(context, i).ToLocal(&entry) || !entry->IsObject())
      continue;
    v8::Local<v8::Object> record = entry.As<v8::Object>();
    v8::String::Utf8Value record_type(isolate, Field(context, record, "type"));
    if (*record_type && type == *record_type &&
        Field(context, record, "callback")->StrictEquals(callback) &&
        Field(context, record, "capture")->BooleanValue(isolate) == capture) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Marks the record removed (a running dispatch skips it) and takes it out.
void RemoveListenerAt(v8::Local<v8::Context> context,
                      v8::Local<v8::Object> target,
                      v8::Local<v8::Array> list,
                      uint32_t index) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> entry;
  // The mark comes first because RunListeners works from a snapshot that still holds this record;
  // taking it out of the list alone would not keep it from running.
  if (list->Get(context, index).ToLocal(&entry) && entry->IsObject()) {
    Put(context, entry.As<v8::Object>(), "removed", v8::True(isolate));
  }
  // Builds a new array instead of shifting the old one. With [A, B, C] and index 1, A goes to 0, B
  // is passed over and C goes to 1. `out` moves on success only, so the result has no holes.
  v8::Local<v8::Array> rest = v8::Array::New(isolate);
  uint32_t out = 0;
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (i != index && list->Get(context, i).ToLocal(&item) &&
        rest->CreateDataProperty(context, out, item).FromMaybe(false)) {
      ++out;
    }
  }
  // Nothing to do on failure: the record is marked removed already.
  target->SetPrivate(context, ListenersKey(isolate), rest).FromMaybe(false);
}

// Finds the record by identity, because its place in the list may have shifted since the snapshot
// was taken. Does nothing if it has been removed in the meantime.
void RemoveRecord(v8::Local<v8::Context> context,
                  v8::Local<v8::Object> target,
                  v8::Local<v8::Object> record) {
  v8::Local<v8::Array> list = ListenerList(context, target, false);
  if (list.IsEmpty())
    return;
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> entry;
    if (list->Get(context, i).ToLocal(&entry) && entry->StrictEquals(record)) {
      // Must return right after this: the list has been replaced and the loop would go on over the
      // old one.
      RemoveListenerAt(context, target, list, i);
      return;
    }
  }
}

// clang-format off
const InterfaceRow kEventTargetRows[] = {
    {"addEventListener", [](Holder h, Args* a) {
       DomNode* node = nullptr;
       v8::Local<v8::Object> target = TargetObject(h, a, &node);
       std::string type;
       v8::Local<v8::Value> callback;
       ListenerOptions options;
       if (target.IsEmpty() || !ReadListenerArguments(a, &type, &callback, &options)) return;
       if (!callback->IsObject()) return;  // null and primitives add nothing.
       v8::Isolate* isolate = a->isolate();
       v8::Local<v8::Context> context = isolate->GetCurrentContext();
       // The list is created at the first listener, so targets without listeners carry none.
       v8::Local<v8::Array> list = ListenerList(context, target, true);
       if (list.IsEmpty() || FindListener(context, list, type, callback, options.capture) >= 0)
         return;
       v8::Local<v8::Object> record = NewRecord(isolate);
       // The fields are complete before the record joins the list, so a failure halfway leaves no
       // partial record for a dispatch to meet.
       if (!Put(context, record, "type", ToV8(isolate, type)) ||
           !Put(context, record, "callback", callback) ||
           !Put(context, record, "capture", v8::Boolean::New(isolate, options.capture)) ||
           !Put(context, record, "once", v8::Boolean::New(isolate, options.once)) ||
           !Put(context, record, "removed", v8::False(isolate)))
         return;
       // Adding at index Length() appends, which keeps listeners in the order they were added. A
       // null `node` covers the window, ports and page event targets, and those additions are
       // passed on to NoteWindowListener by type.
       if (list->CreateDataProperty(context, list->Length(), record).FromMaybe(false) && !node)
         NoteWindowListener(context, type); }, nullptr, nullptr},
    {"removeEventListener", [](Holder h, Args* a) {
       DomNode* node = nullptr;
       v8::Local<v8::Object> target = TargetObject(h, a, &node);
       std::string type;
       v8::Local<v8::Value> callback;
       ListenerOptions options;
       if (target.IsEmpty() || !ReadListenerArguments(a, &type, &callback, &options)) return;
       v8::Local<v8::Context> context = a->isolate()->GetCurrentContext();
       v8::Local<v8::Array> list = ListenerList(context, target, false);
       if (list.IsEmpty()) return;
       // Looked up by type, callback and capture. An unknown listener gives -1 and nothing
       // happens, without an error.
       int index = FindListener(context, list, type, callback, options.capture);
       if (index >= 0) RemoveListenerAt(context, target, list, static_cast<uint32_t>(index)); },
     nullptr, nullptr},
    {"dispatchEvent", [](Holder h, Args* a) {
       DomNode* node = nullptr;
       v8::Local<v8::Object> target = TargetObject(h, a, &node);
       v8::Local<v8::Value> value;
       if (target.IsEmpty()) return;
       if (!a->GetNext(&value)) { a->ThrowArgumentError(); return; }
       DomEvent* event = DomScriptContext::UnwrapEvent(value);
       DomScriptContext* context = ContextOf(a);
       if (!event) { a->ThrowTypeError("parameter 1 is not of type 'Event'."); return; }
       if (!context) return;
       // The window too has a null `node`, so the kind of target is asked for again; the window
       // takes the tree route below.
       if (!node && (IsMessagePortWrapper(target) || IsPageEventTarget(target))) {
         // Outside the tree: the port's own listeners alone.
         if (event->is_dispatching()) {
           ThrowIfFailed(a, DomStatus(DomExceptionCode::kInvalidStateError,
                                      "The event is already being dispatched."));
           return;
         }
         context->bindings().RunListeners(context, nullptr, target, event, value.As<v8::Object>());
         // As with dispatch through the tree, the result is false when a listener prevented the
         // default action.
         a->Return(!event->default_prevented());
         return;
       }
       // For the window the document comes from the context and the node passed on is null, which
       // stands for the window itself.
       DomDocument* document = node ? node->document() : context->document();
       bool not_prevented = true;
       if (!ThrowIfFailed(a, DispatchDomEvent(document, node, event, &not_prevented)))
         a->Return(not_prevented); }, nullptr, nullptr},
};


// ---- on<type> handler properties (nodes and the window) ----
v8::Local<v8::Private> HandlersKey(v8::Isolate* isolate) {
  // Names the same private that ClearPropertyHandler spells out; the two texts must stay equal. It
  // holds one record per target, mapping a type such as "click" to its handler.
  return PrivateKey(isolate, "vornelle.dom.handlers");
}

// The handler set through the on<type> property, or empty.
v8::Local<v8::Value> PropertyHandler(v8::Local<v8::Context> context,
                                     v8::Local<v8::Object> target,
                                     const std::string& type) {
  // Reads without creating the record. A stored null, which is how SetPropertyHandler clears a
  // handler, also comes back as an empty handle.
  v8::Local<v8::Value> handlers;
  if (!target->GetPrivate(context, HandlersKey(context->GetIsolate()))
           .ToLocal(&handlers) ||
      !handlers->IsObject()) {
    return v8::Local<v8::Value>();
  }
  v8::Local<v8::Value> handler = Field(context, handlers.As<v8::Object>(), type.c_str());
  return handler->IsObject() ? handler : v8::Local<v8::Value>();
}

// The record is made on the first assignment to a target. Going through Put makes an own property
// on an object without a prototype, so no script runs.
void SetPropertyHandler(v8::Local<v8::Context> context,
                        v8::Local<v8::Object> target,
                        const char* type,
                        v8::Local<v8::Value> handler) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> handlers;
  v8::Local<v8::Object> object;
  if (target->GetPrivate(context, HandlersKey(isolate)).ToLocal(&handlers) &&
      handlers->IsObject()) {
    object = handlers.As<v8::Object>();
  } else {
    object = NewRecord(isolate);
    if (target->SetPrivate(context, HandlersKey(isolate), object).IsNothing())
      return;
  }
  // Only functions and objects count; anything else clears the handler.
  Put(context, object, type,
      handler->IsObject() ? handler : v8::Local<v8::Value>(v8::Null(isolate)));
}

// One instance per event type. An empty handle from PropertyHandler is turned into null, as script
// expects of an unset handler.
template <const char* kType>
void GetHandlerProperty(Holder h, Args* a) {
  DomNode* node = nullptr;
  v8::Local<v8::Object> target = TargetObject(h, a, &node);
  if (target.IsEmpty())
    return;
  v8::Local<v8::Value> handler =
      PropertyHandler(a->isolate()->GetCurrentContext(), target, kType);
  a->SetReturnValue(handler.IsEmpty() ? v8::Local<v8::Value>(v8::Null(a->isolate()))
                                      : handler);
}

template <const char* kType>
void SetHandlerProperty(Holder h, Args* a) {
  DomNode* node = nullptr;
  v8::Local<v8::Object> target = TargetObject(h, a, &node);
  v8::Local<v8::Value> value;
  if (target.IsEmpty() || !a->GetNext(&value))
    return;
  SetPropertyHandler(a->isolate()->GetCurrentContext(), target, kType, value);
  // Handlers outside the tree are reported in the same way as addEventListener does it; clearing
  // one with null is not reported.
  if (!node && value->IsObject())
    NoteWindowListener(a->isolate()->GetCurrentContext(), kType);
}

// Arrays again, because their addresses are template arguments. The text is both the key in the
// handlers record and the type compared when an event runs, so it has no "on"; the property name
// with "on" stands in the rows below.
constexpr char kHandler_click[] = "click";
constexpr char kHandler_dblclick[] = "dblclick";
constexpr char kHandler_mousedown[] = "mousedown";
constexpr char kHandler_mouseup[] = "mouseup";
constexpr char kHandler_mousemove[] = "mousemove";
constexpr char kHandler_mouseover[] = "mouseover";
constexpr char kHandler_mouseout[] = "mouseout";
constexpr char kHandler_mouseenter[] = "mouseenter";
constexpr char kHandler_mouseleave[] = "mouseleave";
constexpr char kHandler_contextmenu[] = "contextmenu";
constexpr char kHandler_wheel[] = "wheel";
constexpr char kHandler_keydown[] = "keydown";
constexpr char kHandler_keyup[] = "keyup";
constexpr char kHandler_keypress[] = "keypress";
constexpr char kHandler_beforeinput[] = "beforeinput";
constexpr char kHandler_input[] = "input";
constexpr char kHandler_change[] = "change";
constexpr char kHandler_submit[] = "submit";
constexpr char kHandler_reset[] = "reset";
constexpr char kHandler_focus[] = "focus";
constexpr char kHandler_blur[] = "blur";
constexpr char kHandler_load[] = "load";
constexpr char kHandler_error[] = "error";
constexpr char kHandler_scroll[] = "scroll";
constexpr char kHandler_resize[] = "resize";
constexpr char kHandler_select[] = "select";
constexpr char kHandler_popstate[] = "popstate";
constexpr char kHandler_hashchange[] = "hashchange";
constexpr char kHandler_unhandledrejection[] = "unhandledrejection";
constexpr char kHandler_rejectionhandled[] = "rejectionhandled";
constexpr char kHandler_message[] = "message";
constexpr char kHandler_beforeunload[] = "beforeunload";
constexpr char kHandler_unload[] = "unload";
constexpr char kHandler_pageshow[] = "pageshow";
constexpr char kHandler_pagehide[] = "pagehide";

// clang-format off
const InterfaceRow kHandlerRows[] = {
    {"onclick", nullptr, &GetHandlerProperty<kHandler_click>, &SetHandlerProperty<kHandler_click>},
    {"ondblclick", nullptr, &GetHandlerProperty<kHandler_dblclick>, &SetHandlerProperty<kHandler_dblclick>},
    {"onmousedown", nullptr, &GetHandlerProperty<kHandler_mousedown>, &SetHandlerProperty<kHandler_mousedown>},
    {"onmouseup", nullptr, &GetHandlerProperty<kHandler_mouseup>, &SetHandlerProperty<kHandler_mouseup>},
    {"onmousemove", nullptr, &GetHandlerProperty<kHandler_mousemove>, &SetHandlerProperty<kHandler_mousemove>},
    {"onmouseover", nullptr, &GetHandlerProperty<kHandler_mouseover>, &SetHandlerProperty<kHandler_mouseover>},
    {"onmouseout", nullptr, &GetHandlerProperty<kHandler_mouseout>, &SetHandlerProperty<kHandler_mouseout>},
    {"onmouseenter", nullptr, &GetHandlerProperty<kHandler_mouseenter>, &SetHandlerProperty<kHandler_mouseenter>},
    {"onmouseleave", nullptr, &GetHandlerProperty<kHandler_mouseleave>, &SetHandlerProperty<kHandler_mouseleave>},
    {"oncontextmenu", nullptr, &GetHandlerProperty<kHandler_contextmenu>, &SetHandlerProperty<kHandler_contextmenu>},
    {"onwheel", nullptr, &GetHandlerProperty<kHandler_wheel>, &SetHandlerProperty<kHandler_wheel>},
    {"onkeydown", nullptr, &GetHandlerProperty<kHandler_keydown>, &SetHandlerProperty<kHandler_keydown>},
    {"onkeyup", nullptr, &GetHandlerProperty<kHandler_keyup>, &SetHandlerProperty<kHandler_keyup>},
    {"onkeypress", nullptr, &GetHandlerProperty<kHandler_keypress>, &SetHandlerProperty<kHandler_keypress>},
    {"onbeforeinput", nullptr, &GetHandlerProperty<kHandler_beforeinput>, &SetHandlerProperty<kHandler_beforeinput>},
    {"oninput", nullptr, &GetHandlerProperty<kHandler_input>, &SetHandlerProperty<kHandler_input>},
    {"onchange", nullptr, &GetHandlerProperty<kHandler_change>, &SetHandlerProperty<kHandler_change>},
    {"onsubmit", nullptr, &GetHandlerProperty<kHandler_submit>, &SetHandlerProperty<kHandler_submit>},
    {"onreset", nullptr, &GetHandlerProperty<kHandler_reset>, &SetHandlerProperty<kHandler_reset>},
    {"onfocus", nullptr, &GetHandlerProperty<kHandler_focus>, &SetHandlerProperty<kHandler_focus>},
    {"onblur", nullptr, &GetHandlerProperty<kHandler_blur>, &SetHandlerProperty<kHandler_blur>},
    {"onload", nullptr, &GetHandlerProperty<kHandler_load>, &SetHandlerProperty<kHandler_load>},
    {"onerror", nullptr, &GetHandlerProperty<kHandler_error>, &SetHandlerProperty<kHandler_error>},
    {"onscroll", nullptr, &GetHandlerProperty<kHandler_scroll>, &SetHandlerProperty<kHandler_scroll>},
    {"onresize", nullptr, &GetHandlerProperty<kHandler_resize>, &SetHandlerProperty<kHandler_resize>},
    {"onselect", nullptr, &GetHandlerProperty<kHandler_select>, &SetHandlerProperty<kHandler_select>},
    {"onmessage", nullptr, &GetHandlerProperty<kHandler_message>, &SetHandlerProperty<kHandler_message>},
};
// The window's own.
const InterfaceRow kWindowHandlerRows[] = {
    {"onpopstate", nullptr, &GetHandlerProperty<kHandler_popstate>, &SetHandlerProperty<kHandler_popstate>},
    {"onhashchange", nullptr, &GetHandlerProperty<kHandler_hashchange>, &SetHandlerProperty<kHandler_hashchange>},
    {"onbeforeunload", nullptr, &GetHandlerProperty<kHandler_beforeunload>, &SetHandlerProperty<kHandler_beforeunload>},
    {"onunload", nullptr, &GetHandlerProperty<kHandler_unload>, &SetHandlerProperty<kHandler_unload>},
    {"onpageshow", nullptr, &GetHandlerProperty<kHandler_pageshow>, &SetHandlerProperty<kHandler_pageshow>},
    {"onpagehide", nullptr, &GetHandlerProperty<kHandler_pagehide>, &SetHandlerProperty<kHandler_pagehide>},
    {"onunhandledrejection", nullptr, &GetHandlerProperty<kHandler_unhandledrejection>, &SetHandlerProperty<kHandler_unhandledrejection>},
    {"onrejectionhandled", nullptr, &GetHandlerProperty<kHandler_rejectionhandled>, &SetHandlerProperty<kHandler_rejectionhandled>},
};
// A dedicated worker's global.
constexpr char kHandler_messageerror[] = "messageerror";
// The accessors are the window's own. In a worker the receiver is neither a node nor a port, so
// TargetObject falls back to the context's global, which is the worker's.
const InterfaceRow kWorkerHandlerRows[] = {
    {"onmessage", nullptr, &GetHandlerProperty<kHandler_message>, &SetHandlerProperty<kHandler_message>},
    {"onmessageerror", nullptr, &GetHandlerProperty<kHandler_messageerror>, &SetHandlerProperty<kHandler_messageerror>},
    {"onerror", nullptr, &GetHandlerProperty<kHandler_error>, &SetHandlerProperty<kHandler_error>},
    {"onunhandledrejection", nullptr, &GetHandlerProperty<kHandler_unhandledrejection>, &SetHandlerProperty<kHandler_unhandledrejection>},
    {"onrejectionhandled", nullptr, &GetHandlerProperty<kHandler_rejectionhandled>, &SetHandlerProperty<kHandler_rejectionhandled>},
};
// clang-format on

void ReturnEventTarget(Args* a, DomNode* node, bool is_window) {
  // A null node alone is ambiguous: `is_window` separates an event aimed at the window, which
  // yields the global, from one without a target, such as an event not yet dispatched, which
  // yields null.
  DomScriptContext* context = ContextOf(a);
  if (!context)
    return;
  if (node)
    ReturnNode(a, node);
  else if (is_window)
    a->SetReturnValue(context->context()->Global());
  else
    a->SetReturnValue(v8::Null(a->isolate()));
}

const InterfaceRow kEventRows[] = {
    {"composed", nullptr,
     [](Holder h, Args* a) { if (DomEvent* e = EventOf(h, a)) a->Return(e->composed()); },
     nullptr},
    {"composedPath", [](Holder h, Args* a) {
       DomEvent* e = EventOf(h, a);
       DomScriptContext* context = ContextOf(a);
       if (!e || !context) return;
       // Nodes of closed trees the current target is outside of stay hidden.
       v8::Local<v8::Context> v8_context = a->isolate()->GetCurrentContext();
       v8::Local<v8::Array> list = v8::Array::New(a->isolate());
       uint32_t index = 0;
       // Runs parallel to path(): roots[i] belongs to the tree that holds path()[i].
       const auto& roots = e->path_roots();
       for (size_t i = 0; i < e->path().size(); ++i) {
         // A null entry stands for the window. It skips the visibility test and is returned as the
         // global.
         DomNode* node = e->path()[i].get();
         // Each entry's root is compared with the root at path_index(), the place the event has
         // reached. The same event can therefore list more nodes to a listener inside a shadow
         // tree than to one outside. With an empty path the loop does not run and this index is
         // not read.
         if (node && !IsDomPathEntryVisible(roots[i], roots[e->path_index()]))
           continue;
         v8::Local<v8::Value> item =
             node ? context->Wrap(node) : v8::Local<v8::Value>(v8_context->Global());
         if (list->Set(v8_context, index++, item).IsNothing()) return;
       }
       a->SetReturnValue(list); }, nullptr, nullptr},
    {"type", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnString(a, e->type());
     },
     nullptr},
    {"target", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnEventTarget(a, e->target(), e->target_is_window());
     },
     nullptr},
    {"srcElement", nullptr,
     [](Holder h, Args* a) {
       // Gives the same value as `target`, under its older name.
       if (DomEvent* e = EventOf(h, a))
         ReturnEventTarget(a, e->target(), e->target_is_window());
     },
     nullptr},
    {"currentTarget", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnEventTarget(a, e->current_target(),
                           e->current_target_is_window());
     },
     nullptr},
    {"eventPhase", nullptr,
     [](Holder h, Args* a) {
       // The phase goes out as the enum's number, so those numbers are what pages compare with.
       if (DomEvent* e = EventOf(h, a))
         a->Return(static_cast<int>(e->phase()));
     },
     nullptr},
    {"bubbles", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         a->Return(e->bubbles());
     },
     nullptr},
    {"cancelable", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         a->Return(e->cancelable());
     },
     nullptr},
    {"defaultPrevented", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         a->Return(e->default_prevented());
     },
     nullptr},
    {"timeStamp", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         a->Return(e->time_stamp());
     },
     nullptr},
    {"returnValue", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         a->Return(!e->default_prevented());
     },
     [](Holder h, Args* a) {
       DomEvent* e = EventOf(h, a);
       // Works one way: assigning false prevents the default, while assigning true does not undo
       // an earlier preventDefault().
       if (e && !NextBool(a))
         e->PreventDefault();
     }},
    {"cancelBubble", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         a->Return(e->propagation_stopped());
     },
     [](Holder h, Args* a) {
       DomEvent* e = EventOf(h, a);
       // Also one way: true stops propagation, and false cannot start it again.
       if (e && NextBool(a))
         e->StopPropagation();
     }},
    {"preventDefault",
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         e->PreventDefault();
     },
     nullptr, nullptr},
    {"stopPropagation",
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         e->StopPropagation();
     },
     nullptr, nullptr},
    {"stopImmediatePropagation",
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         e->StopImmediatePropagation();
     },
     nullptr, nullptr},
};

const InterfaceRow kCustomEventRows[] = {
    {"detail", nullptr,
     [](Holder h, Args* a) {
       DomEvent* e = EventOf(h, a);
       if (e)
         a->SetReturnValue(e->GetDetail(ContextOf(a), a->isolate()));
     },
     nullptr},
};

const InterfaceRow kUiEventRows[] = {
    {"detail", nullptr,
     [](Holder h, Args* a) {
       // `detail` lives among the mouse fields for each UI event, keyboard and focus events
       // included; ConstructEvent fills it there whatever the kind.
       if (DomEvent* e = EventOf(h, a))
         a->Return(e->mouse().detail);
     },
     nullptr},
};

// Makes a read-only row from an expression that may use `e`, the event behind the receiver. The
// cast to void quiets the unused-variable warning for constant rows such as offsetX. Despite its
// name it serves booleans too, since Return is picked by the expression's type.
#define VORNELLE_EVENT_NUMBER(name, expression) \
  {                                             \
    name, nullptr,                              \
        [](Holder h, Args* a) {                 \
          if (DomEvent* e = EventOf(h, a)) {    \
            (void)e;                            \
            a->Return(expression);              \
          }                                     \
        },                                      \
        nullptr                                 \
  }

// Kept apart from the other tables because mouse and keyboard events both take these rows, though
// neither inherits from the other.
const InterfaceRow kModifierRows[] = {
    VORNELLE_EVENT_NUMBER("ctrlKey", e->modifiers().ctrl),
    VORNELLE_EVENT_NUMBER("shiftKey", e->modifiers().shift),
    VORNELLE_EVENT_NUMBER("altKey", e->modifiers().alt),
    VORNELLE_EVENT_NUMBER("metaKey", e->modifiers().meta),
};

// page, x and y coordinates repeat the client ones. Page position is client position plus scroll
// offset, and the window's scrollX and scrollY rows read 0, so a click at client 40 is at page 40
// + 0 = 40.
const InterfaceRow kMouseEventRows[] = {
    VORNELLE_EVENT_NUMBER("clientX", e->mouse().client_x),
    VORNELLE_EVENT_NUMBER("clientY", e->mouse().client_y),
    VORNELLE_EVENT_NUMBER("x", e->mouse().client_x),
    VORNELLE_EVENT_NUMBER("y", e->mouse().client_y),
    VORNELLE_EVENT_NUMBER("pageX", e->mouse().client_x),
    VORNELLE_EVENT_NUMBER("pageY", e->mouse().client_y),
    VORNELLE_EVENT_NUMBER("offsetX", 0),
    VORNELLE_EVENT_NUMBER("offsetY", 0),
    VORNELLE_EVENT_NUMBER("screenX", e->mouse().screen_x),
    VORNELLE_EVENT_NUMBER("screenY", e->mouse().screen_y),
    VORNELLE_EVENT_NUMBER("button", e->mouse().button),
    VORNELLE_EVENT_NUMBER("buttons", e->mouse().buttons),
    {"relatedTarget", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnNode(a, e->related_target());
     },
     nullptr},
};

// `which` and `keyCode` come from the same field and cannot differ.
const InterfaceRow kKeyboardEventRows[] = {
    {"key", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnString(a, e->key().key);
     },
     nullptr},
    {"code", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnString(a, e->key().code);
     },
     nullptr},
    VORNELLE_EVENT_NUMBER("keyCode", e->key().key_code),
    VORNELLE_EVENT_NUMBER("which", e->key().key_code),
    VORNELLE_EVENT_NUMBER("location", e->key().location),
    VORNELLE_EVENT_NUMBER("repeat", e->key().repeat),
};

const InterfaceRow kFocusEventRows[] = {
    {"relatedTarget", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnNode(a, e->related_target());
     },
     nullptr},
};

const InterfaceRow kInputEventRows[] = {
    {"data", nullptr,
     [](Holder h, Args* a) {
       DomEvent* e = EventOf(h, a);
       if (!e)
         return;
       // Empty input text is given to script as null, not as "".
       if (e->input_data().empty())
         a->SetReturnValue(v8::Null(a->isolate()));
       else
         ReturnString(a, e->input_data());
     },
     nullptr},
    {"inputType", nullptr,
     [](Holder h, Args* a) {
       if (DomEvent* e = EventOf(h, a))
         ReturnString(a, e->input_type());
     },
     nullptr},
    VORNELLE_EVENT_NUMBER("isComposing", false),
};
#undef VORNELLE_EVENT_NUMBER

// ---- Window ----
void ReturnViewMetric(Args* a, int DomPageView::*metric) {
  // The member pointer chooses which number of the page view to return, so one function serves
  // width and height. The view is read at each call, so a changed size shows on the next read.
  if (DomScriptContext* c = ContextOf(a))
    a->Return(c->document()->page_view().*metric);
}

// These rows do not look at their receiver; they find the window through the context. A bare
// `innerWidth` and `window.innerWidth` therefore give the same answer.
const InterfaceRow kWindowRows[] = {
    {"window", nullptr,
     [](Holder, Args* a) {
       if (DomScriptContext* c = ContextOf(a))
         a->SetReturnValue(c->context()->Global());
     },
     nullptr},
    {"document", nullptr,
     [](Holder, Args* a) {
       if (DomScriptContext* c = ContextOf(a))
         ReturnNode(a, c->document());
     },
     nullptr},
    // The view's size and scale (no frame around the page: outer = inner).
    {"innerWidth", nullptr, [](Holder, Args* a) { ReturnViewMetric(a, &DomPageView::width); }, nullptr},
    {"innerHeight", nullptr, [](Holder, Args* a) { ReturnViewMetric(a, &DomPageView::height); }, nullptr},
    {"outerWidth", nullptr, [](Holder, Args* a) { ReturnViewMetric(a, &DomPageView::width); }, nullptr},
    {"outerHeight", nullptr, [](Holder, Args* a) { ReturnViewMetric(a, &DomPageView::height); }, nullptr},
    {"devicePixelRatio", nullptr, [](Holder, Args* a) {
       if (DomScriptContext* c = ContextOf(a))
         a->Return(c->document()->page_view().device_scale_factor); }, nullptr},
    {"scrollX", nullptr, [](Holder, Args* a) { a->Return(0); }, nullptr},
    {"scrollY", nullptr, [](Holder, Args* a) { a->Return(0); }, nullptr},
    {"pageXOffset", nullptr, [](Holder, Args* a) { a->Return(0); }, nullptr},
    {"pageYOffset", nullptr, [](Holder, Args* a) { a->Return(0); }, nullptr},
    {"scrollTo", [](Holder, Args*) {}, nullptr, nullptr},
    {"scrollBy", [](Holder, Args*) {}, nullptr, nullptr},
};
// clang-format on

// clang-format off
const InterfaceRow kCompanionRows[] = {
    {"style", nullptr,
     [](Holder h, Args* a) {
       DomScriptContext* c = ContextOf(a);
       // Both lookups must succeed before a companion is made: the element is its owner, and the
       // context supplies the cached template. The key keeps style, classList and dataset apart on
       // one wrapper.
       if (ElementOf(h, a) && c)
         ReturnCompanion(h, a, "vornelle.dom.style",
                         c->bindings().Get(a->isolate(), DomBindingTemplates::kStyle)); },
     [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       std::string text;
       // `el.style = "color: red"` replaces the inline style in the same way as assigning
       // style.cssText; the companion object stays the same.
       if (e && NextStringOrEmpty(a, &text)) StoreStyle(e, DomInlineStyle::Parse(text)); }},
    {"classList", nullptr,
     [](Holder h, Args* a) {
       DomScriptContext* c = ContextOf(a);
       if (ElementOf(h, a) && c)
         ReturnCompanion(h, a, "vornelle.dom.classList",
                         c->bindings().Get(a->isolate(), DomBindingTemplates::kTokenList)); },
     [](Holder h, Args* a) { SetStringAttribute<kClass>(h, a); }},
    {"dataset", nullptr, [](Holder h, Args* a) {
       // The object has no rows of its own; its data names are answered by the Dataset callbacks
       // below, which are set on the kStringMap template.
       DomScriptContext* c = ContextOf(a);
       if (ElementOf(h, a) && c)
         ReturnCompanion(h, a, "vornelle.dom.dataset",
                         c->bindings().Get(a->isolate(), DomBindingTemplates::kStringMap)); },
     nullptr},
};
// clang-format on

// ---- element.dataset: data-* attributes under camel-case names ----
DomElement* DatasetOwner(const v8::PropertyCallbackInfo<v8::Value>& info) {
  // The property callbacks' counterpart of OwnerElementOf. It returns null without throwing, so
  // the callback sets no result and V8 carries on with an ordinary property lookup.
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> owner;
  if (!info.Holder()
           ->GetPrivate(isolate->GetCurrentContext(),
                        PrivateKey(isolate, "vornelle.dom.owner"))
           .ToLocal(&owner)) {
    return nullptr;
  }
  DomNode* node = DomScriptContext::Unwrap(owner);
  return node ? node->AsElement() : nullptr;
}

// "fooBar" -> "data-foo-bar"; empty for names with '-' before a lower-case
// letter, which no attribute could give back.
std::string DataAttributeName(std::string_view camel) {
  // Capitals become '-' and a small letter, the rest is copied. "a-b" is refused, but "a-B" is
  // allowed and gives "data-a--b", which DatasetName turns back into "a-B".
  std::string name = "data-";
  for (size_t i = 0; i < camel.size(); ++i) {
    char c = camel[i];
    if (c == '-' && i + 1 < camel.size() && camel[i + 1] >= 'a' &&
        camel[i + 1] <= 'z') {
      return "";
    }
    if (c >= 'A' && c <= 'Z') {
      name += '-';
      name += static_cast<char>(c | 0x20);
    } else {
      name += c;
    }
  }
  return name;
}

// "data-foo-bar" -> "fooBar"; empty for other attributes.
std::string DatasetName(std::string_view attribute) {
  // The prefix is tested at position 0 only, so "x-data-a" is no data attribute. "data-" by itself
  // also gives "", and the enumerator skips it.
  if (attribute.rfind("data-", 0) != 0)
    return "";
  std::string name;
  // Starts at 5, the length of "data-".
  for (size_t i = 5; i < attribute.size(); ++i) {
    char c = attribute[i];
    if (c == '-' && i + 1 < attribute.size() && attribute[i + 1] >= 'a' &&
        attribute[i + 1] <= 'z') {
      // The increment takes the letter together with its hyphen. In "data-foo-bar", "foo" is
      // copied, then '-' and 'b' become 'B', then "ar" follows: "fooBar". A hyphen before anything
      // but a small letter is kept.
      name += static_cast<char>(attribute[++i] - 'a' + 'A');
    } else {
      name += c;
    }
  }
  return name;
}

// Copies by length and not up to the first zero byte, so a name with an embedded NUL keeps its
// full text. A failed conversion gives "".
std::string PropertyText(v8::Isolate* isolate, v8::Local<v8::Name> property) {
  v8::String::Utf8Value text(isolate, property);
  return *text ? std::string(*text, text.length()) : std::string();
}

// Sets a result only if the attribute exists. Otherwise V8 goes on with the ordinary lookup, so an
// inherited name like hasOwnProperty still works and an unknown one reads as undefined.
void DatasetGetter(v8::Local<v8::Name> property,
                   const v8::PropertyCallbackInfo<v8::Value>& info) {
  DomElement* element = DatasetOwner(info);
  if (!element || !property->IsString())
    return;
  std::string name =
      DataAttributeName(PropertyText(info.GetIsolate(), property));
  const std::string* value =
      name.empty() ? nullptr : element->GetAttribute(name);
  if (value)
    info.GetReturnValue().Set(ToV8(info.GetIsolate(), *value));
}

// Stores the value as text in the data-* attribute. Setting a return value is how an interceptor
// tells V8 that it has dealt with the store; without it V8 would also create an ordinary property
// on the object.
void DatasetSetter(v8::Local<v8::Name> property,
                   v8::Local<v8::Value> value,
                   const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomElement* element = DatasetOwner(info);
  if (!element || !property->IsString())
    return;
  std::string name = DataAttributeName(PropertyText(isolate, property));
  v8::Local<v8::String> text;
  // Two reasons for refusal: a name like "a-b", which has no matching attribute, and a name whose
  // attribute form holds characters that attribute names may not contain.
  if (name.empty() || !DomElement::IsValidAttributeName(name)) {
    ThrowDomException(isolate, DomStatus(DomExceptionCode::kSyntaxError,
                                         "'" + PropertyText(isolate, property) +
                                             "' is not a valid data name."));
    info.GetReturnValue().Set(value);
    return;
  }
  // The conversion can run the value's toString. If that throws, the attribute is left as it was
  // and the exception stays pending.
  if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text)) {
    info.GetReturnValue().Set(value);
    return;
  }
  v8::String::Utf8Value utf8(isolate, text);
  element->SetAttribute(name, std::string(*utf8 ? *utf8 : "", utf8.length()));
  info.GetReturnValue().Set(value);
}

// Answers `in` and hasOwnProperty. v8::None says that the property exists and is writable,
// enumerable and configurable; with no result set it counts as absent. The owner is looked up by
// hand because DatasetOwner takes the callback info of another result type.
void DatasetQuery(v8::Local<v8::Name> property,
                  const v8::PropertyCallbackInfo<v8::Integer>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> owner;
  if (!property->IsString() ||
      !info.Holder()
           ->GetPrivate(isolate->GetCurrentContext(),
                        PrivateKey(isolate, "vornelle.dom.owner"))
           .ToLocal(&owner)) {
    return;
  }
  DomNode* node = DomScriptContext::Unwrap(owner);
  std::string name = DataAttributeName(PropertyText(isolate, property));
  if (node && node->IsElement() && !name.empty() &&
      node->AsElement()->HasAttribute(name)) {
    info.GetReturnValue().Set(v8::None);
  }
}

// `delete el.dataset.fooBar` removes data-foo-bar. The result is set only if an attribute was
// taken away; otherwise the ordinary delete goes on.
void DatasetDeleter(v8::Local<v8::Name> property,
                    const v8::PropertyCallbackInfo<v8::Boolean>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> owner;
  if (!property->IsString() ||
      !info.Holder()
           ->GetPrivate(isolate->GetCurrentContext(),
                        PrivateKey(isolate, "vornelle.dom.owner"))
           .ToLocal(&owner)) {
    return;
  }
  DomNode* node = DomScriptContext::Unwrap(owner);
  std::string name = DataAttributeName(PropertyText(isolate, property));
  if (node && node->IsElement() && !name.empty() &&
      node->AsElement()->RemoveAttribute(name)) {
    info.GetReturnValue().Set(true);
  }
}

// Supplies the names for Object.keys and for...in. They are in the camel-case form the getter and
// query callbacks accept, so each listed name can be read back.
void DatasetEnumerator(const v8::PropertyCallbackInfo<v8::Array>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> owner;
  if (!info.Holder()
           ->GetPrivate(context, PrivateKey(isolate, "vornelle.dom.owner"))
           .ToLocal(&owner)) {
    return;
  }
  DomNode* node = DomScriptContext::Unwrap(owner);
  if (!node || !node->IsElement())
    return;
  v8::Local<v8::Array> names = v8::Array::New(isolate);
  uint32_t index = 0;
  for (const DomAttribute& attribute : node->AsElement()->attributes()) {
    std::string name = DatasetName(attribute.name);
    // Attributes without the data- prefix give an empty name and are skipped. The index moves on
    // success only, which leaves the array without gaps.
    if (!name.empty() &&
        names->CreateDataProperty(context, index, ToV8(isolate, name))
            .FromMaybe(false)) {
      ++index;
    }
  }
  info.GetReturnValue().Set(names);
}

// getComputedStyle: with no style engine, the element's inline declaration.
void GetComputedStyle(Holder, Args* a) {
  DomNode* node = NextNode(a);
  if (!node)
    return;
  DomScriptContext* context = ContextOf(a);
  // NextNode accepts any node, so text nodes, comments and documents have to be refused here.
  if (!node->IsElement() || !context) {
    a->ThrowTypeError("parameter 1 is not of type 'Element'.");
    return;
  }
  v8::Local<v8::Value> wrapper = context->Wrap(node);
  v8::Local<v8::Value> style;
  // Reads `style` off the wrapper the way script would, so the result is the same object that
  // element.style gives, and not a frozen copy.
  if (wrapper->IsObject() &&
      wrapper.As<v8::Object>()
          ->Get(a->isolate()->GetCurrentContext(), ToV8(a->isolate(), "style"))
          .ToLocal(&style)) {
    a->SetReturnValue(style);
  }
}

// Methods and setters of the document's interfaces run the custom-element
// reactions they cause before they return.
void ApplyRows(v8::Isolate* isolate,
               v8::Local<v8::ObjectTemplate> object_template,
               const char* type_name,
               const InterfaceRow* rows,
               size_t count) {
  ApplyMemberRows(isolate, object_template, type_name, rows, count,
                  DomRowReactions::kRunBeforeReturn);
}

// Puts the rows on the prototype template, so instances share and inherit them. The overload above
// takes an object template directly and is the one used for the globals.
template <size_t N>
void ApplyRows(v8::Isolate* isolate,
               v8::Local<v8::FunctionTemplate> interface_template,
               const char* type_name,
               const InterfaceRow (&rows)[N]) {
  ApplyRows(isolate, interface_template->PrototypeTemplate(), type_name, rows,
            N);
}

}  // namespace

// Makes or finds the token list for an attribute other than class. The attribute is part of the
// private's name, so lists over two attributes of one element are separate objects.
void ReturnAttributeTokenList(v8::Local<v8::Object> element,
                              BindingArgumentCursor* args,
                              const char* attribute) {
  DomScriptContext* c = ContextOf(args);
  if (!ElementOf(element, args) || !c)
    return;
  v8::Isolate* isolate = args->isolate();
  const std::string key = std::string("vornelle.dom.tokens.") + attribute;
  ReturnCompanion(element, args, key.c_str(),
                  c->bindings().Get(isolate, DomBindingTemplates::kTokenList));
  v8::Local<v8::Value> list;
  // ReturnCompanion hands the list to script but not to its caller, so it is read back from the
  // private. If making it failed nothing is found here, and the tag below is skipped.
  if (element->GetPrivate(isolate->GetCurrentContext(),
                          PrivateKey(isolate, key.c_str()))
          .ToLocal(&list) &&
      list->IsObject()) {
    // Without this tag TokenAttributeOf would answer "class" and the list would edit the element's
    // classes. Writing it again on later reads stores the same value.
    list.As<v8::Object>()
        ->SetPrivate(isolate->GetCurrentContext(),
                     PrivateKey(isolate, "vornelle.dom.tokenAttribute"),
                     ToV8(isolate, attribute))
        .Check();
  }
}

// Gives another object template the three listener methods. TargetObject must know the resulting
// objects: one that is neither a node, a port nor a page event target would share the window's
// listeners.
void AddEventTargetRows(v8::Isolate* isolate,
                        v8::Local<v8::ObjectTemplate> object_template) {
  ApplyRows(isolate, object_template, "EventTarget", kEventTargetRows,
            std::size(kEventTargetRows));
}

namespace {

// Event.isTrusted is an own, non-configurable property of every event, so
// script cannot shadow it.
void IsTrustedGetter(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Installed as a bare V8 accessor without the row machinery, so it checks its receiver itself.
  DomEvent* event = DomScriptContext::UnwrapEvent(info.This());
  if (!event) {
    info.GetIsolate()->ThrowException(v8::Exception::TypeError(
        ToV8(info.GetIsolate(),
             "Illegal invocation: the receiver is not an Event.")));
    return;
  }
  info.GetReturnValue().Set(event->is_trusted());
}

// Stands behind interfaces that script may name, for instanceof, but not create. Objects made from
// the instance template, as in ReturnCompanion, do not pass through here.
void IllegalConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetIsolate()->ThrowException(
      v8::Exception::TypeError(ToV8(info.GetIsolate(), "Illegal constructor")));
}

// A missing init, a missing field and a falsy value all give false.
bool InitBool(v8::Local<v8::Context> context,
              v8::Local<v8::Value> init,
              const char* name) {
  return init->IsObject() && Field(context, init.As<v8::Object>(), name)
                                 ->BooleanValue(context->GetIsolate());
}

// NaN and the infinities become 0, so the event fields hold finite numbers. "12" gives 12, while
// "abc" converts to NaN and gives 0.
double InitNumber(v8::Local<v8::Context> context,
                  v8::Local<v8::Value> init,
                  const char* name) {
  if (!init->IsObject())
    return 0;
  double value = 0;
  if (!Field(context, init.As<v8::Object>(), name)
           ->NumberValue(context)
           .To(&value) ||
      !std::isfinite(value)) {
    return 0;
  }
  return value;
}

// null and undefined give "" and not the words "null" or "undefined"; other values are converted
// as script would.
std::string InitString(v8::Local<v8::Context> context,
                       v8::Local<v8::Value> init,
                       const char* name) {
  if (!init->IsObject())
    return "";
  v8::Local<v8::Value> value = Field(context, init.As<v8::Object>(), name);
  if (value->IsNullOrUndefined())
    return "";
  v8::String::Utf8Value text(context->GetIsolate(), value);
  return *text ? std::string(*text, text.length()) : "";
}

// The range is tested before the cast, because casting a double that does not fit an int is
// undefined in C++. 2.7 is cut to 2, and 3000000000 is out of range and gives 0.
int InitInt(v8::Local<v8::Context> context,
            v8::Local<v8::Value> init,
            const char* name) {
  double value = InitNumber(context, init, name);
  return value > 2147483647.0 || value < -2147483648.0
             ? 0
             : static_cast<int>(value);
}

// new Event(type, init) and its subclasses; never trusted.
void ConstructEvent(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // One callback serves the event interfaces made through MakeInterface's `event` helper. The
  // number MakeTemplate attached as data says which kind of event is being made.
  v8::Isolate* isolate = info.GetIsolate();
  auto kind =
      static_cast<DomEventInterface>(info.Data().As<v8::Int32>()->Value());
  DomScriptContext* script_context = nullptr;
  std::string type;
  v8::Local<v8::Value> init;
  // False means that an exception is pending, for example when the function was called without
  // `new`.
  if (!ReadEventConstructorArguments(info, DomEventInterfaceName(kind),
                                     &script_context, &type, &init)) {
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  scoped_refptr<DomEvent> event = DomEvent::Create(
      std::move(type), kind,
      InitBool(context, init, "bubbles"), InitBool(context, init, "cancelable"),
      /*trusted=*/false);
  event->set_composed(InitBool(context, init, "composed"));
  if (kind == DomEventInterface::kErrorEvent)
    InitErrorEventFields(script_context, event.get(), init);
  // If these fields cannot be read the construction ends here, before the object is tied to a
  // native event.
  if (kind == DomEventInterface::kPromiseRejectionEvent &&
      !InitPromiseRejectionEventFields(script_context, event.get(), init)) {
    return;
  }
  // A custom event's detail can be any script value and is stored as such, apart from the integer
  // `detail` of UI events read below.
  if (kind == DomEventInterface::kCustomEvent && init->IsObject()) {
    event->SetDetail(script_context, isolate,
                     Field(context, init.As<v8::Object>(), "detail"));
  }
  // From here on the fields are filled alike for each kind, with 0, false or "" where init has
  // none. The rows of the interface decide which of them script finds on the object.
  DomMouseFields& mouse = event->mouse();
  mouse.detail = InitInt(context, init, "detail");
  mouse.client_x = InitNumber(context, init, "clientX");
  mouse.client_y = InitNumber(context, init, "clientY");
  mouse.screen_x = InitNumber(context, init, "screenX");
  mouse.screen_y = InitNumber(context, init, "screenY");
  mouse.button = InitInt(context, init, "button");
  mouse.buttons = InitInt(context, init, "buttons");
  DomModifierFields& modifiers = event->modifiers();
  modifiers.ctrl = InitBool(context, init, "ctrlKey");
  modifiers.shift = InitBool(context, init, "shiftKey");
  modifiers.alt = InitBool(context, init, "altKey");
  modifiers.meta = InitBool(context, init, "metaKey");
  DomKeyFields& key = event->key();
  key.key = InitString(context, init, "key");
  key.code = InitString(context, init, "code");
  key.key_code = InitInt(context, init, "keyCode");
  key.location = InitInt(context, init, "location");
  key.repeat = InitBool(context, init, "repeat");
  event->input_data() = InitString(context, init, "data");
  DomWheelFields& wheel = event->wheel();
  wheel.delta_x = InitNumber(context, init, "deltaX");
  wheel.delta_y = InitNumber(context, init, "deltaY");
  wheel.delta_z = InitNumber(context, init, "deltaZ");
  wheel.delta_mode = InitInt(context, init, "deltaMode");
  event->input_type() = InitString(context, init, "inputType");
  if (init->IsObject()) {
    // A related target that is no node, such as undefined, unwraps to null and leaves the event
    // without one.
    v8::Local<v8::Value> related =
        Field(context, init.As<v8::Object>(), "relatedTarget");
    event->set_related_target(DomScriptContext::Unwrap(related));
  }
  // Ties the native event to the object `new` is making. It comes last, so script's getters on
  // init have run and the early returns above leave no half-filled event behind a wrapper.
  script_context->AdoptEventWrapper(event.get(), info.This());
}

// element.style.backgroundColor and the like.
void StyleNamedGetter(v8::Local<v8::Name> property,
                      const v8::PropertyCallbackInfo<v8::Value>& info) {
  // Leaves the result unset for names that are no CSS property, so V8 goes on with its own lookup.
  // The value comes from the element's attribute at the time of the read.
  v8::Isolate* isolate = info.GetIsolate();
  if (!property->IsString())
    return;
  v8::String::Utf8Value name(isolate, property);
  std::string css = CssPropertyFromCamelCase(*name ? *name : "");
  if (css.empty())
    return;
  v8::Local<v8::Value> owner;
  if (!info.Holder()
           ->GetPrivate(isolate->GetCurrentContext(),
                        PrivateKey(isolate, "vornelle.dom.owner"))
           .ToLocal(&owner)) {
    return;
  }
  DomNode* node = DomScriptContext::Unwrap(owner);
  if (!node || !node->IsElement())
    return;
  info.GetReturnValue().Set(
      ToV8(isolate, StyleOf(node->AsElement()).GetPropertyValue(css)));
}

// The write side of StyleNamedGetter: parse the attribute, change one property, store the text.
// Names that are no CSS property are left to V8, which makes an ordinary property of them.
void StyleNamedSetter(v8::Local<v8::Name> property,
                      v8::Local<v8::Value> value,
                      const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!property->IsString())
    return;
  v8::String::Utf8Value name(isolate, property);
  std::string css = CssPropertyFromCamelCase(*name ? *name : "");
  if (css.empty())
    return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> owner;
  if (!info.Holder()
           ->GetPrivate(context, PrivateKey(isolate, "vornelle.dom.owner"))
           .ToLocal(&owner)) {
    return;
  }
  DomNode* node = DomScriptContext::Unwrap(owner);
  if (!node || !node->IsElement())
    return;
  std::string text;
  // null and undefined set the empty text and not the words "null" or "undefined".
  if (!value->IsNullOrUndefined()) {
    v8::Local<v8::String> string;
    if (!value->ToString(context).ToLocal(&string))
      return;
    v8::String::Utf8Value utf8(isolate, string);
    text = std::string(*utf8 ? *utf8 : "", utf8.length());
  }
  DomInlineStyle style = StyleOf(node->AsElement());
  // A value that does not parse leaves the attribute alone, yet the store is reported as handled
  // below. Otherwise V8 would add an ordinary property that hides the real style value from then
  // on.
  if (style.SetProperty(css, text))
    StoreStyle(node->AsElement(), style);
  info.GetReturnValue().Set(value);
}

}  // namespace

DomBindingTemplates::DomBindingTemplates() = default;
DomBindingTemplates::~DomBindingTemplates() = default;

namespace {

// The interface object of one of the tree's or events' interfaces, made in
// the global's context when a page first reads its name.
void ExposedInterfaceGetter(v8::Local<v8::Name> name,
                            const v8::PropertyCallbackInfo<v8::Value>& info) {
  // The number in info.Data() is the Interface value put there when the global's lazy property was
  // set up. It is range-checked before the cast, because it will index the template table.
  DomScriptContext* script_context =
      DomScriptContext::From(LazyGlobalContext(info));
  if (!script_context || !info.Data()->IsInt32())
    return;
  int which = info.Data().As<v8::Int32>()->Value();
  if (which < 0 || which >= DomBindingTemplates::kInterfaceCount)
    return;
  v8::Local<v8::Function> constructor;
  if (script_context
          ->InterfaceObject(static_cast<DomBindingTemplates::Interface>(which))
          .ToLocal(&constructor)) {
    info.GetReturnValue().Set(constructor);
  }
}

}  // namespace

// Returns the cached template, making it on first request. The tree's interfaces are made as a
// group and the others one at a time. An interface added to MakeNodeInterfaces also needs a case
// here, or it would reach MakeInterface and fail its CHECK.
v8::Local<v8::FunctionTemplate> DomBindingTemplates::Get(
    v8::Isolate* isolate,
    Interface which) const {
  if (templates_[which].IsEmpty()) {
    switch (which) {
      case kNode:
      case kElement:
      case kHtmlElement:
      case kDocument:
      case kText:
      case kComment:
      case kFragment:
      case kDocumentType:
      case kShadowRoot:
      case kSlotElement:
      case kStorage:
        MakeNodeInterfaces(isolate);
        break;
      default:
        MakeInterface(isolate, which);
        break;
    }
  }
  // Relies on the maker having filled this very slot, which the single makers do through
  // MakeTemplate or `adopt`.
  return templates_[which].Get(isolate);
}

// The common steps for a template, with the result stored in `slot`. `data` reaches the
// constructor callback as info.Data(); events pass their kind and the others 0. kInterfaceCount as
// `parent` means that there is none.
v8::Local<v8::FunctionTemplate> DomBindingTemplates::MakeTemplate(
    v8::Isolate* isolate,
    Interface slot,
    const char* name,
    v8::FunctionCallback constructor,
    int data,
    Interface parent) const {
  v8::Local<v8::FunctionTemplate> made = v8::FunctionTemplate::New(
      isolate, constructor, v8::Integer::New(isolate, data));
  made->SetClassName(ToV8(isolate, name));
  // Reserves the fields for the native pointers. ClearBindingFields compares with the same
  // constant and skips objects with another count.
  made->InstanceTemplate()->SetInternalFieldCount(kBindingInternalFieldCount);
  // Getting the parent can make it, and its own parents in turn, so a child may be asked for
  // first. The cached parent template is what makes instanceof and inherited rows work.
  if (parent != kInterfaceCount)
    made->Inherit(Get(isolate, parent));
  templates_[slot].Reset(isolate, made);
  return made;
}

// The tree's interfaces are made together: the shadow tree, navigation and
// storage rows span several of them.
void DomBindingTemplates::MakeNodeInterfaces(v8::Isolate* isolate) const {
  // The order below matters: a parent must be made before its children. MakeTemplate asks Get for
  // the parent, and if that slot were still empty Get would start this function again from the
  // top, without end.
  auto make = [&](Interface slot, const char* name,
                  v8::FunctionCallback constructor, Interface parent) {
    return MakeTemplate(isolate, slot, name, constructor, 0, parent);
  };
  constexpr Interface kNone = kInterfaceCount;
  ApplyRows(isolate, make(kNode, "Node", IllegalConstructor, kNone), "Node",
            kNodeRows);
  // The listener methods sit on Node's prototype, so elements, documents, text and fragments
  // inherit them from one place.
  ApplyRows(isolate, templates_[kNode].Get(isolate), "EventTarget",
            kEventTargetRows);
  auto element = make(kElement, "Element", IllegalConstructor, kNode);
  // The parent rows go onto Element, Document and DocumentFragment one by one. On Node they would
  // also appear on text and comments, which have no children.
  ApplyRows(isolate, element, "Element", kParentRows);
  ApplyRows(isolate, element, "Element", kElementRows);
  ApplyRows(isolate, element, "Element", kCompanionRows);
  ApplyRows(isolate, element, "Element", kHandlerRows);
  InstallFocusAndFieldRows(isolate, element);
  RendererFrame::InstallFrameOwnerMembers(isolate, element);
  InstallFormRows(isolate, element);
  DomResourceLoads::AddElementMembers(isolate, element);
  DomInsertedScripts::AddElementMembers(isolate, element);
  AddNoLayoutElementMembers(isolate, element);
  // The one interface in this group whose constructor does not simply throw: a custom element
  // class extends HTMLElement, and its super() call arrives at this callback.
  auto html_element = make(kHtmlElement, "HTMLElement",
                           &CustomElementRegistry::ConstructHtmlElement,
                           kElement);
  auto document = make(kDocument, "Document", IllegalConstructor, kNode);
  ApplyRows(isolate, document, "Document", kParentRows);
  ApplyRows(isolate, document, "Document", kDocumentRows);
  ApplyRows(isolate, document, "Document", kHandlerRows);
  InstallElementFromPointRow(isolate, document);
  DomResourceLoads::AddDocumentMembers(isolate, document);
  ApplyRows(isolate, make(kText, "Text", IllegalConstructor, kNode), "Text",
            kCharacterDataRows);
  ApplyRows(isolate, make(kComment, "Comment", IllegalConstructor, kNode),
            "Comment", kCharacterDataRows);
  ApplyRows(isolate,
            make(kFragment, "DocumentFragment", IllegalConstructor, kNode),
            "DocumentFragment", kParentRows);
  // Has no rows of its own; it is made to fill the slot and to give script a name for instanceof.
  make(kDocumentType, "DocumentType", IllegalConstructor, kNode);
  // Both new templates are made as arguments of this call, in an order C++ leaves open. That does
  // no harm, as their parents, the fragment and HTMLElement, exist by now.
  AddShadowTreeRows(
      isolate, element,
      make(kShadowRoot, "ShadowRoot", IllegalConstructor, kFragment),
      make(kSlotElement, "HTMLSlotElement", IllegalConstructor,
           kHtmlElement));
  AddNavigationRows(isolate, html_element, document);
  DomPageRequests::AddFullscreenRows(isolate, element, document);
  // Storage's maker puts the document's cookie member on Document too.
  templates_[kStorage].Reset(isolate, MakeStorageTemplate(isolate, document));
}

// Makes one interface outside the tree group. A request can climb: asking for WheelEvent first
// makes MouseEvent, which needs UIEvent, which needs Event. Event cases leave the switch with
// `break` to get isTrusted below; the others return.
void DomBindingTemplates::MakeInterface(v8::Isolate* isolate,
                                        Interface which) const {
  // For event interfaces whose rows are added here or by a helper: they share ConstructEvent, and
  // the kind travels as the template's data.
  auto event = [&](const char* name, DomEventInterface kind,
                   Interface parent) {
    return MakeTemplate(isolate, which, name, ConstructEvent,
                        static_cast<int>(kind), parent);
  };
  // For templates made whole by another file from the Event template; this only stores them in the
  // slot that Get reads.
  auto adopt = [&](v8::Local<v8::FunctionTemplate> made) {
    templates_[which].Reset(isolate, made);
    return made;
  };
  constexpr Interface kNone = kInterfaceCount;
  v8::Local<v8::FunctionTemplate> made;
  switch (which) {
    case kEvent:
      made = event("Event", DomEventInterface::kEvent, kNone);
      ApplyRows(isolate, made, "Event", kEventRows);
      break;
    case kCustomEvent:
      made = event("CustomEvent", DomEventInterface::kCustomEvent, kEvent);
      ApplyRows(isolate, made, "CustomEvent", kCustomEventRows);
      break;
    case kUiEvent:
      made = event("UIEvent", DomEventInterface::kUiEvent, kEvent);
      ApplyRows(isolate, made, "UIEvent", kUiEventRows);
      break;
    case kMouseEvent:
      made = event("MouseEvent", DomEventInterface::kMouseEvent, kUiEvent);
      ApplyRows(isolate, made, "MouseEvent", kMouseEventRows);
      ApplyRows(isolate, made, "MouseEvent", kModifierRows);
      break;
    case kKeyboardEvent:
      made =
          event("KeyboardEvent", DomEventInterface::kKeyboardEvent, kUiEvent);
      ApplyRows(isolate, made, "KeyboardEvent", kKeyboardEventRows);
      ApplyRows(isolate, made, "KeyboardEvent", kModifierRows);
      break;
    case kFocusEvent:
      made = event("FocusEvent", DomEventInterface::kFocusEvent, kUiEvent);
      ApplyRows(isolate, made, "FocusEvent", kFocusEventRows);
      break;
    case kInputEvent:
      made = event("InputEvent", DomEventInterface::kInputEvent, kUiEvent);
      ApplyRows(isolate, made, "InputEvent", kInputEventRows);
      break;
    case kWheelEvent:
      made = event("WheelEvent", DomEventInterface::kWheelEvent, kMouseEvent);
      InstallWheelEventRows(isolate, made);
      break;
    case kErrorEvent:
      made = event("ErrorEvent", DomEventInterface::kErrorEvent, kEvent);
      AddErrorEventMembers(isolate, made);
      break;
    case kPopStateEvent:
      made = adopt(MakePopStateEventTemplate(isolate, Get(isolate, kEvent)));
      break;
    case kHashChangeEvent:
      made = adopt(MakeHashChangeEventTemplate(isolate, Get(isolate, kEvent)));
      break;
    case kPageTransitionEvent:
      made = adopt(
          MakePageTransitionEventTemplate(isolate, Get(isolate, kEvent)));
      break;
    case kBeforeUnloadEvent:
      made =
          adopt(MakeBeforeUnloadEventTemplate(isolate, Get(isolate, kEvent)));
      break;
    case kPromiseRejectionEvent:
      made = event("PromiseRejectionEvent",
                   DomEventInterface::kPromiseRejectionEvent, kEvent);
      AddPromiseRejectionEventMembers(isolate, made);
      break;
    case kStorageEvent:
      made = adopt(MakeStorageEventTemplate(isolate, Get(isolate, kEvent)));
      break;
    case kStyle:
      made = MakeTemplate(isolate, kStyle, "CSSStyleDeclaration",
                          IllegalConstructor, 0, kNone);
      ApplyRows(isolate, made, "CSSStyleDeclaration", kStyleRows);
      // kNonMasking asks the callbacks only when no real property has the name, so rows like
      // cssText, length and setProperty win over them. kOnlyInterceptStrings keeps symbols away.
      // No query, delete or enumerate callback is set.
      made->InstanceTemplate()->SetHandler(
          v8::NamedPropertyHandlerConfiguration(
              StyleNamedGetter, StyleNamedSetter, nullptr, nullptr, nullptr,
              v8::Local<v8::Value>(),
              static_cast<v8::PropertyHandlerFlags>(
                  static_cast<int>(v8::PropertyHandlerFlags::kNonMasking) |
                  static_cast<int>(
                      v8::PropertyHandlerFlags::kOnlyInterceptStrings))));
      // Returns instead of breaking, because a style declaration is no event and must not get
      // isTrusted.
      return;
    case kTokenList:
      ApplyRows(isolate,
                MakeTemplate(isolate, kTokenList, "DOMTokenList",
                             IllegalConstructor, 0, kNone),
                "DOMTokenList", kTokenListRows);
      return;
    case kStringMap:
      // Without kNonMasking, unlike the style object: data names come before inherited ones, so an
      // element with data-constructor shows its text as dataset.constructor.
      MakeTemplate(isolate, kStringMap, "DOMStringMap", IllegalConstructor, 0,
                   kNone)
          ->InstanceTemplate()
          ->SetHandler(v8::NamedPropertyHandlerConfiguration(
              DatasetGetter, DatasetSetter, DatasetQuery, DatasetDeleter,
              DatasetEnumerator, v8::Local<v8::Value>(),
              v8::PropertyHandlerFlags::kOnlyInterceptStrings));
      return;
    default:
      // The tree's interfaces: MakeNodeInterfaces.
      CHECK(false) << "not a single interface: " << which;
      return;
  }
  // Every event interface.
  made->InstanceTemplate()->SetAccessorProperty(
      ToV8(isolate, "isTrusted"),
      v8::FunctionTemplate::New(isolate, IsTrustedGetter),
      v8::Local<v8::FunctionTemplate>(), v8::DontDelete);
}

v8::Local<v8::ObjectTemplate> DomBindingTemplates::MakeGlobalTemplate(
    v8::Isolate* isolate) {
  // A plain object template: the rows land on the global itself and not on a prototype, so the
  // ApplyRows overload with an explicit count is used.
  v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
  ApplyRows(isolate, global, "Window", kWindowRows, std::size(kWindowRows));
  ApplyRows(isolate, global, "Window", kEventTargetRows,
            std::size(kEventTargetRows));
  ApplyRows(isolate, global, "Window", kHandlerRows, std::size(kHandlerRows));
  ApplyRows(isolate, global, "Window", kWindowHandlerRows,
            std::size(kWindowHandlerRows));
  BindingTemplateBuilder(isolate, "Window", global)
      .SetMethod("getComputedStyle", &GetComputedStyle)
      .Build();
  // `self` is the window until a script replaces it.
  global->SetAccessorProperty(
      ToV8(isolate, "self"),
      v8::FunctionTemplate::New(
          isolate,
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            // Answers with the current context's global and not with a stored object, so one
            // template can serve many contexts.
            info.GetReturnValue().Set(
                info.GetIsolate()->GetCurrentContext()->Global());
          }),
      ReplaceableMemberSetter(isolate, "self"));
  DomTimers::AddWindowMembers(isolate, global);
  DomFetchLoads::AddWindowMembers(isolate, global);
  DomFetchLoads::AddXhrMembers(isolate, global);
  AddDomWindowMembers(isolate, global);
  AddDomDataMembers(isolate, global);
  AddFileReaderMembers(isolate, global);
  AddMessagingMembers(isolate, global);
  AddDomStorageWindowMembers(isolate, global);
  DomPageRequests::AddWindowMembers(isolate, global);
  DomWorkers::AddWindowMembers(isolate, global);
  // Needs the Event template at hand, so that interface is made now if it was not made before.
  DomWebSockets::AddWindowMembers(isolate, global, Get(isolate, kEvent));
  CustomElementRegistry::AddWindowMembers(isolate, global);
  DomMutationObservers::AddWindowMembers(isolate, global);
  RendererFrame::InstallFrameRelations(isolate, global);
  RendererFrame::InstallCrossOriginAccess(isolate, global);
  // clang-format off
  const std::pair<const char*, Interface> kExposed[] = {
      {"Node", kNode}, {"Element", kElement}, {"HTMLElement", kHtmlElement},
      {"Document", kDocument}, {"Text", kText}, {"Comment", kComment},
      {"DocumentFragment", kFragment}, {"DocumentType", kDocumentType},
      {"Event", kEvent}, {"CustomEvent", kCustomEvent}, {"UIEvent", kUiEvent},
      {"MouseEvent", kMouseEvent}, {"KeyboardEvent", kKeyboardEvent},
      {"FocusEvent", kFocusEvent}, {"InputEvent", kInputEvent},
      {"WheelEvent", kWheelEvent},
      {"ErrorEvent", kErrorEvent},
      {"PopStateEvent", kPopStateEvent},
      {"HashChangeEvent", kHashChangeEvent},
      {"StorageEvent", kStorageEvent}, {"Storage", kStorage},
      {"PageTransitionEvent", kPageTransitionEvent},
      {"BeforeUnloadEvent", kBeforeUnloadEvent},
      {"PromiseRejectionEvent", kPromiseRejectionEvent},
      {"CSSStyleDeclaration", kStyle}, {"DOMTokenList", kTokenList},
      {"ShadowRoot", kShadowRoot}, {"HTMLSlotElement", kSlotElement},
  };
  // clang-format on
  for (const auto& [name, which] : kExposed) {
    // The getter runs when script first reads the name, and V8 then keeps the result as an
    // ordinary data property. A page that does not touch an interface does not pay for its
    // constructor. The interface number goes along as data.
    global->SetLazyDataProperty(ToV8(isolate, name), &ExposedInterfaceGetter,
                                v8::Integer::New(isolate, which));
  }
  return global;
}

v8::Local<v8::ObjectTemplate> DomBindingTemplates::MakeWorkerGlobalTemplate(
    v8::Isolate* isolate) {
  // The worker's counterpart of MakeGlobalTemplate: listeners, handlers, timers, fetching and
  // messaging, but no document, view size or tree interfaces.
  v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
  ApplyRows(isolate, global, "DedicatedWorkerGlobalScope", kEventTargetRows,
            std::size(kEventTargetRows));
  ApplyRows(isolate, global, "DedicatedWorkerGlobalScope", kWorkerHandlerRows,
            std::size(kWorkerHandlerRows));
  global->SetAccessorProperty(
      ToV8(isolate, "self"),
      v8::FunctionTemplate::New(
          isolate,
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            info.GetReturnValue().Set(
                info.GetIsolate()->GetCurrentContext()->Global());
          }),
      ReplaceableMemberSetter(isolate, "self"));
  DomTimers::AddWindowMembers(isolate, global);
  DomFetchLoads::AddWindowMembers(isolate, global);
  DomFetchLoads::AddXhrMembers(isolate, global);
  AddDomDataMembers(isolate, global);
  AddMessagingMembers(isolate, global);
  DomPageRequests::AddWorkerMembers(isolate, global);
  // A shorter list than the window's, served by the same lazy getter.
  const std::pair<const char*, Interface> kExposed[] = {
      {"Event", kEvent},
      {"CustomEvent", kCustomEvent},
      {"ErrorEvent", kErrorEvent},
      {"PromiseRejectionEvent", kPromiseRejectionEvent},
  };
  for (const auto& [name, which] : kExposed) {
    global->SetLazyDataProperty(ToV8(isolate, name), &ExposedInterfaceGetter,
                                v8::Integer::New(isolate, which));
  }
  return global;
}

// The global has the binding fields without being a wrapper, and TargetObject unwraps whatever
// receiver it gets, the window included. The fields must therefore be null before listener calls
// run on it.
void DomBindingTemplates::ClearFieldsOfNonWrappers(
    v8::Local<v8::Context> context) const {
  v8::Local<v8::Object> global = context->Global();
  ClearBindingFields(global);
  // Context::Global() is a proxy and its prototype is the global object proper; both can carry the
  // fields, so both are cleared.
  v8::Local<v8::Value> inner = global->GetPrototype();
  if (inner->IsObject())
    ClearBindingFields(inner.As<v8::Object>());
}

v8::Local<v8::FunctionTemplate> DomBindingTemplates::TemplateForNode(
    v8::Isolate* isolate,
    const DomNode* node) const {
  return Get(isolate, InterfaceForNode(node));
}

v8::Local<v8::FunctionTemplate> DomBindingTemplates::TemplateForEvent(
    v8::Isolate* isolate,
    DomEventInterface kind) const {
  return Get(isolate, InterfaceForEvent(kind));
}

// static
DomBindingTemplates::Interface DomBindingTemplates::InterfaceForNode(
    const DomNode* node) {
  switch (node->type()) {
    case DomNodeType::kElement:
      // Asked before IsHtml, since a slot is an HTML element with an interface of its own. The
      // other HTML elements share HTMLElement, and elements of other namespaces get Element.
      if (node->AsElement()->HasTagName("slot"))
        return kSlotElement;
      return node->AsElement()->IsHtml() ? kHtmlElement : kElement;
    case DomNodeType::kText:
      return kText;
    case DomNodeType::kComment:
      return kComment;
    case DomNodeType::kDocument:
      return kDocument;
    case DomNodeType::kDocumentType:
      return kDocumentType;
    case DomNodeType::kDocumentFragment:
      // A shadow root has the type of a fragment and is told apart by its flag.
      return (node->IsShadowRoot() ? kShadowRoot : kFragment);
  }
  // The switch has no default, so a compiler can warn when a node type is added without a case;
  // this line is for a value outside the enum.
  return kNode;
}

// static
DomBindingTemplates::Interface DomBindingTemplates::InterfaceForEvent(
    DomEventInterface kind) {
  // Maps the native kind to the template slot. A kind added to DomEventInterface needs a case
  // here, or its events would be wrapped as plain Event without their own rows.
  switch (kind) {
    case DomEventInterface::kEvent:
      return kEvent;
    case DomEventInterface::kCustomEvent:
      return kCustomEvent;
    case DomEventInterface::kUiEvent:
      return kUiEvent;
    case DomEventInterface::kMouseEvent:
      return kMouseEvent;
    case DomEventInterface::kKeyboardEvent:
      return kKeyboardEvent;
    case DomEventInterface::kFocusEvent:
      return kFocusEvent;
    case DomEventInterface::kInputEvent:
      return kInputEvent;
    case DomEventInterface::kWheelEvent:
      return kWheelEvent;
    case DomEventInterface::kErrorEvent:
      return kErrorEvent;
    case DomEventInterface::kPopStateEvent:
      return kPopStateEvent;
    case DomEventInterface::kHashChangeEvent:
      return kHashChangeEvent;
    case DomEventInterface::kStorageEvent:
      return kStorageEvent;
    case DomEventInterface::kPageTransitionEvent:
      return kPageTransitionEvent;
    case DomEventInterface::kBeforeUnloadEvent:
      return kBeforeUnloadEvent;
    case DomEventInterface::kPromiseRejectionEvent:
      return kPromiseRejectionEvent;
  }
  return kEvent;
}

namespace {

// Runs one callback and reports what it throws, so a failing listener does not keep the next ones
// from running. `result` is null for ordinary listeners, whose return value has no meaning;
// handlers pass a place for it.
void CallListener(DomScriptContext* context,
                  v8::Local<v8::Object> target,
                  v8::Local<v8::Value> callback,
                  v8::Local<v8::Object> event_wrapper,
                  v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = context->isolate();
  v8::Local<v8::Context> v8_context = context->context();
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> argv[] = {event_wrapper};
  v8::Local<v8::Value> ignored;
  if (!result)
    result = &ignored;
  // A function is called with the current target as `this`; an object has its handleEvent method
  // called with the object itself as `this`.
  if (callback->IsFunction()) {
    if (callback.As<v8::Function>()
            ->Call(v8_context, target, 1, argv)
            .ToLocal(result))
      return;
  } else if (callback->IsObject()) {
    v8::Local<v8::Value> handler =
        Field(v8_context, callback.As<v8::Object>(), "handleEvent");
    // A getter for handleEvent may have thrown, in which case Field gave undefined. Reporting that
    // error and returning here avoids a second, misleading one about a missing method.
    if (try_catch.HasCaught()) {
      ReportCaughtException(context, try_catch);
      return;
    }
    if (!handler->IsFunction()) {
      // Thrown inside this function's own TryCatch, so it is reported below like an error from the
      // listener and does not reach the code that sent the event.
      isolate->ThrowException(v8::Exception::TypeError(
          ToV8(isolate, "The listener has no handleEvent method.")));
    } else if (handler.As<v8::Function>()
                   ->Call(v8_context, callback, 1, argv)
                   .ToLocal(result)) {
      return;
    }
  }
  // When execution is being terminated there is no script error to report, and running a report
  // would need script again.
  if (try_catch.HasCaught() && !try_catch.HasTerminated())
    ReportCaughtException(context, try_catch);
}

// window.onerror with the error's five values; true when it returned true.
bool CallWindowErrorHandler(DomScriptContext* context,
                            v8::Local<v8::Object> target,
                            v8::Local<v8::Value> handler,
                            DomEvent* event) {
  // Handler objects with a handleEvent method are not considered here; without a function the
  // error counts as not handled.
  if (!handler->IsFunction())
    return false;
  v8::Isolate* isolate = context->isolate();
  v8::Local<v8::Context> v8_context = context->context();
  const DomErrorFields& fields = event->error_fields();
  // The thrown value is carried in the event's detail, which ErrorEvent shares with CustomEvent.
  v8::Local<v8::Value> error = event->GetDetail(context, isolate);
  // The order is fixed by what pages declare: message, source, line, column, error. A null error
  // is passed as undefined.
  v8::Local<v8::Value> argv[] = {
      ToV8(isolate, fields.message), ToV8(isolate, fields.filename),
      v8::Integer::New(isolate, fields.lineno),
      v8::Integer::New(isolate, fields.colno),
      error->IsNull() ? v8::Undefined(isolate).As<v8::Value>() : error};
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> result;
  if (handler.As<v8::Function>()
          ->Call(v8_context, target, 5, argv)
          .ToLocal(&result)) {
    // Only a real `true` counts. A handler that returns 1 or a non-empty string does not cancel
    // the report.
    return result->IsTrue();
  }
  ReportCaughtException(context, try_catch);
  return false;
}

// The element's on<type> attribute as a function, compiled when first
// needed and again when the attribute text changed.
v8::Local<v8::Function> InlineHandler(DomScriptContext* context,
                                      v8::Local<v8::Object> target,
                                      const std::string& type,
                                      const std::string& source) {
  // The cache is a record in a private of the wrapper, mapping a type to the pair [source text,
  // function]. For onclick="go()" the entry "click" holds ["go()", f], and f is used until the
  // attribute text differs, when a new pair replaces it.
  v8::Isolate* isolate = context->isolate();
  v8::Local<v8::Context> v8_context = context->context();
  v8::Local<v8::Private> key = PrivateKey(isolate, "vornelle.dom.inline");
  v8::Local<v8::Value> cache_value;
  v8::Local<v8::Object> cache;
  if (target->GetPrivate(v8_context, key).ToLocal(&cache_value) &&
      cache_value->IsObject()) {
    cache = cache_value.As<v8::Object>();
  } else {
    cache = NewRecord(isolate);
    if (target->SetPrivate(v8_context, key, cache).IsNothing())
      return v8::Local<v8::Function>();
  }
  v8::Local<v8::Value> entry = Field(v8_context, cache, type.c_str());
  if (entry->IsArray()) {
    v8::Local<v8::Array> pair = entry.As<v8::Array>();
    v8::Local<v8::Value> cached_source;
    v8::Local<v8::Value> function;
    // The stored text is compared as well as the function; without that a changed attribute would
    // go on running its old code.
    if (pair->Get(v8_context, 0).ToLocal(&cached_source) &&
        cached_source->StrictEquals(ToV8(isolate, source)) &&
        pair->Get(v8_context, 1).ToLocal(&function) && function->IsFunction()) {
      return function.As<v8::Function>();
    }
  }
  v8::TryCatch try_catch(isolate);
  // The attribute text becomes the body of a function with one parameter, so the code can use
  // `event` as a name.
  v8::ScriptCompiler::Source compile_source(ToV8(isolate, source));
  v8::Local<v8::String> parameters[] = {ToV8(isolate, "event")};
  v8::Local<v8::Function> function;
  if (!v8::ScriptCompiler::CompileFunction(v8_context, &compile_source, 1,
                                           parameters, 0, nullptr)
           .ToLocal(&function)) {
    // A syntax error is reported and the handler skipped. Nothing is cached in that case, so the
    // next event compiles the text and reports it again.
    if (try_catch.HasCaught())
      ReportCaughtException(context, try_catch);
    return v8::Local<v8::Function>();
  }
  v8::Local<v8::Array> pair = v8::Array::New(isolate, 2);
  if (pair->CreateDataProperty(v8_context, 0, ToV8(isolate, source))
          .FromMaybe(false) &&
      pair->CreateDataProperty(v8_context, 1, function).FromMaybe(false)) {
    // If storing fails the function is still returned; the cost is another compile next time.
    Put(v8_context, cache, type.c_str(), pair);
  }
  return function;
}

}  // namespace

// Runs what one target has for one step of an event's way: first its on<type> handler, then its
// listeners. `node` is null for the window, ports and page event targets. Listeners stay unaware
// of the path; the caller sets the phase on the event before it calls.
void DomBindingTemplates::RunListeners(
    DomScriptContext* context,
    DomNode* node,
    v8::Local<v8::Object> target,
    DomEvent* event,
    v8::Local<v8::Object> event_wrapper) const {
  v8::Isolate* isolate = context->isolate();
  v8::Local<v8::Context> v8_context = context->context();
  DomEventPhase phase = event->phase();

  // The on<type> handler: set as a property (any world), else the
  // element's attribute (world 0). It runs before the listeners.
  v8::Local<v8::Value> property_handler =
      phase == DomEventPhase::kCapturing
          ? v8::Local<v8::Value>()
          : PropertyHandler(v8_context, target, event->type());
  const std::string* source = nullptr;
  // Attribute code belongs to the page, so it runs in the main world alone, and a property handler
  // takes its place when there is one. Handlers have no capturing form, hence the phase test here
  // and above.
  if (property_handler.IsEmpty() && node && node->IsElement() &&
      context->world_id() == DomWrapperWorld::kMainWorldId &&
      phase != DomEventPhase::kCapturing) {
    // Points at the element's own attribute text. It is used to obtain the function, before the
    // handler runs and could change the attribute.
    source = node->AsElement()->GetAttribute("on" + event->type());
  }
  if (!property_handler.IsEmpty() || source) {
    {
      v8::Local<v8::Value> handler =
          source ? v8::Local<v8::Value>(
                       InlineHandler(context, target, event->type(), *source))
                 : property_handler;
      v8::Local<v8::Value> result;
      // An error event on an element, such as a failed image, goes the ordinary way below; outside
      // the tree the handler gets the separate error values instead of the event.
      if (!handler.IsEmpty() && !node &&
          event->interface_kind() == DomEventInterface::kErrorEvent) {
        // window.onerror(message, source, lineno, colno, error); true
        // cancels the report.
        if (CallWindowErrorHandler(context, target, handler, event)) {
          event->PreventDefault();
        }
      } else if (!handler.IsEmpty()) {
        CallListener(context, target, handler, event_wrapper, &result);
        // Returning exactly false from a handler prevents the default action; undefined, 0 or ""
        // do not. Outside the tree other results are passed on, since a beforeunload handler can
        // answer with a value.
        if (!result.IsEmpty() && result->IsFalse())
          event->PreventDefault();
        else if (!node)
          TakeBeforeUnloadHandlerResult(v8_context, event, result);
      }
      // A handler that stopped immediate propagation also keeps the listeners of this target from
      // running.
      if (event->immediate_propagation_stopped())
        return;
    }
  }

  // Read after the handler has run, so listeners that the handler added or removed are already
  // taken into account.
  v8::Local<v8::Array> list = ListenerList(v8_context, target, false);
  if (list.IsEmpty())
    return;
  // A snapshot: listeners added while this runs wait for the next event.
  std::vector<v8::Local<v8::Object>> records;
  // Handles to the records are copied, not their contents, so a later change of a record's
  // `removed` mark is visible through the snapshot.
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> entry;
    if (list->Get(v8_context, i).ToLocal(&entry) && entry->IsObject())
      records.push_back(entry.As<v8::Object>());
  }
  // At the target, capturing listeners run before the others.
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 runs capturing listeners and pass 1 the others. The capturing phase has pass 0 only,
    // the bubbling phase pass 1 only, and at the target both run: with A added plainly and then B
    // with capture, the order is B, A.
    bool capture_pass = pass == 0;
    if (phase == DomEventPhase::kCapturing && !capture_pass)
      break;
    if (phase == DomEventPhase::kBubbling && capture_pass)
      continue;
    for (v8::Local<v8::Object> record : records) {
      // Checked just before each call, because a listener that ran a moment ago may have removed
      // this one.
      if (Field(v8_context, record, "removed")->BooleanValue(isolate))
        continue;
      if (Field(v8_context, record, "capture")->BooleanValue(isolate) !=
          capture_pass) {
        continue;
      }
      // One list holds the records of different event types, so each is compared with the type
      // being sent.
      v8::String::Utf8Value type(isolate, Field(v8_context, record, "type"));
      if (!*type || event->type() != *type)
        continue;
      // Removed before the call and not after it, so that a callback which sends the same event
      // type again does not run itself a second time. The snapshot's handle keeps the record
      // readable for the call below.
      if (Field(v8_context, record, "once")->BooleanValue(isolate))
        RemoveRecord(v8_context, target, record);
      CallListener(context, target, Field(v8_context, record, "callback"),
                   event_wrapper, nullptr);
      // Ends both passes, so at the target a capturing listener can keep the others from running.
      if (event->immediate_propagation_stopped())
        return;
    }
  }
}

}  // namespace engine
