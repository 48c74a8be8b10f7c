// MutationObserver: registrations, records and their delivery.
#include "engine/content/renderer/dom_mutation_observer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/binding/binding_type_info.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_node.h"
#include "engine/content/renderer/dom_script_context.h"

namespace engine {

namespace {

// Turns a document's change notifications into the records that script's MutationObserver
// callbacks receive. Observe stores options per node; each notification goes through Queue, which
// matches the changed node and its ancestors against those registrations, appends a record to each
// interested observer and schedules one microtask, where Deliver hands out the batches. The set of
// a script context owns its observers, and an observer's wrapper is held strongly only while it
// has registrations or undelivered records; otherwise the collector may take both. Deliver and
// SecondPass can run after the set is gone, so each checks a per-thread table of addresses before
// it touches the object.
const BindingTypeInfo kMutationObserverTypeInfo = {"MutationObserver"};

// Observer sets alive, for the delivery microtask; observers between the
// collector's two passes.
std::unordered_set<void*>& LiveObserverSets() {
  // The addresses are only compared, so looking up one whose set is already deleted is harmless.
  // One table per thread needs no lock.
  thread_local std::unordered_set<void*> sets;
  return sets;
}
std::unordered_set<void*>& ObserversAwaitingSecondPass() {
  thread_local std::unordered_set<void*> observers;
  return observers;
}

}  // namespace

// The options of one registration, as Observe has resolved them.
struct DomMutationObservers::Options {
  bool child_list = false;
  bool attributes = false;
  bool character_data = false;
  bool subtree = false;
  bool attribute_old_value = false;
  bool character_data_old_value = false;
  // Absent means every attribute counts; present but empty means none does.
  std::optional<std::unordered_set<std::string>> attribute_filter;
};

// One change, kept until it is delivered or taken. The node references keep a removed node alive
// even when the tree has let go of it.
struct DomMutationObservers::Record {
  // Points to one of the string literals the listener methods pass, so it needs no owner.
  const char* type;
  scoped_refptr<DomNode> target;
  std::vector<scoped_refptr<DomNode>> added;
  std::vector<scoped_refptr<DomNode>> removed;
  scoped_refptr<DomNode> previous;
  scoped_refptr<DomNode> next;
  std::optional<std::string> attribute_name;
  // Absent when there was no old value or the observer did not ask for one; script then sees null.
  std::optional<std::string> old_value;
};

// The native side of one MutationObserver, owned by the set's observers_. The wrapper, the weak
// callback and the registrations hold raw pointers to it, so it must stay at one address and leave
// the registrations before it is freed.
struct DomMutationObservers::Observer {
  DomMutationObservers* set;
  v8::Global<v8::Object> wrapper;
  v8::Global<v8::Function> callback;
  std::vector<Record> records;
  // Nodes this observer has a registration on.
  std::vector<DomNode*> targets;
  // Mirrors the state of the wrapper handle: false while it is weak. It changes only in
  // UpdateLiveness, together with the handle.
  bool strong = false;
};

// A node with at least one registration. The reference keeps the node alive, so the raw pointers
// in Observer::targets stay valid until RemoveRegistrations drops the entry.
struct DomMutationObservers::Target {
  scoped_refptr<DomNode> node;
  std::vector<std::pair<Observer*, Options>> registrations;
};

// Registers the set's address for Deliver's check and starts listening. A context without a
// document is allowed; ReplaceDocument can attach one later.
DomMutationObservers::DomMutationObservers(DomScriptContext* context)
    : context_(context), document_(context->document()) {
  LiveObserverSets().insert(this);
  if (document_)
    document_->AddMutationListener(this);
}

DomMutationObservers::~DomMutationObservers() {
  // Comes first so that a delivery microtask still in the queue finds the address missing and
  // returns.
  LiveObserverSets().erase(this);
  if (document_)
    document_->RemoveMutationListener(this);
  v8::HandleScope scope(context_->isolate());
  for (const auto& observer : observers_) {
    // Cancels a second pass that is still due; SecondPass would otherwise use the freed observer.
    ObserversAwaitingSecondPass().erase(observer.get());
    // Script may hold the wrapper longer than the set lives. Its fields are cleared so that a
    // later call on it does not lead to the freed observer.
    if (!observer->wrapper.IsEmpty())
      ClearBindingFields(observer->wrapper.Get(context_->isolate()));
  }
}

// static
void DomMutationObservers::AddWindowMembers(
    v8::Isolate* isolate,
    v8::Local<v8::ObjectTemplate> global) {
  v8::Local<v8::FunctionTemplate> constructor =
      v8::FunctionTemplate::New(isolate, &DomMutationObservers::Construct);
  constructor->SetClassName(ToV8(isolate, "MutationObserver"));
  constructor->SetLength(1);
  // Construct writes the type tag and the native pointer into these fields, so they must exist on
  // each instance.
  constructor->InstanceTemplate()->SetInternalFieldCount(
      kBindingInternalFieldCount);
  struct Member {
    const char* name;
    v8::FunctionCallback callback;
    int length;
  };
  // clang-format off
  const Member kMembers[] = {
      {"observe", &DomMutationObservers::Observe, 1},
      {"disconnect", &DomMutationObservers::Disconnect, 0},
      {"takeRecords", &DomMutationObservers::TakeRecords, 0},
  };
  // clang-format on
  for (const Member& member : kMembers) {
    // The functions carry no signature, so V8 lets them be called on any receiver; ObserverOf does
    // that check. kThrow makes using one of them with 'new' an error.
    constructor->PrototypeTemplate()->Set(
        isolate, member.name,
        v8::FunctionTemplate::New(isolate, member.callback,
                                  v8::Local<v8::Value>(),
                                  v8::Local<v8::Signature>(), member.length,
                                  v8::ConstructorBehavior::kThrow));
  }
  SetLazyGlobalInterface(isolate, global, "MutationObserver", constructor);
}

// Moves the listener to another document, or to none when null. Registrations and pending records
// stay as they are, but changes in the old document are no longer heard.
void DomMutationObservers::ReplaceDocument(DomDocument* document) {
  if (document_)
    document_->RemoveMutationListener(this);
  document_ = document;
  if (document_)
    document_->AddMutationListener(this);
}

// static
void DomMutationObservers::Construct(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'MutationObserver': Please use the "
                   "'new' operator.");
    return;
  }
  if (info.Length() < 1 || !info[0]->IsFunction()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'MutationObserver': parameter 1 is "
                   "not of type 'Function'.");
    return;
  }
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetCurrentContext());
  DomMutationObservers* set = context ? context->mutation_observers() : nullptr;
  if (!set) {
    ThrowTypeError(isolate, "Illegal constructor");
    return;
  }
  auto observer = std::make_unique<Observer>();
  observer->set = set;
  // A strong handle: the function lives as long as the native observer, even if script drops its
  // own reference.
  observer->callback.Reset(isolate, info[0].As<v8::Function>());
  v8::Local<v8::Object> wrapper = info.This();
  wrapper->SetAlignedPointerInInternalField(
      kBindingTypeInfoField,
      const_cast<BindingTypeInfo*>(&kMutationObserverTypeInfo));
  wrapper->SetAlignedPointerInInternalField(kBindingNativeObjectField,
                                            observer.get());
  observer->wrapper.Reset(isolate, wrapper);
  // Starts weak, matching the initial strong == false: with no registration and no record nothing
  // could call it back, so script alone keeps it alive.
  observer->wrapper.SetWeak(observer.get(), &DomMutationObservers::WeakCallback,
                            v8::WeakCallbackType::kParameter);
  // Moving the unique_ptr leaves the observer at its address, so the pointers already given to the
  // wrapper and the weak callback stay valid.
  set->observers_.push_back(std::move(observer));
}

// static
DomMutationObservers::Observer* DomMutationObservers::ObserverOf(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Returns the observer behind the receiver, or null with a TypeError thrown. The type tag is
  // checked before the cast, as script can apply these methods to any object.
  v8::Local<v8::Value> receiver = info.This();
  Observer* observer = nullptr;
  if (IsBindingWrapperOfType(receiver, &kMutationObserverTypeInfo)) {
    observer = static_cast<Observer*>(
        receiver.As<v8::Object>()->GetAlignedPointerFromInternalField(
            kBindingNativeObjectField));
  }
  if (!observer) {
    ThrowTypeError(info.GetIsolate(),
                   "Illegal invocation: the receiver is not a "
                   "MutationObserver.");
  }
  return observer;
}

// static
void DomMutationObservers::Observe(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Reads and checks all options before it touches any registration, so a throwing getter or a bad
  // combination leaves earlier registrations unchanged.
  Observer* observer = ObserverOf(info);
  if (!observer)
    return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomNode* target = info.Length() > 0 ? DomScriptContext::Unwrap(info[0])
                                      : nullptr;
  if (!target) {
    ThrowTypeError(isolate,
                   "Failed to execute 'observe' on 'MutationObserver': "
                   "parameter 1 is not of type 'Node'.");
    return;
  }
  v8::Local<v8::Value> init =
      info.Length() > 1 ? info[1] : v8::Local<v8::Value>(v8::Undefined(isolate));
  // Null and undefined pass here and read as having no members, so observe(node) fails further
  // down with the "at least one of" message.
  if (!init->IsNullOrUndefined() && !init->IsObject()) {
    ThrowTypeError(isolate,
                   "Failed to execute 'observe' on 'MutationObserver': "
                   "parameter 2 is not an object.");
    return;
  }
  // Each member read once, present or not.
  auto read = [&](const char* name, v8::Local<v8::Value>* value) {
    if (!init->IsObject()) {
      *value = v8::Undefined(isolate);
      return true;
    }
    return init.As<v8::Object>()->Get(context, ToV8(isolate, name)).ToLocal(value);
  };
  Options options;
  v8::Local<v8::Value> child_list, attributes, character_data, subtree,
      attribute_old_value, character_data_old_value, attribute_filter;
  // A getter can run script and throw. The chain stops at the first failure and the exception
  // stays pending for the caller.
  if (!read("attributeFilter", &attribute_filter) ||
      !read("attributeOldValue", &attribute_old_value) ||
      !read("attributes", &attributes) ||
      !read("characterData", &character_data) ||
      !read("characterDataOldValue", &character_data_old_value) ||
      !read("childList", &child_list) || !read("subtree", &subtree)) {
    return;
  }
  options.child_list = child_list->BooleanValue(isolate);
  options.subtree = subtree->BooleanValue(isolate);
  options.attribute_old_value = attribute_old_value->BooleanValue(isolate);
  options.character_data_old_value =
      character_data_old_value->BooleanValue(isolate);
  if (!attribute_filter->IsUndefined()) {
    if (!attribute_filter->IsArray()) {
      ThrowTypeError(isolate,
                     "Failed to execute 'observe' on 'MutationObserver': "
                     "attributeFilter is not a sequence.");
      return;
    }
    options.attribute_filter.emplace();
    v8::Local<v8::Array> names = attribute_filter.As<v8::Array>();
    // Get and ToString can run script that changes the array, so the length is read again on each
    // turn.
    for (uint32_t i = 0; i < names->Length(); ++i) {
      v8::Local<v8::Value> item;
      v8::Local<v8::String> text;
      if (!names->Get(context, i).ToLocal(&item) ||
          !item->ToString(context).ToLocal(&text)) {
        return;
      }
      v8::String::Utf8Value utf8(isolate, text);
      options.attribute_filter->insert(std::string(*utf8, utf8.length()));
    }
  }
  // Old values and filters imply the kind they belong to.
  options.attributes =
      attributes->IsUndefined()
          ? (!attribute_old_value->IsUndefined() ||
             options.attribute_filter.has_value())
          : attributes->BooleanValue(isolate);
  options.character_data = character_data->IsUndefined()
                               ? !character_data_old_value->IsUndefined()
                               : character_data->BooleanValue(isolate);
  // The first failing test gives the message. The later tests matter only when some other kind is
  // switched on.
  const char* error = nullptr;
  if (!options.child_list && !options.attributes && !options.character_data) {
    error =
        "The options object must set at least one of 'attributes', "
        "'characterData', or 'childList' to true.";
  } else if (options.attribute_old_value && !options.attributes) {
    error =
        "The options object may only set 'attributeOldValue' to true when "
        "'attributes' is true or not present.";
  } else if (options.attribute_filter && !options.attributes) {
    error =
        "The options object may only set 'attributeFilter' when "
        "'attributes' is true or not present.";
  } else if (options.character_data_old_value && !options.character_data) {
    error =
        "The options object may only set 'characterDataOldValue' to true "
        "when 'characterData' is true or not present.";
  }
  if (error) {
    ThrowTypeError(isolate,
                   std::string("Failed to execute 'observe' on "
                               "'MutationObserver': ") +
                       error);
    return;
  }
  DomMutationObservers* set = observer->set;
  std::unique_ptr<Target>& entry = set->targets_[target];
  if (!entry) {
    entry = std::make_unique<Target>();
    entry->node = target;
  }
  auto existing = std::find_if(
      entry->registrations.begin(), entry->registrations.end(),
      [&](const auto& registration) { return registration.first == observer; });
  if (existing != entry->registrations.end()) {
    // Observing a node again replaces the options and does not merge them: childList first and
    // then attributes leaves only attributes. observer->targets already lists the node and must
    // not list it twice.
    existing->second = std::move(options);
  } else {
    entry->registrations.emplace_back(observer, std::move(options));
    observer->targets.push_back(target);
  }
  // The cached ancestor list holds only nodes that were targets when it was built, so it could
  // miss this one.
  set->ForgetAncestry();
  set->UpdateLiveness(observer);
}

// static
void DomMutationObservers::Disconnect(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  Observer* observer = ObserverOf(info);
  if (!observer)
    return;
  // Undelivered records are dropped with the registrations. A microtask already queued then finds
  // the observer empty and skips it. Liveness comes last because it depends on both lists.
  observer->set->RemoveRegistrations(observer);
  observer->records.clear();
  observer->set->UpdateLiveness(observer);
}

// static
void DomMutationObservers::TakeRecords(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  Observer* observer = ObserverOf(info);
  if (!observer)
    return;
  // Empties the queue before converting, so the pending delivery does not hand out the same
  // records again. An observer that was strong only because of these records can become weak at
  // the end.
  std::vector<Record> records = std::move(observer->records);
  observer->records.clear();
  info.GetReturnValue().Set(observer->set->RecordsToScript(std::move(records)));
  observer->set->UpdateLiveness(observer);
}

// Takes the observer out of every node it watches, using its own target list rather than searching
// the whole map. The cached ancestors go first, since entries of targets_ may disappear here.
void DomMutationObservers::RemoveRegistrations(Observer* observer) {
  ForgetAncestry();
  for (DomNode* node : observer->targets) {
    auto it = targets_.find(node);
    if (it == targets_.end())
      continue;
    auto& registrations = it->second->registrations;
    registrations.erase(
        std::remove_if(registrations.begin(), registrations.end(),
                       [&](const auto& registration) {
                         return registration.first == observer;
                       }),
        registrations.end());
    // Dropping the empty entry releases the node, and lets Queue return at once when no targets
    // are left.
    if (registrations.empty())
      targets_.erase(it);
  }
  observer->targets.clear();
}

// Strong while it may still be called; weak otherwise.
void DomMutationObservers::UpdateLiveness(Observer* observer) {
  // Must be called after every change to targets or records. With a registration a change may
  // still come, and with a record a delivery is due, so either one keeps the wrapper alive even if
  // script has lost it.
  bool strong = !observer->targets.empty() || !observer->records.empty();
  // An empty wrapper was already taken by the collector and cannot be made strong again.
  if (strong == observer->strong || observer->wrapper.IsEmpty())
    return;
  observer->strong = strong;
  if (strong) {
    observer->wrapper.ClearWeak();
  } else {
    observer->wrapper.SetWeak(observer, &DomMutationObservers::WeakCallback,
                              v8::WeakCallbackType::kParameter);
  }
}

// static
void DomMutationObservers::WeakCallback(
    const v8::WeakCallbackInfo<Observer>& info) {
  // First pass: V8 requires the handle to be reset here and allows little else, so destroying the
  // observer waits for the second pass.
  Observer* observer = info.GetParameter();
  observer->wrapper.Reset();
  ObserversAwaitingSecondPass().insert(observer);
  info.SetSecondPassCallback(&DomMutationObservers::SecondPass);
}

// static
void DomMutationObservers::SecondPass(
    const v8::WeakCallbackInfo<Observer>& info) {
  Observer* observer = info.GetParameter();
  // A missing entry means the set's destructor ran between the passes and the observer is already
  // freed; it must not be read.
  if (ObserversAwaitingSecondPass().erase(observer) == 0)
    return;
  observer->set->DestroyObserver(observer);
}

void DomMutationObservers::DestroyObserver(Observer* observer) {
  // Registrations hold raw pointers to the observer, so they go before it is freed.
  RemoveRegistrations(observer);
  observers_.erase(
      std::remove_if(observers_.begin(), observers_.end(),
                     [&](const auto& owned) { return owned.get() == observer; }),
      observers_.end());
}

// Finds the observers interested in a change to `target` and gives each its own record.
// `make_record` runs once per observer and always before this returns, so the callers' lambdas may
// capture by reference. `attribute_name` must be set for the "attributes" kind and is not read for
// the others.
template <typename MakeRecord>
void DomMutationObservers::Queue(const char* kind,
                                 DomNode* target,
                                 const std::string* attribute_name,
                                 MakeRecord make_record) {
  if (targets_.empty())
    return;
  bool is_attributes = std::string_view(kind) == "attributes";
  bool is_character_data = std::string_view(kind) == "characterData";
  // Each interested observer once, with the old value when any of its
  // registrations asks for it.
  std::vector<std::pair<Observer*, bool>> interested;
  auto consider = [&](DomNode* node) {
    auto it = targets_.find(node);
    if (it == targets_.end())
      return;
    for (const auto& [observer, options] : it->second->registrations) {
      // A registration on an ancestor counts only with subtree: a change to a paragraph does not
      // reach an observer of its parent div that asked for childList alone.
      if (node != target && !options.subtree)
        continue;
      bool wants_old = false;
      if (is_attributes) {
        if (!options.attributes ||
            (options.attribute_filter &&
             options.attribute_filter->count(*attribute_name) == 0)) {
          continue;
        }
        wants_old = options.attribute_old_value;
      } else if (is_character_data) {
        if (!options.character_data)
          continue;
        wants_old = options.character_data_old_value;
      } else if (!options.child_list) {
        continue;
      }
      // One observer can match through several nodes but gets a single record. If its registration
      // on the element does not want old values and the one on an ancestor does, that record
      // carries the old value.
      auto found = std::find_if(
          interested.begin(), interested.end(),
          [observer = observer](const auto& entry) {
            return entry.first == observer;
          });
      if (found == interested.end())
        interested.emplace_back(observer, wants_old);
      else
        found->second = found->second || wants_old;
    }
  };
  consider(target);
  for (DomNode* node : TargetAncestors(target))
    consider(node);
  for (const auto& [observer, wants_old] : interested) {
    Record record = make_record();
    if (!wants_old)
      record.old_value.reset();
    observer->records.push_back(std::move(record));
    UpdateLiveness(observer);
  }
  // Only the first record since the last delivery queues a microtask; later changes join the same
  // batch. Three changes in one script run therefore lead to one Deliver.
  if (!interested.empty() && !delivery_queued_) {
    delivery_queued_ = true;
    context_->isolate()->EnqueueMicrotask(&DomMutationObservers::Deliver, this);
  }
}

// The registered ancestors of `node`, nearest first, without `node` itself. The last answer is
// kept, since changes often come in a row at one node or a step deeper. The reference is valid
// until the next call or ForgetAncestry.
const std::vector<DomNode*>& DomMutationObservers::TargetAncestors(
    DomNode* node) {
  if (node == ancestry_node_.get())
    return ancestry_targets_;
  if (ancestry_node_ && node->parent() == ancestry_node_.get()) {
    // One step down: the old node joins the list if it is a target.
    if (targets_.count(ancestry_node_.get()))
      ancestry_targets_.insert(ancestry_targets_.begin(), ancestry_node_.get());
    // With div > section > p where div is registered, asking for section walks up and keeps [div].
    // Asking for p then takes this path: the list stays [div], or becomes [section, div] if
    // section is registered too.
    ancestry_node_ = node;
    return ancestry_targets_;
  }
  // Any other node needs the full walk to the root.
  ancestry_targets_.clear();
  for (DomNode* up = node->parent(); up; up = up->parent()) {
    if (targets_.count(up))
      ancestry_targets_.push_back(up);
  }
  ancestry_node_ = node;
  return ancestry_targets_;
}

void DomMutationObservers::ForgetAncestry() {
  // Must run whenever the set of registered nodes changes or the kept node's ancestors may have
  // changed; otherwise Queue would miss observers or tell wrong ones.
  ancestry_node_ = nullptr;
  ancestry_targets_.clear();
}

void DomMutationObservers::ChildListChanged(DomNode* parent,
                                            DomNode* child,
                                            bool added,
                                            DomNode* previous,
                                            DomNode* next) {
  // Ancestries change only by a removal or by inserting a node that has
  // children (or is the kept node itself, moving); the parser's fresh leaves
  // keep them.
  if (!added || child->first_child() || child == ancestry_node_.get())
    ForgetAncestry();
  // The record's target is the parent, not the child. Each notification names one child, so a
  // record lists exactly one node, as added or as removed.
  Queue("childList", parent, nullptr, [&] {
    Record record{"childList", parent, {}, {}, previous, next, {}, {}};
    (added ? record.added : record.removed).push_back(child);
    return record;
  });
}

void DomMutationObservers::AttributeChanged(DomElement* element,
                                            const std::string& name,
                                            const std::string* old_value,
                                            const std::string* new_value) {
  Queue("attributes", element, &name, [&] {
    Record record{"attributes", element, {}, {}, nullptr, nullptr, name, {}};
    // A null old value means the attribute was not there before. It stays absent and is thereby
    // distinct from an empty string.
    if (old_value)
      record.old_value = *old_value;
    return record;
  });
}

void DomMutationObservers::CharacterDataChanged(DomNode* node,
                                                const std::string& old_data) {
  // The old data is always filled in; Queue removes it for observers that did not ask for it.
  Queue("characterData", node, nullptr, [&] {
    return Record{"characterData", node, {}, {}, nullptr, nullptr, {},
                  old_data};
  });
}

// Builds the array of plain objects that script receives. Nodes are wrapped in the set's own
// context, whichever context is current. The records are taken by value, so their node references
// last until all wrappers are made.
v8::Local<v8::Array> DomMutationObservers::RecordsToScript(
    std::vector<Record> records) {
  v8::Isolate* isolate = context_->isolate();
  v8::Local<v8::Context> context = context_->context();
  v8::Local<v8::Array> array =
      v8::Array::New(isolate, static_cast<int>(records.size()));
  auto nodes = [&](const std::vector<scoped_refptr<DomNode>>& list) {
    v8::Local<v8::Array> made =
        v8::Array::New(isolate, static_cast<int>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      made->Set(context, static_cast<uint32_t>(i), context_->Wrap(list[i].get()))
          .FromMaybe(false);
    }
    return made;
  };
  auto string_or_null = [&](const std::optional<std::string>& text) {
    // An empty string stays an empty string; only an absent value becomes null.
    return text ? v8::Local<v8::Value>(ToV8(isolate, *text))
                : v8::Local<v8::Value>(v8::Null(isolate));
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& record = records[i];
    v8::Local<v8::Object> object = v8::Object::New(isolate);
    const std::pair<const char*, v8::Local<v8::Value>> kFields[] = {
        {"type", ToV8(isolate, record.type)},
        {"target", context_->Wrap(record.target.get())},
        {"addedNodes", nodes(record.added)},
        {"removedNodes", nodes(record.removed)},
        {"previousSibling", context_->Wrap(record.previous.get())},
        {"nextSibling", context_->Wrap(record.next.get())},
        {"attributeName", string_or_null(record.attribute_name)},
        {"attributeNamespace", v8::Null(isolate)},
        {"oldValue", string_or_null(record.old_value)},
    };
    for (const auto& [name, value] : kFields)
      object->CreateDataProperty(context, ToV8(isolate, name), value)
          .FromMaybe(false);
    array->Set(context, static_cast<uint32_t>(i), object).FromMaybe(false);
  }
  return array;
}

// static
void DomMutationObservers::Deliver(void* data) {
  // The microtask holds a raw pointer and cannot be cancelled, so the address is looked up before
  // it is cast and used.
  if (LiveObserverSets().count(data) == 0)
    return;
  auto* set = static_cast<DomMutationObservers*>(data);
  // Cleared before any callback runs, so that changes made by a callback can queue another
  // delivery.
  set->delivery_queued_ = false;
  v8::Isolate* isolate = set->context_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = set->context_->context();
  v8::Context::Scope context_scope(context);
  // Observers made by a callback wait for the next delivery.
  std::vector<Observer*> snapshot;
  for (const auto& observer : set->observers_)
    snapshot.push_back(observer.get());
  for (Observer* observer : snapshot) {
    // A callback can run the collector, which may destroy an observer in the snapshot. The pointer
    // is compared with the owned ones before it is read.
    bool alive = std::any_of(
        set->observers_.begin(), set->observers_.end(),
        [&](const auto& owned) { return owned.get() == observer; });
    // An earlier callback may also have emptied this observer through takeRecords or disconnect.
    // Conversely, records it caused for an observer later in the snapshot are delivered in this
    // same pass.
    if (!alive || observer->records.empty() || observer->wrapper.IsEmpty())
      continue;
    // These local handles keep the wrapper, and so the observer, alive through the call even if
    // UpdateLiveness makes the stored handle weak.
    v8::Local<v8::Object> wrapper = observer->wrapper.Get(isolate);
    v8::Local<v8::Function> callback = observer->callback.Get(isolate);
    // Taken out before the call, so changes the callback makes start a new batch rather than
    // joining the one being delivered.
    std::vector<Record> records = std::move(observer->records);
    observer->records.clear();
    set->UpdateLiveness(observer);
    v8::Local<v8::Value> arguments[] = {set->RecordsToScript(std::move(records)),
                                        wrapper};
    // One per callback: an exception is reported and the remaining observers still get their
    // records.
    v8::TryCatch try_catch(isolate);
    if (callback->Call(context, wrapper, 2, arguments).IsEmpty() &&
        try_catch.HasCaught()) {
      set->context_->ReportException(try_catch.Exception());
    }
    // The callback may have caused the set to be deleted. The set and the rest of the snapshot are
    // then gone, so the loop must end without reading either.
    if (LiveObserverSets().count(data) == 0)
      return;
  }
}

}  // namespace engine
