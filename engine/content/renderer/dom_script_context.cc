// The script context of a (document, world) pair: global object, wrapper
// making, listeners on wrappers, script running and error reports. The
// interface rows themselves are in dom_bindings.cc.
#include "engine/content/renderer/dom_script_context.h"

#include <unordered_set>

#include "engine/base/check.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_blob_url_store.h"
#include "engine/content/renderer/dom_console.h"
#include "engine/content/renderer/dom_data.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_message_port.h"
#include "engine/content/renderer/dom_custom_elements.h"
#include "engine/content/renderer/dom_mutation_observer.h"
#include "engine/content/renderer/dom_shadow_root.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_resource_loads.h"
#include "engine/content/renderer/dom_page_requests.h"
#include "engine/content/renderer/dom_web_socket.h"
#include "engine/content/renderer/dom_worker.h"
#include "engine/content/renderer/dom_timers.h"
#include "engine/content/renderer/dom_uncaught_errors.h"

namespace engine {

// Ties an event to its wrapper in one context. The reference keeps the event alive while the link
// is in event_links_, so the map's key and the plain pointer in the wrapper stay valid. `wrapper`
// is weak, and its collection is what ends the link.
struct DomScriptContext::EventLink {
  DomScriptContext* context;
  scoped_refptr<DomEvent> event;
  v8::Global<v8::Object> wrapper;
};

// The interface templates and the window's global template. Made once per
// isolate and shared by its contexts (a context of its own when the isolate
// has no binding data).
struct DomScriptContext::Templates : BindingPerIsolateData::UserData {
  DomBindingTemplates bindings;
  v8::Global<v8::ObjectTemplate> global;
  v8::Global<v8::ObjectTemplate> worker_global;

  // With binding data the templates are stored there and owned by it. Without, `own` holds them
  // and has to live as long as the returned pointer is used.
  static Templates* For(v8::Isolate* isolate,
                        std::unique_ptr<Templates>* own) {
    // Only the address counts, as the key of the user data; the value is never read. Being static,
    // it is the same on every call.
    static const char kKey = 0;
    BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
    if (!data) {
      *own = std::make_unique<Templates>();
      return own->get();
    }
    if (auto* shared = static_cast<Templates*>(data->GetUserData(&kKey)))
      return shared;
    auto made = std::make_unique<Templates>();
    Templates* shared = made.get();
    data->SetUserData(&kKey, std::move(made));
    return shared;
  }

  // Made at first use, as is the worker's below, so an isolate that runs only workers never builds
  // the window's template.
  v8::Local<v8::ObjectTemplate> Global(v8::Isolate* isolate) {
    if (global.IsEmpty())
      global.Reset(isolate, bindings.MakeGlobalTemplate(isolate));
    return global.Get(isolate);
  }

  v8::Local<v8::ObjectTemplate> WorkerGlobal(v8::Isolate* isolate) {
    if (worker_global.IsEmpty())
      worker_global.Reset(isolate, bindings.MakeWorkerGlobalTemplate(isolate));
    return worker_global.Get(isolate);
  }
};

namespace {

// Event links between a collection's two passes; a context going in between
// takes its own out.
std::unordered_set<void*>& EventLinksAwaitingSecondPass() {
  // These are addresses to compare, not to read through: a link may have been freed before its
  // second pass, and its absence here is how that pass finds out.
  thread_local std::unordered_set<void*> links;
  return links;
}

// Gives an empty string when the conversion fails, as for a Symbol or an object whose toString
// throws. The exception is left to the caller, which needs a TryCatch of its own in place.
std::string ValueToString(v8::Isolate* isolate,
                          v8::Local<v8::Context> context,
                          v8::Local<v8::Value> value) {
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text))
    return "";
  v8::String::Utf8Value utf8(isolate, text);
  // The length is passed along so that text with a NUL inside isn't cut short.
  return *utf8 ? std::string(*utf8, utf8.length()) : std::string();
}

// "Name: message" of a thrown value.
std::string DescribeException(v8::Isolate* isolate,
                              v8::Local<v8::Context> context,
                              v8::Local<v8::Value> exception) {
  // Reading name and message may run the page's getters. What they throw ends here and doesn't
  // take the place of the exception being described.
  v8::TryCatch nested(isolate);
  if (exception->IsObject()) {
    v8::Local<v8::Object> object = exception.As<v8::Object>();
    v8::Local<v8::Value> name;
    v8::Local<v8::Value> message;
    if (object->Get(context, v8::String::NewFromUtf8Literal(isolate, "name"))
            .ToLocal(&name) &&
        object->Get(context, v8::String::NewFromUtf8Literal(isolate, "message"))
            .ToLocal(&message) &&
        name->IsString()) {
      // A TypeError gives "TypeError: x is not a function", while `throw 5` gives "Uncaught: 5".
      // An object whose name is no string takes the second form too.
      return ValueToString(isolate, context, name) + ": " +
             ValueToString(isolate, context, message);
    }
  }
  return "Uncaught: " + ValueToString(isolate, context, exception);
}

}  // namespace

// Leaves the exception pending on the isolate, so a binding should return to script after it.
// Where no DOMException can be made, a plain Error carrying the DOMException's name stands in, and
// script that tests `name` still works.
void ThrowDomException(v8::Isolate* isolate, const DomStatus& status) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // In a window context: an instance of its DOMException.
  v8::Local<v8::Object> exception;
  if (DomScriptContext::From(context) &&
      NewDomException(context, DomExceptionName(status.code()),
                      status.message())
          .ToLocal(&exception)) {
    isolate->ThrowException(exception);
    return;
  }
  v8::Local<v8::String> message;
  if (!v8::String::NewFromUtf8(isolate, status.message().c_str())
           .ToLocal(&message)) {
    // V8 refuses text beyond its longest string; the error is then thrown without its message.
    message = v8::String::Empty(isolate);
  }
  v8::Local<v8::Value> error = v8::Exception::Error(message);
  v8::Local<v8::String> name;
  if (error->IsObject() &&
      v8::String::NewFromUtf8(isolate, DomExceptionName(status.code()))
          .ToLocal(&name)) {
    // An own property: no setter script put on Error.prototype runs.
    error.As<v8::Object>()
        ->CreateDataProperty(
            context, v8::String::NewFromUtf8Literal(isolate, "name"), name)
        .FromMaybe(false);
  }
  isolate->ThrowException(error);
}

DomScriptContext::DomScriptContext(v8::Isolate* isolate,
                                   scoped_refptr<DomDocument> document,
                                   int world_id,
                                   v8::Local<v8::Object> window_proxy)
    : DomScriptContext(isolate,
                       std::move(document),
                       world_id,
                       window_proxy,
                       DomContextKind::kWindow) {}

// static
std::unique_ptr<DomScriptContext> DomScriptContext::CreateForWorker(
    v8::Isolate* isolate,
    scoped_refptr<DomDocument> document) {
  // A worker has no window whose proxy could be reused. The empty handle makes V8 create a fresh
  // global object.
  return std::unique_ptr<DomScriptContext>(
      new DomScriptContext(isolate, std::move(document), /*world_id=*/0,
                           v8::Local<v8::Object>(),
                           DomContextKind::kDedicatedWorker));
}

// Members are set up in the order they are declared, not as listed here: document_ has to be
// declared before world_, which reads it, and own_templates_ before templates_, as For may fill
// it.
DomScriptContext::DomScriptContext(v8::Isolate* isolate,
                                   scoped_refptr<DomDocument> document,
                                   int world_id,
                                   v8::Local<v8::Object> window_proxy,
                                   DomContextKind kind)
    : isolate_(isolate),
      kind_(kind),
      document_(std::move(document)),
      world_(isolate, document_.get(), world_id),
      templates_(Templates::For(isolate, &own_templates_)) {
  world_.set_script_context(this);
  v8::HandleScope scope(isolate_);
  v8::Local<v8::ObjectTemplate> global = is_worker()
                                              ? templates_->WorkerGlobal(isolate_)
                                              : templates_->Global(isolate_);
  // A window proxy passed in keeps its identity as the new context's global, so references to the
  // window held elsewhere now lead to this context.
  v8::Local<v8::Context> context =
      v8::Context::New(isolate_, nullptr, global,
                       v8::MaybeLocal<v8::Value>(window_proxy));
  // From checks for an integer kind before it reads the pointer, so a context without this slot
  // set would not be recognised.
  context->SetEmbedderData(kDomContextKindSlot,
                           v8::Integer::New(isolate_, static_cast<int>(kind_)));
  context->SetEmbedderData(kDomContextWorldSlot,
                           v8::Integer::New(isolate_, world_id));
  context->SetAlignedPointerInEmbedderData(kDomContextSelfSlot, this);
  context_.Reset(isolate_, context);
  // Objects with the kit's two fields that are no wrappers (the global,
  // the interface prototypes) get null fields, so unwrapping them is safe.
  v8::Context::Scope context_scope(context);
  templates_->bindings.ClearFieldsOfNonWrappers(context);
  PrepareDomDataContext(context);
  timers_ = std::make_unique<DomTimers>(this);
  uncaught_errors_ = std::make_unique<DomUncaughtErrors>(this);
  // Before any script of the page or the embedder runs.
  console_ = std::make_unique<DomConsole>(this);
  console_->Install();
  // Other worlds and workers leave these three null, so each use has to test them. One set serves
  // the document: a second DomResourceLoads would answer each mutation again.
  if (world_.is_main_world() && !is_worker()) {
    custom_elements_ = std::make_unique<CustomElementRegistry>(this);
    slot_changes_ =
        std::make_unique<DomSlotChangeNotifier>(isolate_, document_.get());
    resource_loads_ = std::make_unique<DomResourceLoads>(this);
  }
  mutation_observers_ = std::make_unique<DomMutationObservers>(this);
}

// The helpers go first, while the V8 context and the document are still there for them. The ways
// back to this object, from event wrappers, the context and the world, are cut after that.
DomScriptContext::~DomScriptContext() {
  v8::HandleScope scope(isolate_);
  CloseMessagePortsOf(this);
  // Goes before fetch_loads_, which it calls into, and while document_ is held, since its
  // destructor takes a listener off the document.
  resource_loads_.reset();
  RevokeBlobUrlsOf(this);
  workers_.reset();
  web_sockets_.reset();
  page_requests_.reset();
  slot_changes_.reset();
  mutation_observers_.reset();
  custom_elements_.reset();
  fetch_loads_.reset();
  timers_.reset();
  console_.reset();
  uncaught_errors_.reset();
  for (auto& [event, link] : event_links_) {
    // If the link is between the two passes, V8 still has its address for EventSecondPass. Taking
    // it out of the set makes that call return without touching freed memory.
    EventLinksAwaitingSecondPass().erase(link.get());
    if (!link->wrapper.IsEmpty()) {
      // Script in another context may still hold the wrapper. With the field null, UnwrapEvent
      // gives null for it and not a pointer to an event that may be gone.
      link->wrapper.Get(isolate_)->SetAlignedPointerInInternalField(
          kBindingNativeObjectField, nullptr);
    }
    link->wrapper.Reset();
  }
  event_links_.clear();
  v8::Local<v8::Context> context = context_.Get(isolate_);
  // The V8 context can outlive this object while something still refers to it; From then returns
  // null.
  context->SetAlignedPointerInEmbedderData(kDomContextSelfSlot, nullptr);
  context_.Reset();
  world_.set_script_context(nullptr);
}

// Swaps the document under a living V8 context, whose global object stays the same.
void DomScriptContext::ReplaceDocument(scoped_refptr<DomDocument> document) {
  // Workers belong to the document that made them, not to the window.
  if (workers_)
    workers_->EndWithDocument();
  world_.ReplaceDocument(document.get());
  if (custom_elements_)
    custom_elements_->ReplaceDocument(document.get());
  mutation_observers_->ReplaceDocument(document.get());
  if (slot_changes_)
    slot_changes_->ReplaceDocument(document.get());
  if (resource_loads_)
    resource_loads_->ReplaceDocument(document.get());
  // Last on purpose: DomResourceLoads, for one, takes its listener off the old document through a
  // plain pointer, and this assignment may free that document.
  document_ = std::move(document);
}

// static
DomScriptContext* DomScriptContext::From(v8::Local<v8::Context> context) {
  // Gives null for contexts that weren't set up by the constructor. Only the pointer's slot is
  // checked against the count, so the kind's slot must not lie beyond it.
  if (context.IsEmpty() ||
      context->GetNumberOfEmbedderDataFields() <= kDomContextSelfSlot) {
    return nullptr;
  }
  // Having enough slots doesn't make a context one of these. V8 allows an aligned pointer to be
  // read only from a slot that was set as one, and the integer kind vouches for that.
  v8::Local<v8::Value> kind = context->GetEmbedderData(kDomContextKindSlot);
  if (!kind->IsInt32())
    return nullptr;
  return static_cast<DomScriptContext*>(
      context->GetAlignedPointerFromEmbedderData(kDomContextSelfSlot));
}

// Made at first use, like the three below. A call during teardown, after the member was reset,
// would make a new one, so the destructor's order matters.
DomFetchLoads* DomScriptContext::fetch_loads() {
  if (!fetch_loads_)
    fetch_loads_ = std::make_unique<DomFetchLoads>(this);
  return fetch_loads_.get();
}

DomPageRequests* DomScriptContext::page_requests() {
  if (!page_requests_)
    page_requests_ = std::make_unique<DomPageRequests>(this);
  return page_requests_.get();
}

DomWorkers* DomScriptContext::workers() {
  if (!workers_)
    workers_ = std::make_unique<DomWorkers>(this);
  return workers_.get();
}

DomWebSockets* DomScriptContext::web_sockets() {
  if (!web_sockets_)
    web_sockets_ = std::make_unique<DomWebSockets>(this);
  return web_sockets_.get();
}

const DomBindingTemplates& DomScriptContext::bindings() const {
  return templates_->bindings;
}

// One bit per interface records that its prototype chain has been cleared in this context:
// interface 5 is the bit of value 32. The test spares the work of InterfaceObject on each wrap.
void DomScriptContext::PrepareInterface(DomBindingTemplates::Interface which) {
  if (!(ready_interfaces_ & (uint64_t{1} << which)))
    InterfaceObject(which);
}

v8::MaybeLocal<v8::Function> DomScriptContext::InterfaceObject(
    DomBindingTemplates::Interface which) {
  // ready_interfaces_ is a 64-bit mask, so a 65th interface would need a wider one.
  static_assert(DomBindingTemplates::kInterfaceCount <= 64);
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Context> context = this->context();
  v8::Local<v8::Function> constructor;
  if (!templates_->bindings.Get(isolate_, which)
           ->GetFunction(context)
           .ToLocal(&constructor)) {
    return {};
  }
  const uint64_t bit = uint64_t{1} << which;
  if (!(ready_interfaces_ & bit)) {
    // Kept per context although the templates are shared: each context has its own constructor and
    // prototype objects, and each set needs its fields cleared once.
    ready_interfaces_ |= bit;
    // Instantiating an interface instantiates the ones it inherits from:
    // their prototypes are on the chain too.
    ClearPrototypeChainFields(context, constructor);
  }
  return scope.Escape(constructor);
}

// Returns true with the result as text, or false with a description of the failure. The exception
// is caught here and reaches neither the caller nor ReportException.
bool DomScriptContext::RunScript(std::string_view source, std::string* output) {
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Context> context = this->context();
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::String> text;
  if (!v8::String::NewFromUtf8(isolate_, source.data(),
                               v8::NewStringType::kNormal,
                               static_cast<int>(source.size()))
           .ToLocal(&text)) {
    *output = "RangeError: the script is too long";
    return false;
  }
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  if (!v8::Script::Compile(context, text).ToLocal(&script) ||
      !script->Run(context).ToLocal(&result)) {
    *output = try_catch.HasCaught()
                  ? DescribeException(isolate_, context, try_catch.Exception())
                  : "Error: the script was stopped";
    return false;
  }
  *output = ValueToString(isolate_, context, result);
  // A result whose toString throws still counts as success, with an empty output; try_catch takes
  // that exception.
  return true;
}

void DomScriptContext::ReportException(v8::Local<v8::Value> exception) {
  ReportUncaughtException(this, exception, v8::Local<v8::Message>());
}

// Kept as text and not as a handle, so a noted error keeps no script object alive.
void DomScriptContext::NoteReportedError(v8::Local<v8::Value> exception) {
  reported_errors_.push_back(DescribeException(isolate_, context(), exception));
}

// Gives the world's wrapper for the node and makes it at first need. Null comes back for a null
// node but also when the wrapper can't be made, so callers test IsObject before they cast.
v8::Local<v8::Value> DomScriptContext::Wrap(DomNode* node) {
  if (!node)
    return v8::Null(isolate_);
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (world_.GetWrapper(node).ToLocal(&wrapper))
    return scope.Escape(wrapper);
  v8::Local<v8::Context> context = this->context();
  v8::Local<v8::FunctionTemplate> interface_template =
      templates_->bindings.TemplateForNode(isolate_, node);
  // Has to come before the instance is handed out: through it script can reach the interface's
  // prototypes, whose own native fields must be null by then.
  PrepareInterface(templates_->bindings.InterfaceForNode(node));
  if (!interface_template->InstanceTemplate()->NewInstance(context).ToLocal(
          &wrapper)) {
    return v8::Null(isolate_);
  }
  int fields[] = {kBindingTypeInfoField, kBindingNativeObjectField};
  void* values[] = {const_cast<BindingTypeInfo*>(&kDomNodeTypeInfo), node};
  wrapper->SetAlignedPointerInInternalFields(2, fields, values);
  // Registered after its fields are set and before PrepareWrapper, so a Wrap of the same node from
  // in there finds this object and makes no second one.
  world_.SetWrapper(node, wrapper);
  if (custom_elements_ && node->IsElement())
    custom_elements_->PrepareWrapper(node->AsElement(), wrapper);
  return scope.Escape(wrapper);
}

// static
DomNode* DomScriptContext::Unwrap(v8::Local<v8::Value> value) {
  // The type is checked first, as only then does the native field stand for a DomNode.
  if (!IsBindingWrapperOfType(value, &kDomNodeTypeInfo))
    return nullptr;
  return static_cast<DomNode*>(
      value.As<v8::Object>()->GetAlignedPointerFromInternalField(
          kBindingNativeObjectField));
}

// A link with an empty wrapper is one whose wrapper was collected but whose second pass hasn't
// run. A new wrapper is made then, and AdoptEventWrapper reuses the link.
v8::Local<v8::Object> DomScriptContext::WrapEvent(DomEvent* event) {
  v8::EscapableHandleScope scope(isolate_);
  auto it = event_links_.find(event);
  if (it != event_links_.end() && !it->second->wrapper.IsEmpty())
    return scope.Escape(it->second->wrapper.Get(isolate_));
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::FunctionTemplate> interface_template =
      templates_->bindings.TemplateForEvent(isolate_, event->interface_kind());
  PrepareInterface(
      templates_->bindings.InterfaceForEvent(event->interface_kind()));
  if (!interface_template->InstanceTemplate()->NewInstance(context()).ToLocal(
          &wrapper)) {
    // An empty handle here, where Wrap gives a null value: InvokeListeners tests IsEmpty.
    return v8::Local<v8::Object>();
  }
  AdoptEventWrapper(event, wrapper);
  return scope.Escape(wrapper);
}

// Binds the event to an object that must already have the two internal fields, and makes it the
// event's wrapper in this context.
void DomScriptContext::AdoptEventWrapper(DomEvent* event,
                                         v8::Local<v8::Object> wrapper) {
  wrapper->SetAlignedPointerInInternalField(
      kBindingTypeInfoField, const_cast<BindingTypeInfo*>(&kDomEventTypeInfo));
  wrapper->SetAlignedPointerInInternalField(kBindingNativeObjectField, event);
  auto& link = event_links_[event];
  if (!link) {
    link = std::make_unique<EventLink>();
    link->context = this;
    link->event = event;
  }
  // Takes back a pending removal. Otherwise the second pass for the old, collected wrapper would
  // erase the link that now serves the new one.
  EventLinksAwaitingSecondPass().erase(link.get());
  link->wrapper.Reset(isolate_, wrapper);
  // V8 keeps the link's address until the callbacks run, so it must not move when the map grows;
  // the map therefore holds it by unique_ptr.
  link->wrapper.SetWeak(link.get(), EventWeakCallback,
                        v8::WeakCallbackType::kParameter);
}

// static
DomEvent* DomScriptContext::UnwrapEvent(v8::Local<v8::Value> value) {
  if (!IsBindingWrapperOfType(value, &kDomEventTypeInfo))
    return nullptr;
  return static_cast<DomEvent*>(
      value.As<v8::Object>()->GetAlignedPointerFromInternalField(
          kBindingNativeObjectField));
}

// static
void DomScriptContext::EventWeakCallback(
    const v8::WeakCallbackInfo<EventLink>& info) {
  EventLink* link = info.GetParameter();
  // V8 wants the handle reset in the first pass and allows no other calls into it there. Erasing
  // the link may destroy the event, so that waits for the second pass.
  link->wrapper.Reset();
  EventLinksAwaitingSecondPass().insert(link);
  info.SetSecondPassCallback(EventSecondPass);
}

// static
void DomScriptContext::EventSecondPass(
    const v8::WeakCallbackInfo<EventLink>& info) {
  EventLink* link = info.GetParameter();
  if (EventLinksAwaitingSecondPass().erase(link) == 0)
    return;
  DomScriptContext* context = link->context;
  // Frees `link` itself and the reference to the event it held, so neither may be used after this.
  context->event_links_.erase(link->event.get());
}

// Runs this world's listeners for one stop on the event's path. A null node stands for the window,
// whose target is the global object.
void DomScriptContext::InvokeListeners(DomNode* node, DomEvent* event) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = this->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> target;
  if (!node) {
    target = context->Global();
  } else {
    bool has_inline = false;
    // Inline handlers belong to the main world and don't run while capturing. For a load event the
    // attribute asked for is "onload".
    if (world_.is_main_world() && node->IsElement() &&
        event->phase() != DomEventPhase::kCapturing) {
      has_inline = node->AsElement()->HasAttribute("on" + event->type());
    }
    v8::Local<v8::Object> existing;
    // Listeners are kept on the wrapper, so a node without one has none in this world. A wrapper
    // is made only for an inline handler's sake; other nodes on the path return here without an
    // object being made.
    if (world_.GetWrapper(node).ToLocal(&existing)) {
      target = existing;
    } else if (has_inline) {
      v8::Local<v8::Value> made = Wrap(node);
      if (!made->IsObject())
        return;
      target = made.As<v8::Object>();
    } else {
      return;
    }
  }
  // While the event's wrapper lives, WrapEvent finds it again at the next node, so a property one
  // listener sets on the event is there for those that follow.
  v8::Local<v8::Object> event_wrapper = WrapEvent(event);
  if (event_wrapper.IsEmpty())
    return;
  templates_->bindings.RunListeners(this, node, target, event, event_wrapper);
}

}  // namespace engine
