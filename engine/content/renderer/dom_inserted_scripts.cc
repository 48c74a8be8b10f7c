// Scripts page script inserts: noting them from the mutation hook, running
// them once the DOM call is over, and the script element's members.
#include "engine/content/renderer/dom_inserted_scripts.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_custom_elements.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_node.h"
#include "engine/content/renderer/script_runner.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// The listeners with noted scripts, in the order they noted them, and those
// alive (a microtask may outlive its listener).
std::vector<DomInsertedScripts*>& PendingListeners() {
  thread_local std::vector<DomInsertedScripts*> pending;
  return pending;
}

std::vector<DomInsertedScripts*>& LiveListeners() {
  thread_local std::vector<DomInsertedScripts*> live;
  return live;
}

bool IsLive(const DomInsertedScripts* listener) {
  const auto& live = LiveListeners();
  return std::find(live.begin(), live.end(), listener) != live.end();
}

bool IsScript(const DomNode* node) {
  return node && node->IsElement() &&
         static_cast<const DomElement*>(node)->HasTagName("script");
}

// The script element behind `h`, or null with undefined returned (another
// element) or an exception thrown (no element at all).
DomElement* ScriptOf(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  if (e && !e->HasTagName("script")) {
    a->SetReturnValue(v8::Undefined(a->isolate()));
    return nullptr;
  }
  return e;
}

void SetBoolAttribute(DomElement* e, const char* name, bool on) {
  if (on)
    e->SetAttribute(name, std::string());
  else
    e->RemoveAttribute(name);
}

template <const char* kName>
void GetBool(Holder h, Args* a) {
  if (DomElement* e = ScriptOf(h, a))
    a->Return(e->HasAttribute(kName));
}

template <const char* kName>
void SetBool(Holder h, Args* a) {
  DomElement* e = ElementOf(h, a);
  bool on = false;
  if (!e || !NextBool(a, &on) || !e->HasTagName("script"))
    return;
  SetBoolAttribute(e, kName, on);
}

constexpr char kDefer[] = "defer";
constexpr char kNoModule[] = "nomodule";

// clang-format off
const DomMemberRow kScriptRows[] = {
    // A script made by page script is async until script sets it false.
    {"async", nullptr, [](Holder h, Args* a) {
       DomElement* e = ScriptOf(h, a);
       if (!e) return;
       const DomElement::ScriptState& state = e->script_state();
       a->Return(e->HasAttribute("async") ||
                 (!state.parser_made && !state.async_cleared)); },
     [](Holder h, Args* a) {
       DomElement* e = ElementOf(h, a);
       bool on = false;
       if (!e || !NextBool(a, &on) || !e->HasTagName("script")) return;
       e->script_state().async_cleared = true;
       SetBoolAttribute(e, "async", on); }},
    {"defer", nullptr, &GetBool<kDefer>, &SetBool<kDefer>},
    {"noModule", nullptr, &GetBool<kNoModule>, &SetBool<kNoModule>},
};
// clang-format on

}  // namespace

DomInsertedScripts::DomInsertedScripts(v8::Isolate* isolate,
                                       DomDocument* document,
                                       ScriptRunner* runner)
    : isolate_(isolate), document_(document), runner_(runner) {
  LiveListeners().push_back(this);
  document_->AddMutationListener(this);
}

DomInsertedScripts::~DomInsertedScripts() {
  document_->RemoveMutationListener(this);
  auto& live = LiveListeners();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  auto& pending = PendingListeners();
  pending.erase(std::remove(pending.begin(), pending.end(), this),
                pending.end());
}

// static
void DomInsertedScripts::AddElementMembers(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> element) {
  ApplyMemberRows(isolate, element->PrototypeTemplate(), "Element", kScriptRows,
                  DomRowReactions::kRunBeforeReturn);
}

// static
void DomInsertedScripts::SetScriptText(v8::Local<v8::Object> holder,
                                       BindingArgumentCursor* args) {
  DomReactionScope reactions;
  DomElement* e = ElementOf(holder, args);
  std::string value;
  if (!e || !NextStringOrEmpty(args, &value) || !e->HasTagName("script"))
    return;
  e->SetTextContent(value);
}

// static
bool DomInsertedScripts::HasPending() {
  return !PendingListeners().empty();
}

// static
void DomInsertedScripts::RunAllPending() {
  auto& pending = PendingListeners();
  while (!pending.empty()) {
    DomInsertedScripts* listener = pending.front();
    pending.erase(pending.begin());
    listener->RunNoted();
  }
}

// static
void DomInsertedScripts::RunFromMicrotask(void* data) {
  auto* listener = static_cast<DomInsertedScripts*>(data);
  if (!IsLive(listener))
    return;
  listener->microtask_queued_ = false;
  RunAllPending();
}

void DomInsertedScripts::ChildListChanged(DomNode* parent,
                                          DomNode* child,
                                          bool added,
                                          DomNode* previous,
                                          DomNode* next) {
  // An empty script that gets its text.
  if (added && IsScript(parent))
    Note(static_cast<DomElement*>(parent));
}

void DomInsertedScripts::AttributeChanged(DomElement* element,
                                          const std::string& name,
                                          const std::string* old_value,
                                          const std::string* new_value) {
  // A src given to a script that had none: at most once, it is started then.
  if (name == "src" && new_value && element->HasTagName("script"))
    Note(element);
}

void DomInsertedScripts::CharacterDataChanged(DomNode* node,
                                              const std::string& old_data) {
  if (IsScript(node->parent()))
    Note(static_cast<DomElement*>(node->parent()));
}

void DomInsertedScripts::ElementConnectionChanged(DomElement* element,
                                                  bool connected) {
  if (connected && element->HasTagName("script"))
    Note(element);
}

void DomInsertedScripts::Note(DomElement* element) {
  if (element->script_state().started || !element->IsConnected())
    return;
  noted_.emplace_back(element);
  auto& pending = PendingListeners();
  if (std::find(pending.begin(), pending.end(), this) == pending.end())
    pending.push_back(this);
  // The outermost DOM call from script runs it as it returns; this is for
  // changes made outside any.
  if (!microtask_queued_) {
    microtask_queued_ = true;
    isolate_->EnqueueMicrotask(&DomInsertedScripts::RunFromMicrotask, this);
  }
}

void DomInsertedScripts::RunNoted() {
  while (!noted_.empty()) {
    scoped_refptr<DomElement> element = std::move(noted_.front());
    noted_.pop_front();
    // Still in this document and not run by an earlier note.
    if (element->script_state().started || !element->IsConnected() ||
        element->document() != document_.get()) {
      continue;
    }
    runner_->RunInsertedScript(element.get());
    // A script may end the document (a navigation), and this with it.
    if (!IsLive(this))
      return;
  }
}

}  // namespace engine
