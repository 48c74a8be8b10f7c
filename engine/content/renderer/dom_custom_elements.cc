// Custom element definitions, upgrades and reactions for a page's main
// world.
#include "engine/content/renderer/dom_custom_elements.h"

#include <algorithm>
#include <utility>

#include "engine/binding/binding_type_info.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_inserted_scripts.h"
#include "engine/content/renderer/dom_script_context.h"

namespace engine {

namespace {

// Keeps a page's custom element classes and calls their constructors and lifecycle callbacks.
// define() stores a Definition; later changes to the document become Reaction entries, which
// Enqueue queues per registry. RunAllPending drains them when the outermost DomReactionScope of
// the thread closes, or from a microtask if no scope was open. An upgrade is a handshake: Upgrade
// pushes the element on construction_stack_ and runs the class constructor, whose super() call
// reaches ConstructHtmlElement, which hands back that same element. An element's
// custom_definition_id records the outcome: 0 for not upgraded, -1 for a failed upgrade, a
// positive id for its definition.
const BindingTypeInfo kCustomElementRegistryTypeInfo = {
    "CustomElementRegistry"};

// Per thread: the document model's rows also run on dedicated workers'
// threads, which have no custom elements.
thread_local int g_embedder_scope_depth = 0;
// Counts the open scopes. Enqueue reads it to choose between waiting for a scope to close and
// queuing a microtask.
thread_local int g_reaction_scope_depth = 0;
// Starts at 1 so that 0 stays free for elements without a definition. The counter is shared by all
// registries, so an id found on an element never matches a definition of another registry.
int g_next_definition_id = 1;

// One list for the whole process, unlike the thread-local state around it, since a reserved name
// applies to every page.
std::vector<std::string>& EmbedderNames() {
  static std::vector<std::string> names;
  return names;
}

// Registries with reactions waiting, and every registry alive (a microtask
// or a reaction may outlive the one that queued it).
std::vector<CustomElementRegistry*>& PendingRegistries() {
  thread_local std::vector<CustomElementRegistry*> registries;
  return registries;
}
// Holds void pointers so that RunBackupQueue can look up its raw data pointer before casting or
// dereferencing it.
std::unordered_set<void*>& LiveRegistries() {
  thread_local std::unordered_set<void*> registries;
  return registries;
}

}  // namespace

// Held through unique_ptr, so a Definition pointer stays valid when definitions_ grows, for
// instance when a constructor run by Upgrade calls define() for another class.
struct CustomElementRegistry::Definition {
  int id;
  std::string name;
  v8::Global<v8::Function> constructor;
  v8::Global<v8::Object> prototype;
  // The callbacks are read once, in Define, and stay empty if the class has none. Replacing
  // connectedCallback on the prototype afterwards has no effect on the function that gets called.
  v8::Global<v8::Function> connected;
  v8::Global<v8::Function> disconnected;
  v8::Global<v8::Function> attribute_changed;
  std::unordered_set<std::string> observed_attributes;
};

// One queued call. It holds a reference to the element, because script may drop its own last one
// before the queue is drained.
struct CustomElementRegistry::Reaction {
  enum Kind { kUpgrade, kConnected, kDisconnected, kAttributeChanged };
  Kind kind;
  scoped_refptr<DomElement> element;
  std::string name;
  // No value here means the attribute was absent, which script sees as null; an empty string is a
  // present but empty attribute. These two fields and the name matter only to kAttributeChanged.
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
};

bool IsValidCustomElementName(std::string_view name) {
  static constexpr std::string_view kReserved[] = {
      "annotation-xml", "color-profile",    "font-face",
      "font-face-src",  "font-face-uri",    "font-face-format",
      "font-face-name", "missing-glyph",
  };
  // "x-card" passes this test, while "card" fails for want of a hyphen and "X-card" for its first
  // letter.
  if (name.empty() || name[0] < 'a' || name[0] > 'z' ||
      name.find('-') == std::string_view::npos) {
    return false;
  }
  for (char c : name) {
    // The bytes of a non-ASCII character in UTF-8 are all 0x80 or above, so such characters are
    // accepted without decoding: the two bytes of "é" in "x-é" both pass. The cast is needed
    // because char may be signed, which would make these bytes negative.
    auto byte = static_cast<unsigned char>(c);
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '.' || c == '_' || byte >= 0x80;
    if (!allowed)
      return false;
  }
  // The reserved names have to be tested by themselves, since a name such as "font-face" satisfies
  // all the rules above.
  return std::find(std::begin(kReserved), std::end(kReserved), name) ==
         std::end(kReserved);
}

// A depth rather than a flag, so that closing an inner scope leaves an outer one in force.
EmbedderElementDefinitionScope::EmbedderElementDefinitionScope() {
  ++g_embedder_scope_depth;
}

EmbedderElementDefinitionScope::~EmbedderElementDefinitionScope() {
  --g_embedder_scope_depth;
}

// static
bool EmbedderElementDefinitionScope::IsActive() {
  return g_embedder_scope_depth > 0;
}

DomReactionScope::DomReactionScope() {
  ++g_reaction_scope_depth;
}

// The depth is back at 0 before anything runs. A callback that makes a DOM call therefore opens a
// new outermost scope, and the reactions of that call run before it returns to the callback. A
// scope nested inside a native call still in progress only lowers the count, say from 2 to 1, and
// leaves the queue to the outer one.
DomReactionScope::~DomReactionScope() {
  if (--g_reaction_scope_depth != 0)
    return;
  if (!PendingRegistries().empty())
    CustomElementRegistry::RunAllPending();
  // Scripts the call inserted run once its reactions did.
  if (DomInsertedScripts::HasPending())
    DomInsertedScripts::RunAllPending();
}

// The document may be null; then there is no listener to add until ReplaceDocument supplies one.
CustomElementRegistry::CustomElementRegistry(DomScriptContext* context)
    : context_(context), document_(context->document()) {
  LiveRegistries().insert(this);
  if (document_)
    document_->AddMutationListener(this);
}

// Takes the registry out of each place that holds a raw pointer to it: the live set, the pending
// list, the document's listeners and the script object. A microtask already queued can't be
// withdrawn, so it finds out from the live set.
CustomElementRegistry::~CustomElementRegistry() {
  LiveRegistries().erase(this);
  auto& pending = PendingRegistries();
  pending.erase(std::remove(pending.begin(), pending.end(), this),
                pending.end());
  if (document_)
    document_->RemoveMutationListener(this);
  // Script may still hold the customElements object after this, so the object must not keep
  // pointing at the registry.
  if (!object_.IsEmpty()) {
    v8::HandleScope scope(context_->isolate());
    ClearBindingFields(object_.Get(context_->isolate()));
  }
}

// static
void CustomElementRegistry::AddEmbedderElementName(std::string name) {
  // Adding a name twice has no further effect.
  if (!IsEmbedderElementName(name))
    EmbedderNames().push_back(std::move(name));
}

// static
bool CustomElementRegistry::IsEmbedderElementName(std::string_view name) {
  const auto& names = EmbedderNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// static
void CustomElementRegistry::AddWindowMembers(
    v8::Isolate* isolate,
    v8::Local<v8::ObjectTemplate> global) {
  // Only a getter is installed, so a plain assignment to customElements from script does not
  // replace it.
  global->SetAccessorProperty(
      ToV8(isolate, "customElements"),
      v8::FunctionTemplate::New(isolate, &CustomElementRegistry::ObjectGetter));
}

// static
void CustomElementRegistry::ObjectGetter(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetCurrentContext());
  CustomElementRegistry* registry =
      context ? context->custom_elements() : nullptr;
  if (!registry) {
    info.GetReturnValue().SetNull();
    return;
  }
  // The object is made on first use and then kept, so customElements === customElements holds and
  // properties that script puts on it stay.
  if (registry->object_.IsEmpty()) {
    struct Member {
      const char* name;
      v8::FunctionCallback callback;
      int length;
    };
    // clang-format off
    const Member kMembers[] = {
        {"define", &CustomElementRegistry::DefineCallback, 2},
        {"get", &CustomElementRegistry::GetCallback, 1},
        {"whenDefined", &CustomElementRegistry::WhenDefinedCallback, 1},
    };
    // clang-format on
    v8::Local<v8::FunctionTemplate> interface_template =
        v8::FunctionTemplate::New(isolate);
    interface_template->SetClassName(ToV8(isolate, "CustomElementRegistry"));
    v8::Local<v8::ObjectTemplate> prototype =
        interface_template->PrototypeTemplate();
    for (const Member& member : kMembers) {
      // The signature is left empty, so V8 does not check the receiver; FromReceiver does that in
      // each callback. kThrow makes `new customElements.define()` fail.
      prototype->Set(isolate, member.name,
                     v8::FunctionTemplate::New(
                         isolate, member.callback, v8::Local<v8::Value>(),
                         v8::Local<v8::Signature>(), member.length,
                         v8::ConstructorBehavior::kThrow));
    }
    interface_template->InstanceTemplate()->SetInternalFieldCount(
        kBindingInternalFieldCount);
    v8::Local<v8::Object> object;
    if (!interface_template->GetFunction(isolate->GetCurrentContext())
             .ToLocalChecked()
             ->NewInstance(isolate->GetCurrentContext())
             .ToLocal(&object)) {
      return;
    }
    // These two fields are what FromReceiver reads: first the type tag, to tell this object from
    // other wrappers, then the registry pointer.
    object->SetAlignedPointerInInternalField(
        kBindingTypeInfoField,
        const_cast<BindingTypeInfo*>(&kCustomElementRegistryTypeInfo));
    object->SetAlignedPointerInInternalField(kBindingNativeObjectField,
                                             registry);
    registry->object_.Reset(isolate, object);
  }
  info.GetReturnValue().Set(registry->object_.Get(isolate));
}

// static
CustomElementRegistry* CustomElementRegistry::FromReceiver(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Value> receiver = info.This();
  CustomElementRegistry* registry = nullptr;
  if (IsBindingWrapperOfType(receiver, &kCustomElementRegistryTypeInfo)) {
    registry = static_cast<CustomElementRegistry*>(
        receiver.As<v8::Object>()->GetAlignedPointerFromInternalField(
            kBindingNativeObjectField));
  }
  if (!registry) {
    ThrowTypeError(info.GetIsolate(),
                   "Illegal invocation: the receiver is not a "
                   "CustomElementRegistry.");
  }
  return registry;
}

// static
void CustomElementRegistry::DefineCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (CustomElementRegistry* registry = FromReceiver(info)) {
    // Upgrades queued by Define run when this scope closes, so elements already in the document
    // are upgraded by the time define() returns to script. Being open throughout Define, it also
    // holds back reactions caused by getters that Define runs.
    DomReactionScope reactions;
    registry->Define(info);
  }
}

// Checks the arguments, reads what it needs from the class, and only then stores the definition,
// so a failure on the way leaves the registry's definitions as they were. Whatever fails leaves an
// exception for the caller or returns before anything is stored.
void CustomElementRegistry::Define(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 2) {
    ThrowTypeError(isolate,
                   "Failed to execute 'define': 2 arguments required.");
    return;
  }
  std::string name;
  {
    v8::Local<v8::String> text;
    if (!info[0]->ToString(context).ToLocal(&text))
      return;
    name = ToUtf8(isolate, text);
  }
  // Being callable is not enough: an arrow function is a function but can't be constructed, so it
  // is refused here.
  if (!info[1]->IsFunction() ||
      !info[1].As<v8::Function>()->IsConstructor()) {
    ThrowTypeError(isolate,
                   "Failed to execute 'define': parameter 2 is not a "
                   "constructor.");
    return;
  }
  v8::Local<v8::Function> constructor = info[1].As<v8::Function>();
  if (!IsValidCustomElementName(name)) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kSyntaxError,
                                "\"" + name +
                                    "\" is not a valid custom element name"));
    return;
  }
  if (IsEmbedderElementName(name) &&
      !EmbedderElementDefinitionScope::IsActive()) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kNotSupportedError,
                                "The name \"" + name +
                                    "\" is reserved by the runtime."));
    return;
  }
  if (FindByName(name)) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kNotSupportedError,
                                "the name \"" + name +
                                    "\" has already been used with this "
                                    "registry"));
    return;
  }
  // One class may serve only one name, because ConstructHtmlElement finds the element name from
  // the constructor alone.
  if (FindByConstructor(constructor)) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kNotSupportedError,
                                "this constructor has already been used "
                                "with this registry"));
    return;
  }
  if (info.Length() > 2 && info[2]->IsObject()) {
    v8::Local<v8::Value> extends;
    // A getter for `extends` runs script before defining_ is set, so it can complete a define() of
    // its own with the same name or class. That is why both are looked up a second time before the
    // definition is stored.
    if (!info[2]
             .As<v8::Object>()
             ->Get(context, ToV8(isolate, "extends"))
             .ToLocal(&extends)) {
      return;
    }
    if (!extends->IsUndefined()) {
      ThrowDomException(isolate,
                        DomStatus(DomExceptionCode::kNotSupportedError,
                                  "Customized built-in elements are not "
                                  "supported."));
      return;
    }
  }
  if (defining_) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kNotSupportedError,
                                "An element definition is already being "
                                "processed."));
    return;
  }
  // Reading the prototype and its callbacks may run script (getters), which
  // must not define meanwhile.
  defining_ = true;
  auto definition = std::make_unique<Definition>();
  // The reading is wrapped in a lambda so that each early return inside it still reaches the line
  // that clears defining_. If the flag stayed set, later definitions in this registry would be
  // refused.
  bool ok = [&] {
    v8::Local<v8::Value> prototype;
    if (!constructor->Get(context, ToV8(isolate, "prototype"))
             .ToLocal(&prototype)) {
      return false;
    }
    if (!prototype->IsObject()) {
      ThrowTypeError(isolate,
                     "Failed to execute 'define': the prototype is not an "
                     "object.");
      return false;
    }
    definition->prototype.Reset(isolate, prototype.As<v8::Object>());
    const std::pair<const char*, v8::Global<v8::Function>*> kCallbacks[] = {
        {"connectedCallback", &definition->connected},
        {"disconnectedCallback", &definition->disconnected},
        {"attributeChangedCallback", &definition->attribute_changed},
    };
    // The order of the table is visible to script, since each lookup may run a getter. An
    // undefined property leaves its slot empty; any other value that is not a function, null
    // included, ends the definition with a TypeError.
    for (const auto& [callback_name, slot] : kCallbacks) {
      v8::Local<v8::Value> callback;
      if (!prototype.As<v8::Object>()
               ->Get(context, ToV8(isolate, callback_name))
               .ToLocal(&callback)) {
        return false;
      }
      if (callback->IsUndefined())
        continue;
      if (!callback->IsFunction()) {
        ThrowTypeError(isolate, std::string("Failed to execute 'define': "
                                            "the '") +
                                    callback_name +
                                    "' property is not a function.");
        return false;
      }
      slot->Reset(isolate, callback.As<v8::Function>());
    }
    if (definition->attribute_changed.IsEmpty())
      return true;
    v8::Local<v8::Value> observed;
    // Read only when the class has an attributeChangedCallback, as the list would serve no purpose
    // otherwise.
    if (!constructor->Get(context, ToV8(isolate, "observedAttributes"))
             .ToLocal(&observed)) {
      return false;
    }
    if (observed->IsUndefined())
      return true;
    // Any iterable of strings, as Array.from reads it.
    v8::Local<v8::Value> array_constructor;
    v8::Local<v8::Value> from;
    v8::Local<v8::Value> list;
    if (!context->Global()
             ->Get(context, ToV8(isolate, "Array"))
             .ToLocal(&array_constructor) ||
        !array_constructor->IsObject() ||
        !array_constructor.As<v8::Object>()
             ->Get(context, ToV8(isolate, "from"))
             .ToLocal(&from) ||
        !from->IsFunction()) {
      return false;
    }
    // A string is iterable in script but not an object, so observedAttributes = "ab" is refused
    // here rather than split into "a" and "b".
    if (!observed->IsObject()) {
      ThrowTypeError(isolate,
                     "Failed to execute 'define': observedAttributes is not "
                     "iterable.");
      return false;
    }
    if (!from.As<v8::Function>()
             ->Call(context, array_constructor, 1, &observed)
             .ToLocal(&list) ||
        !list->IsArray()) {
      return false;
    }
    v8::Local<v8::Array> names = list.As<v8::Array>();
    for (uint32_t i = 0; i < names->Length(); ++i) {
      v8::Local<v8::Value> item;
      v8::Local<v8::String> text;
      if (!names->Get(context, i).ToLocal(&item) ||
          !item->ToString(context).ToLocal(&text)) {
        return false;
      }
      // Items are converted to strings and duplicates collapse in the set: ["size", 1, "size"]
      // gives "size" and "1".
      definition->observed_attributes.insert(ToUtf8(isolate, text));
    }
    return true;
  }();
  defining_ = false;
  if (!ok)
    return;
  // A name defined meanwhile by script run above stays defined.
  if (FindByName(name) || FindByConstructor(constructor)) {
    ThrowDomException(isolate,
                      DomStatus(DomExceptionCode::kNotSupportedError,
                                "the name \"" + name +
                                    "\" has already been used with this "
                                    "registry"));
    return;
  }
  // An id is taken only once nothing can fail any more. The definition is moved into definitions_
  // just below, so the code after that uses the local `name` and `constructor`.
  definition->id = g_next_definition_id++;
  definition->name = name;
  definition->constructor.Reset(isolate, constructor);
  definitions_.push_back(std::move(definition));

  // Elements of the name already in the document, in tree order.
  if (document_) {
    // The walk only queues, so no script can change the tree under it. Elements outside the
    // document are not found here; they are upgraded when they connect.
    for (DomNode* node = document_; node; node = node->NextInPreOrder()) {
      DomElement* element = node->AsElement();
      if (element && element->IsHtml() && element->local_name() == name &&
          element->custom_definition_id() == 0) {
        Enqueue({Reaction::kUpgrade, element, "", {}, {}});
      }
    }
  }
  auto waiting = when_defined_.find(name);
  if (waiting != when_defined_.end()) {
    // Resolving looks up `then` on the class, which may run script that calls whenDefined() and
    // changes the map. The resolver is therefore taken out and its entry erased first.
    v8::Local<v8::Promise::Resolver> resolver = waiting->second.Get(isolate);
    when_defined_.erase(waiting);
    resolver->Resolve(context, constructor).FromMaybe(false);
  }
}

// static
void CustomElementRegistry::GetCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  CustomElementRegistry* registry = FromReceiver(info);
  if (!registry)
    return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::String> text;
  if (!info[0]->ToString(isolate->GetCurrentContext()).ToLocal(&text))
    return;
  // An unknown name leaves the return value unset, so script gets undefined. Calling get() without
  // an argument looks up the text "undefined" and ends the same way.
  if (Definition* definition =
          registry->FindByName(ToUtf8(isolate, text))) {
    info.GetReturnValue().Set(definition->constructor.Get(isolate));
  }
}

// static
void CustomElementRegistry::WhenDefinedCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  CustomElementRegistry* registry = FromReceiver(info);
  if (!registry)
    return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> text;
  v8::Local<v8::Promise::Resolver> resolver;
  if (!info[0]->ToString(context).ToLocal(&text) ||
      !v8::Promise::Resolver::New(context).ToLocal(&resolver)) {
    return;
  }
  std::string name = ToUtf8(isolate, text);
  // A bad name gives a rejected promise, not an exception thrown by the call, so script handles it
  // in the same way as a later result.
  if (!IsValidCustomElementName(name)) {
    resolver
        ->Reject(context,
                 MakeDomException(
                     isolate, DomStatus(DomExceptionCode::kSyntaxError,
                                        "\"" + name +
                                            "\" is not a valid custom "
                                            "element name")))
        .FromMaybe(false);
  } else if (Definition* definition = registry->FindByName(name)) {
    resolver->Resolve(context, definition->constructor.Get(isolate))
        .FromMaybe(false);
  } else {
    // Waiting callers of one name share a promise. The first call for "x-a" stores its resolver; a
    // second one finds the entry, drops the resolver it just made and returns the promise of the
    // first.
    auto [it, made] = registry->when_defined_.try_emplace(name);
    if (made)
      it->second.Reset(isolate, resolver);
    else
      resolver = it->second.Get(isolate);
  }
  info.GetReturnValue().Set(resolver->GetPromise());
}

// static
void CustomElementRegistry::ConstructHtmlElement(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomScriptContext* context =
      DomScriptContext::From(isolate->GetCurrentContext());
  CustomElementRegistry* registry =
      context ? context->custom_elements() : nullptr;
  Definition* definition =
      registry && info.IsConstructCall()
          ? registry->FindByConstructor(info.NewTarget())
          : nullptr;
  if (!definition) {
    ThrowTypeError(isolate, "Illegal constructor");
    return;
  }
  // An upgrade: the constructor runs for an element that already exists.
  if (!registry->construction_stack_.empty()) {
    DomElement* element = registry->construction_stack_.back();
    // Null marks an upgrade whose element has been handed out already, so a second super() call
    // for it throws instead of receiving the element again.
    if (!element) {
      ThrowTypeError(isolate,
                     "This custom element was already constructed.");
      return;
    }
    // The names differ when the constructor being upgraded creates another custom element before
    // its own super() call. With "x-a" on the stack and `new XB()` running for "x-b", the entry is
    // left for "x-a" and a new element is made below.
    if (element->local_name() == definition->name) {
      registry->construction_stack_.back() = nullptr;
      v8::Local<v8::Value> wrapper = context->Wrap(element);
      element->set_custom_definition_id(definition->id);
      // Returning the existing wrapper makes it `this` in the class constructor, in place of the
      // object V8 allocated for the call. Upgrade later compares the constructor's result with
      // this wrapper.
      info.GetReturnValue().Set(wrapper);
      return;
    }
  }
  // `new MyElement()`: a new element with the definition's name, whose
  // wrapper is the object being constructed (it already has the class's
  // prototype).
  DomDocument* document = context->document();
  if (!document) {
    ThrowTypeError(isolate, "Illegal constructor");
    return;
  }
  scoped_refptr<DomElement> element = document->CreateElement(definition->name);
  v8::Local<v8::Object> wrapper = info.This();
  wrapper->SetAlignedPointerInInternalField(
      kBindingTypeInfoField, const_cast<BindingTypeInfo*>(&kDomNodeTypeInfo));
  wrapper->SetAlignedPointerInInternalField(kBindingNativeObjectField,
                                            element.get());
  context->world()->SetWrapper(element.get(), wrapper);
  // From here on, connecting the element queues connectedCallback and not an upgrade, which would
  // run the constructor a second time.
  element->set_custom_definition_id(definition->id);
}

// Only the listener moves. The definitions, waiting promises and queued reactions carry over, so
// names defined earlier also apply to elements that connect in the new document.
void CustomElementRegistry::ReplaceDocument(DomDocument* document) {
  if (document_)
    document_->RemoveMutationListener(this);
  document_ = document;
  if (document_)
    document_->AddMutationListener(this);
}

// Only queues the upgrade. The same element may be queued again when it connects, which does no
// harm, as Upgrade ignores an element whose id is no longer 0.
void CustomElementRegistry::ElementCreated(DomElement* element) {
  if (element->IsHtml() && FindByName(element->local_name()))
    Enqueue({Reaction::kUpgrade, element, "", {}, {}});
}

void CustomElementRegistry::PrepareWrapper(DomElement* element,
                                           v8::Local<v8::Object> wrapper) {
  // An element that was not upgraded, or whose upgrade failed, has an id of 0 or -1, finds no
  // definition and keeps the wrapper's prototype.
  if (Definition* definition = FindById(element->custom_definition_id())) {
    v8::Isolate* isolate = context_->isolate();
    wrapper
        ->SetPrototype(isolate->GetCurrentContext(),
                       definition->prototype.Get(isolate))
        .FromMaybe(false);
  }
}

// Changes on an element not upgraded yet are not queued, since Upgrade reports the attributes
// present at that time. The values are copied because the reaction runs after the caller's strings
// may be gone. Setting "size" to "2" for the first time queues no old value and "2"; removing it
// queues "2" and no new value.
void CustomElementRegistry::AttributeChanged(DomElement* element,
                                             const std::string& name,
                                             const std::string* old_value,
                                             const std::string* new_value) {
  Definition* definition = FindById(element->custom_definition_id());
  if (!definition || definition->attribute_changed.IsEmpty() ||
      definition->observed_attributes.count(name) == 0) {
    return;
  }
  Reaction reaction{Reaction::kAttributeChanged, element, name, {}, {}};
  if (old_value)
    reaction.old_value = *old_value;
  if (new_value)
    reaction.new_value = *new_value;
  Enqueue(std::move(reaction));
}

void CustomElementRegistry::ElementConnectionChanged(DomElement* element,
                                                     bool connected) {
  int id = element->custom_definition_id();
  // Only an element never tried before gets an upgrade. After a failed one the id is -1, so
  // connecting it again finds no definition and queues nothing.
  if (id == 0) {
    if (connected && element->IsHtml() && FindByName(element->local_name()))
      Enqueue({Reaction::kUpgrade, element, "", {}, {}});
    return;
  }
  Definition* definition = FindById(id);
  if (!definition)
    return;
  if (connected ? !definition->connected.IsEmpty()
                : !definition->disconnected.IsEmpty()) {
    // Each change is queued as it happens, so moving an element in the tree yields a disconnected
    // and then a connected reaction, run in that order.
    Enqueue({connected ? Reaction::kConnected : Reaction::kDisconnected,
             element, "", {}, {}});
  }
}

CustomElementRegistry::Definition* CustomElementRegistry::FindByName(
    std::string_view name) const {
  for (const auto& definition : definitions_) {
    if (definition->name == name)
      return definition.get();
  }
  return nullptr;
}

CustomElementRegistry::Definition* CustomElementRegistry::FindById(
    int id) const {
  // Turns away both special ids, 0 for no definition and -1 for a failed upgrade.
  if (id <= 0)
    return nullptr;
  for (const auto& definition : definitions_) {
    if (definition->id == id)
      return definition.get();
  }
  return nullptr;
}

CustomElementRegistry::Definition* CustomElementRegistry::FindByConstructor(
    v8::Local<v8::Value> constructor) const {
  v8::Isolate* isolate = context_->isolate();
  for (const auto& definition : definitions_) {
    if (definition->constructor.Get(isolate)->StrictEquals(constructor))
      return definition.get();
  }
  return nullptr;
}

// A registry is in the pending list at most once, however many reactions it holds.
void CustomElementRegistry::Enqueue(Reaction reaction) {
  reactions_.push_back(std::move(reaction));
  auto& pending = PendingRegistries();
  if (std::find(pending.begin(), pending.end(), this) == pending.end())
    pending.push_back(this);
  // Changes made outside any DOM call from script (the parser's) run their
  // reactions in a microtask.
  if (g_reaction_scope_depth == 0 && !backup_queued_) {
    // One microtask is enough for any number of changes, so the flag stops further ones until it
    // runs. If a scope drains the queue first, the microtask simply finds nothing to do.
    backup_queued_ = true;
    context_->isolate()->EnqueueMicrotask(&CustomElementRegistry::RunBackupQueue,
                                          this);
  }
}

// static
void CustomElementRegistry::RunBackupQueue(void* data) {
  if (LiveRegistries().count(data) == 0)
    return;
  // Cleared before the reactions run, so that changes they make outside a scope can queue a new
  // microtask.
  static_cast<CustomElementRegistry*>(data)->backup_queued_ = false;
  RunAllPending();
}

// static
void CustomElementRegistry::RunAllPending() {
  auto& pending = PendingRegistries();
  while (!pending.empty()) {
    CustomElementRegistry* registry = pending.front();
    // The registry leaves the list before its reactions run, so that a reaction which queues more
    // work can put it back. The loop looks at the list afresh each time, as reactions may also add
    // or destroy other registries.
    pending.erase(pending.begin());
    registry->RunReactions();
  }
}

void CustomElementRegistry::RunReactions() {
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(context_->context());
  // A reaction may close the scope of a nested DOM call, which drains the
  // queue further; each reaction is taken off before it runs.
  while (!reactions_.empty()) {
    Reaction reaction = std::move(reactions_.front());
    reactions_.pop_front();
    RunReaction(reaction);
    // The callback may have led to the destruction of this registry, in which case reactions_ is
    // gone too and must not be read. The current reaction is a local, so it outlives the call.
    if (LiveRegistries().count(this) == 0)
      return;
  }
}

void CustomElementRegistry::RunReaction(const Reaction& reaction) {
  v8::Isolate* isolate = context_->isolate();
  v8::Local<v8::Context> context = context_->context();
  DomElement* element = reaction.element.get();
  // Upgrades come first because their elements have no definition id yet, and the lookup below
  // would drop them.
  if (reaction.kind == Reaction::kUpgrade) {
    Upgrade(element);
    return;
  }
  Definition* definition = FindById(element->custom_definition_id());
  if (!definition)
    return;
  auto optional_string = [&](const std::optional<std::string>& value) {
    return value ? v8::Local<v8::Value>(ToV8(isolate, *value))
                 : v8::Local<v8::Value>(v8::Null(isolate));
  };
  switch (reaction.kind) {
    case Reaction::kConnected:
      Call(context, definition->connected, element, {});
      break;
    case Reaction::kDisconnected:
      Call(context, definition->disconnected, element, {});
      break;
    case Reaction::kAttributeChanged:
      // The fourth argument is the attribute's namespace, passed as null.
      Call(context, definition->attribute_changed, element,
           {ToV8(isolate, reaction.name), optional_string(reaction.old_value),
            optional_string(reaction.new_value), v8::Null(isolate)});
      break;
    case Reaction::kUpgrade:
      break;
  }
}

// Does nothing for an element already upgraded or failed, so queuing it twice runs its constructor
// once.
void CustomElementRegistry::Upgrade(DomElement* element) {
  if (element->custom_definition_id() != 0)
    return;
  Definition* definition = FindByName(element->local_name());
  if (!definition)
    return;
  v8::Isolate* isolate = context_->isolate();
  v8::Local<v8::Context> context = context_->context();
  v8::Local<v8::Value> wrapper = context_->Wrap(element);
  if (!wrapper->IsObject())
    return;
  // The wrapper may predate the definition. The constructor will receive this object rather than
  // one V8 made from the class, so it must have the class's prototype before the constructor body
  // uses its methods.
  wrapper.As<v8::Object>()
      ->SetPrototype(context, definition->prototype.Get(isolate))
      .FromMaybe(false);
  v8::Local<v8::Function> constructor = definition->constructor.Get(isolate);
  // A stack, because a DOM call inside the constructor can run reactions and with them the upgrade
  // of another element. Each upgrade sees its own entry on top, and it is popped whether the
  // constructor succeeded or threw.
  construction_stack_.push_back(element);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Object> result;
  bool constructed = constructor->NewInstance(context).ToLocal(&result);
  construction_stack_.pop_back();
  if (!constructed || !result->StrictEquals(wrapper)) {
    // Overwrites the definition id that super() may have set before the constructor threw. With -1
    // the element gets no callbacks and is not tried again.
    element->set_custom_definition_id(-1);
    if (try_catch.HasCaught()) {
      context_->ReportException(try_catch.Exception());
    } else if (constructed) {
      // Nothing was thrown here: the constructor returned some other object. The inner TryCatch
      // catches the TypeError made just below, so that it is reported and not left pending for
      // whatever script runs next.
      v8::TryCatch made(isolate);
      ThrowTypeError(isolate,
                     "The custom element constructor did not return the "
                     "element being upgraded.");
      context_->ReportException(made.Exception());
    }
    return;
  }
  // The attributes it already has, then its connection, as new ones.
  if (!definition->attribute_changed.IsEmpty()) {
    // A copy, as attributeChangedCallback may add or remove attributes while the loop runs.
    std::vector<DomAttribute> attributes = element->attributes();
    for (const DomAttribute& attribute : attributes) {
      if (definition->observed_attributes.count(attribute.name) == 0)
        continue;
      Call(context, definition->attribute_changed, element,
           {ToV8(isolate, attribute.name), v8::Null(isolate),
            ToV8(isolate, attribute.value), v8::Null(isolate)});
    }
  }
  // Asked only now, since the constructor or the callbacks above may have connected or removed the
  // element.
  if (element->IsConnected() && !definition->connected.IsEmpty())
    Call(context, definition->connected, element, {});
}

// Calls the callback with the element's wrapper as `this`. An exception is reported to the context
// and goes no further, so one failing callback neither stops the reactions behind it nor makes the
// DOM call that caused it throw.
void CustomElementRegistry::Call(v8::Local<v8::Context> context,
                                 const v8::Global<v8::Function>& callback,
                                 DomElement* element,
                                 std::vector<v8::Local<v8::Value>> arguments) {
  v8::Isolate* isolate = context_->isolate();
  if (callback.IsEmpty())
    return;
  v8::Local<v8::Value> receiver = context_->Wrap(element);
  v8::TryCatch try_catch(isolate);
  if (callback.Get(isolate)
          ->Call(context, receiver, static_cast<int>(arguments.size()),
                 arguments.data())
          .IsEmpty() &&
      try_catch.HasCaught()) {
    context_->ReportException(try_catch.Exception());
  }
}

}  // namespace engine
