// PortEnd: message ports in script, and the transfer helpers every sender and
// receiver of ports uses.
#include "common/api/port_end.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "common/api/module_function.h"
#include "common/call_script_method.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/native_function_template.h"
#include "common/script_arguments.h"
#include "common/structured_clone.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/common/structured_clone_message.h"

namespace vornelle {

// Gives script message ports that each wrap one end of a pipe, with static helpers that turn
// values and port lists into message records and back. Sending serialises the value, checks the
// transfer list, takes the pipe ends out of the listed ports and passes the record to the
// connector. Receiving makes new ports from the record's ends, deserialises the value with them
// and emits a message event on the port's wrapper. The started and closed flags and the connector
// decide whether a port keeps its own wrapper alive, so a change to them is followed by
// UpdateWrapperHold.
static_assert(kMessagePortHostObjectTag == engine::kPortHostObjectTag);
// The runtime and the engine each define these constants for the same wire form. The build stops
// if they drift apart, since bytes written with one set would not be understood by a reader using
// the other.
static_assert(kStructuredCloneEnvelopeTag == engine::kPortCloneEnvelopeTag);
static_assert(kStructuredCloneEnvelopeVersion ==
              engine::kPortCloneEnvelopeVersion);

namespace {

constexpr char kCreatePortPairName[] = "createPortPair";
constexpr char kPortClassName[] = "PortEnd";
constexpr char kFirstPortKey[] = "port1";
constexpr char kSecondPortKey[] = "port2";
constexpr char kEventDataKey[] = "data";
constexpr char kEventPortsKey[] = "ports";

// Index 2 with the reason "null" gives the shared prefix followed by "2 is null."
void ThrowEntryError(v8::Isolate* isolate, size_t index, const char* reason) {
  ErrorThrower(isolate).ThrowError(std::string(kTransferItemPrefix) +
                                   std::to_string(index) + " is " + reason +
                                   ".");
}

// The port a member was called on; throws the wrong-receiver TypeError (or the
// destroyed-object one) and returns null for anything else.
JsPortEnd* ReceiverPort(ScriptArguments* arguments) {
  v8::Local<v8::Value> receiver = arguments->GetThis();
  // Two checks are needed because a wrapper keeps its type after the native port behind it is
  // deleted: this one refuses foreign receivers, the unwrapping below refuses wrappers that no
  // longer have a port.
  if (!engine::IsBindingWrapperOfType(receiver, &JsPortEnd::kBindingTypeInfo)) {
    arguments->ThrowTypeErrorWithMessage(std::string(kIllegalReceiverPrefix) +
                                         JsPortEnd::GetTypeName());
    return nullptr;
  }
  JsPortEnd* port = nullptr;
  if (!engine::UnwrapBindingObject(arguments->isolate(), receiver, &port)) {
    arguments->ThrowTypeErrorWithMessage(kObjectDestroyedError);
    return nullptr;
  }
  return port;
}

bool SetDataProperty(v8::Local<v8::Context> context,
                     v8::Local<v8::Object> object,
                     const char* key,
                     v8::Local<v8::Value> value) {
  // CreateDataProperty defines an own property directly, so a setter that script placed on
  // Object.prototype is not run. An exception and a plain refusal both come back as false.
  return object
      ->CreateDataProperty(
          context,
          engine::InternalizedStringToScript(context->GetIsolate(), key), value)
      .FromMaybe(false);
}

// The private key under which each context's global object keeps its
// message-event function; one per isolate. The last context asked for and its
// function are remembered too (weakly: the global's private property is what
// keeps the function), since one context usually takes every message and a
// private lookup on a global object costs more than the rest of the dispatch.
class MessageEventKey : public engine::BindingPerIsolateData::UserData {
 public:
  // A private symbol does not show up in script's own property listings, so the function stored
  // under it on the global object stays out of sight.
  explicit MessageEventKey(v8::Isolate* isolate)
      : key(isolate, v8::Private::New(isolate)) {}
  void Remember(v8::Isolate* isolate,
                v8::Local<v8::Context> context,
                v8::Local<v8::Function> function) {
    // A weak handle becomes empty once its target is collected, so this cache does not keep a
    // closed context alive; the next call then takes the slower lookup.
    last_context.Reset(isolate, context);
    last_context.SetWeak();
    last_function.Reset(isolate, function);
    last_function.SetWeak();
  }
  v8::Global<v8::Private> key;
  v8::Global<v8::Context> last_context;
  v8::Global<v8::Function> last_function;
};
// Only the address of this constant is used, as the key of the per-isolate user data; its value is
// not read.
const char kMessageEventKeyTag = 0;

// function (data, ports): emits the message event on `this`.
constexpr char kEmitMessageEventSource[] =
    "return this.emit('message', "
    "{ data, ports: ports === undefined ? [] : ports });";

// The current context's message-event function, made on first use; empty
// when the isolate has no binding data or the function cannot be made.
v8::MaybeLocal<v8::Function> MessageEventFunction(v8::Isolate* isolate) {
  engine::BindingPerIsolateData* per_isolate =
      engine::BindingPerIsolateData::From(isolate);
  if (!per_isolate)
    return {};
  auto* holder = static_cast<MessageEventKey*>(
      per_isolate->GetUserData(&kMessageEventKeyTag));
  if (!holder) {
    // The raw pointer is taken before the move and stays usable afterwards, because the isolate's
    // binding data now owns the object.
    auto made = std::make_unique<MessageEventKey>(isolate);
    holder = made.get();
    per_isolate->SetUserData(&kMessageEventKeyTag, std::move(made));
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // For messages in contexts A, B, A the function is compiled twice: the third call misses here,
  // as B was remembered last, but finds A's function under the private key below and remembers A
  // again.
  if (!holder->last_function.IsEmpty() && holder->last_context == context)
    return holder->last_function.Get(isolate);
  v8::Local<v8::Private> key = holder->key.Get(isolate);
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Value> cached;
  if (global->GetPrivate(context, key).ToLocal(&cached) &&
      cached->IsFunction()) {
    holder->Remember(isolate, context, cached.As<v8::Function>());
    return cached.As<v8::Function>();
  }
  // Catches a failed compile or store, so that the empty result sends EmitMessageEvent to its
  // native way of building the event with no exception left pending.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> parameters[] = {
      engine::InternalizedStringToScript(isolate, "data"),
      engine::InternalizedStringToScript(isolate, "ports")};
  v8::ScriptCompiler::Source source(
      engine::InternalizedStringToScript(isolate, kEmitMessageEventSource));
  v8::Local<v8::Function> function;
  // Compiled as a function with two named parameters, so the body reads the message parts as
  // arguments and takes the emitter as its receiver. One compiled function therefore serves every
  // emitter in the context.
  if (!v8::ScriptCompiler::CompileFunction(context, &source, 2, parameters, 0,
                                           nullptr)
           .ToLocal(&function) ||
      !global->SetPrivate(context, key, function).FromMaybe(false)) {
    return {};
  }
  holder->Remember(isolate, context, function);
  return function;
}

// Both ends belong to one pipe, so what is posted on port1 arrives at port2 and the other way
// round.
v8::Local<v8::Value> CreatePortPair(v8::Isolate* isolate) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto [first_end, second_end] = engine::ipc::ScopedEndpoint::CreatePair();
  v8::Local<v8::Object> first, second;
  if (!JsPortEnd::Create(isolate, std::move(first_end)).ToLocal(&first) ||
      !JsPortEnd::Create(isolate, std::move(second_end)).ToLocal(&second)) {
    ErrorThrower(isolate).ThrowError("The port pair could not be made");
    return v8::Undefined(isolate);
  }
  v8::Local<v8::Object> pair = v8::Object::New(isolate);
  if (!SetDataProperty(context, pair, kFirstPortKey, first) ||
      !SetDataProperty(context, pair, kSecondPortKey, second)) {
    return v8::Undefined(isolate);
  }
  return pair;
}

// The event's data (undefined without clone bytes) and ports, made from
// `record` (its pipes move into new paused PortEnds). With
// `no_ports_as_undefined` a record without ports gives undefined instead of an
// empty array. False when the clone bytes are not a valid message or a port
// cannot be made.
bool ReadMessageParts(v8::Isolate* isolate,
                      PortMessageRecord& record,
                      bool no_ports_as_undefined,
                      v8::Local<v8::Value>* data,
                      v8::Local<v8::Value>* ports) {
  // The ports first: the value may name them.
  std::vector<v8::Local<v8::Object>> port_objects;
  port_objects.reserve(record.ports.size());
  // The objects keep the record's order, which becomes the order of the event's ports array. Each
  // pipe end is moved out, so the record cannot be read a second time.
  for (engine::ipc::ScopedEndpoint& end : record.ports) {
    v8::Local<v8::Object> port;
    if (!JsPortEnd::Create(isolate, std::move(end)).ToLocal(&port))
      return false;
    port_objects.push_back(port);
  }
  *data = v8::Undefined(isolate);
  // SerializeMessageValue leaves the data empty when no value was given, so such a message reads
  // back as undefined instead of failing as a bad clone.
  if (!record.data.empty()) {
    *data =
        port_objects.empty()
            ? DeserializeScriptValue(isolate, record.data.data(),
                                     record.data.size())
            : DeserializeScriptValueWithPorts(isolate, record.data.data(),
                                              record.data.size(), port_objects);
    if (data->IsEmpty())
      return false;
  }
  // Matches the test for undefined in the emitting script function, and spares making an array
  // natively for each message without ports.
  if (port_objects.empty() && no_ports_as_undefined) {
    *ports = v8::Undefined(isolate);
    return true;
  }
  // Array::New takes a run of value handles, so the object handles are first copied into a vector
  // of that type.
  std::vector<v8::Local<v8::Value>> values(port_objects.begin(),
                                           port_objects.end());
  *ports = v8::Array::New(isolate, values.data(), values.size());
  return true;
}

}  // namespace

// static
v8::Local<v8::FunctionTemplate> JsPortEnd::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

// static
v8::MaybeLocal<v8::Object> JsPortEnd::Create(v8::Isolate* isolate,
                                             engine::ipc::ScopedEndpoint end) {
  // Checked before a port is allocated: the wrapper needs binding data, a current context and the
  // event emitter's prototype. The caller gets an empty handle and must raise its own error, as
  // CreatePortPair does.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      isolate->GetCurrentContext().IsEmpty() ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    return {};
  }
  // GetWrapper() deletes the port when it cannot wrap it, closing the end.
  return (new JsPortEnd(isolate, std::move(end)))->GetWrapper(isolate);
}

// static
bool JsPortEnd::ReadTransferList(v8::Isolate* isolate,
                                 v8::Local<v8::Value> transfer,
                                 const JsPortEnd* self,
                                 std::vector<JsPortEnd*>* ports) {
  ports->clear();
  if (!transfer->IsArray()) {
    ErrorThrower(isolate).ThrowTypeError(kNotTransferListError);
    return false;
  }
  v8::Local<v8::Array> list = transfer.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<v8::Local<v8::Value>> items;
  // Reading an element can run a getter, which may change the array, so the length is asked again
  // on each pass. All items are collected before any native port pointer is taken, so no script
  // runs between unwrapping the first and the last.
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (!list->Get(context, i).ToLocal(&item))
      return false;  // A getter threw; its exception stands.
    items.push_back(item);
  }
  // Every item must be a port before any is looked at further.
  for (size_t i = 0; i < items.size(); ++i) {
    if (!engine::IsBindingWrapperOfType(items[i], &kBindingTypeInfo)) {
      ErrorThrower(isolate).ThrowTypeError(std::string(kTransferItemPrefix) +
                                           std::to_string(i) + kNotAPortSuffix);
      return false;
    }
  }
  // For the list [self, 5] the loop above has already thrown the TypeError for item 1; the
  // self-transfer error for item 0 comes up only when every item is a port.
  for (size_t i = 0; i < items.size(); ++i) {
    JsPortEnd* port = nullptr;
    // A wrapper whose port was deleted holds no port: the "null" entry.
    engine::UnwrapBindingObject(isolate, items[i], &port);
    // The sender is null when the message does not come from a port. Testing it first keeps a null
    // entry from being taken for the sender.
    if (self && port == self) {
      ErrorThrower(isolate).ThrowError(std::string(kTransferItemPrefix) +
                                       std::to_string(i) + kSelfTransferSuffix);
      return false;
    }
    // Null entries are kept, so entry n still belongs to item n and DisentanglePorts can report
    // the same index.
    ports->push_back(port);
  }
  return true;
}

// static
bool JsPortEnd::DisentanglePorts(
    v8::Isolate* isolate,
    const std::vector<JsPortEnd*>& ports,
    std::vector<engine::ipc::ScopedEndpoint>* ends) {
  ends->clear();
  if (ports.empty())
    return true;
  std::unordered_set<const JsPortEnd*> seen;
  seen.reserve(ports.size());
  // This pass only checks and the next one only takes. An error at index 2 therefore leaves ports
  // 0 and 1 with their pipes, still usable by the sender.
  for (size_t i = 0; i < ports.size(); ++i) {
    const JsPortEnd* port = ports[i];
    if (!port) {
      ThrowEntryError(isolate, i, "null");
      return false;
    }
    if (!port->is_entangled()) {
      ThrowEntryError(isolate, i, kPortNotEntangledReason);
      return false;
    }
    // For the list [a, b, a] the third insert finds the port already present, and the error names
    // index 2.
    if (!seen.insert(port).second) {
      ThrowEntryError(isolate, i, "a duplicate");
      return false;
    }
  }
  // Reached only when each entry has passed, so either all the ports give up their ends or none
  // does. The ends follow the list's order.
  for (JsPortEnd* port : ports)
    ends->push_back(port->Disentangle());
  return true;
}

// static
bool JsPortEnd::SerializeMessageValue(v8::Isolate* isolate,
                                      v8::MaybeLocal<v8::Value> maybe_value,
                                      PortMessageRecord* record) {
  v8::Local<v8::Value> value;
  // An empty handle means that no value was given, which is not the same as the value undefined:
  // that one goes through the serialiser below.
  if (!maybe_value.ToLocal(&value)) {
    record->data.clear();
    return true;
  }
  engine::StructuredCloneMessage clone;
  if (!SerializeScriptValue(isolate, value, &clone))
    return false;
  // The bytes are copied because the clone is a local that ends with this call, while the record
  // travels on to the receiver.
  record->data.assign(clone.data(), clone.data() + clone.size());
  return true;
}

// static
v8::MaybeLocal<v8::Object> JsPortEnd::MessageEventValue(
    v8::Isolate* isolate,
    PortMessageRecord record) {
  // Handles made for the ports and the data are released on return; the event object alone is
  // carried out to the caller's scope.
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> data;
  v8::Local<v8::Value> ports;
  // Asks for a real array even without ports, since no script function fills in the empty list on
  // this way.
  if (!ReadMessageParts(isolate, record, false, &data, &ports))
    return {};
  v8::Local<v8::Object> event = v8::Object::New(isolate);
  if (!SetDataProperty(context, event, kEventDataKey, data) ||
      !SetDataProperty(context, event, kEventPortsKey, ports)) {
    return {};
  }
  return scope.Escape(event);
}

// static
bool JsPortEnd::EmitMessageEvent(v8::Isolate* isolate,
                                 v8::Local<v8::Object> emitter,
                                 PortMessageRecord record) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> emit;
  // The record is still untouched here, so the fallback can move it into a natively built event.
  // It is consumed once, on whichever way is taken.
  if (!MessageEventFunction(isolate).ToLocal(&emit)) {
    v8::Local<v8::Object> event;
    if (!MessageEventValue(isolate, std::move(record)).ToLocal(&event))
      return false;
    EmitScriptEventWithoutEvent(isolate, emitter, kPortMessageEvent,
                                v8::Local<v8::Value>(event));
    return true;
  }
  v8::Local<v8::Value> data;
  v8::Local<v8::Value> ports;
  // No ports: the script function makes the empty list itself.
  if (!ReadMessageParts(isolate, record, true, &data, &ports))
    return false;
  v8::Local<v8::Value> arguments[] = {data, ports};
  // The emitter's creation context is the current one: no lookup of it.
  CallScriptFunctionInContext(isolate, isolate->GetCurrentContext(), emitter,
                              emit, {arguments, 2});
  // The outcome of the script call is not looked at. False is kept for a message that could not be
  // turned into an event, because OnPortMessage closes the port on it; a listener that throws does
  // not have that effect.
  return true;
}

JsPortEnd::JsPortEnd(v8::Isolate* isolate, engine::ipc::ScopedEndpoint end)
    : isolate_(isolate),
      connector_(std::make_unique<PortConnector>(std::move(end), this)) {}

JsPortEnd::~JsPortEnd() {
  // The connector was given this port as its receiver, so it goes first, before the members it
  // could reach through a callback.
  connector_.reset();
  held_wrapper_.Reset();
}

// Leaves the work to the static builder, which InitializePortsModule can also call when no port
// exists yet.
engine::BindingTemplateBuilder JsPortEnd::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsPortEnd::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  builder
      .SetValue("postMessage", CreateScriptFunctionTemplate(
                                   isolate,
                                   [](ScriptArguments* arguments) {
                                     JsPortEnd* port = ReceiverPort(arguments);
                                     if (!port)
                                       return;
                                     // Whether an argument was given is passed apart from its
                                     // value: postMessage(undefined) serialises undefined, while
                                     // postMessage() sends a record without data.
                                     std::vector<v8::Local<v8::Value>> values =
                                         arguments->GetRemaining();
                                     v8::Local<v8::Value> none;
                                     port->PostMessage(
                                         values.size() > 0 ? values[0] : none,
                                         values.size() > 1 ? values[1] : none,
                                         values.size() > 0, values.size() > 1);
                                   }))
      .SetValue("start", CreateScriptFunctionTemplate(
                             isolate,
                             [](ScriptArguments* arguments) {
                               // On a null port ReceiverPort has already thrown, so there is
                               // nothing left to report.
                               if (JsPortEnd* port = ReceiverPort(arguments))
                                 port->Start();
                             }))
      .SetValue("close", CreateScriptFunctionTemplate(
                             isolate, [](ScriptArguments* arguments) {
                               if (JsPortEnd* port = ReceiverPort(arguments))
                                 port->Close();
                             }));
  return builder;
}

void JsPortEnd::PostMessage(v8::Local<v8::Value> message,
                            v8::Local<v8::Value> transfer,
                            bool has_message,
                            bool has_transfer) {
  // Posting on a closed or transferred port does nothing. As this comes before serialising, a
  // value that cannot be cloned raises no error there either.
  if (closed_ || !is_entangled())
    return;
  PortMessageRecord record;
  // The port passes itself as the sender, so finding it in its own transfer list is an error. When
  // building fails, nothing is sent.
  if (!BuildMessageRecord(isolate_,
                          has_message ? v8::MaybeLocal<v8::Value>(message)
                                      : v8::MaybeLocal<v8::Value>(),
                          has_transfer ? v8::MaybeLocal<v8::Value>(transfer)
                                       : v8::MaybeLocal<v8::Value>(),
                          this, &record)) {
    return;
  }
  connector_->Send(std::move(record));
}

// static
bool JsPortEnd::BuildMessageRecord(v8::Isolate* isolate,
                                   v8::MaybeLocal<v8::Value> message,
                                   v8::MaybeLocal<v8::Value> transfer,
                                   const JsPortEnd* self,
                                   PortMessageRecord* record) {
  // The value is serialised before any port gives up its pipe, so a value that cannot be cloned
  // leaves the listed ports with the sender.
  if (!SerializeMessageValue(isolate, message, record))
    return false;
  v8::Local<v8::Value> list;
  // A missing list and undefined both mean no ports. Null goes on to ReadTransferList, which
  // throws because it is not an array.
  if (!transfer.ToLocal(&list) || list->IsUndefined())
    return true;
  std::vector<JsPortEnd*> ports;
  return ReadTransferList(isolate, list, self, &ports) &&
         DisentanglePorts(isolate, ports, &record->ports);
}

void JsPortEnd::Start() {
  // A second call does nothing, and neither does a call on a port whose pipe is gone.
  if (closed_ || !is_entangled() || started_)
    return;
  started_ = true;
  // The flag is set before the hold is worked out from it, and the wrapper is held before messages
  // flow, since OnPortMessage drops a message whose wrapper has been collected.
  UpdateWrapperHold();
  connector_->Resume();
}

void JsPortEnd::Close() {
  // Both script's close() and the end of the pipe lead here, so this test keeps the close event to
  // one per port.
  if (closed_)
    return;
  // The state is final before the event is emitted: a close listener that calls close(), start()
  // or postMessage() on the port returns at once.
  connector_.reset();
  closed_ = true;
  UpdateWrapperHold();
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  // With the wrapper already collected no script object is left to emit on, so the port closes
  // without an event.
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // The event runs in the context the wrapper was made in, whichever context is current when the
  // pipe ends or script calls.
  v8::Context::Scope context_scope(context);
  EmitScriptEventWithoutEvent(isolate_, wrapper, kPortCloseEvent);
}

engine::ipc::ScopedEndpoint JsPortEnd::Disentangle() {
  engine::ipc::ScopedEndpoint end;
  // Unlike Close(), this sets no closed flag and emits no event, because the pipe lives on with
  // whoever takes the end. Without a connector the returned end is empty.
  if (connector_)
    end = connector_->Disentangle();
  connector_.reset();
  UpdateWrapperHold();
  return end;
}

void JsPortEnd::UpdateWrapperHold() {
  // A started port must receive messages even when script kept no reference to it, so it holds its
  // own wrapper strongly. A port that was not started, or is closed or transferred, gives up the
  // hold and may be collected. Callers change the state first and then call this.
  if (started_ && !closed_ && is_entangled()) {
    if (!held_wrapper_.IsEmpty())
      return;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Object> wrapper;
    if (GetExistingWrapper(isolate_).ToLocal(&wrapper))
      held_wrapper_.Reset(isolate_, wrapper);
  } else {
    held_wrapper_.Reset();
  }
}

void JsPortEnd::OnPortMessage(PortMessageRecord message) {
  // The call comes from the pipe and not from script, so it opens its own handle scope and, below,
  // enters the wrapper's context, which EmitMessageEvent takes as the current one.
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  if (!EmitMessageEvent(isolate_, wrapper, std::move(message))) {
    LOG(ERROR) << "A port message that is not a valid structured clone; "
                  "the port is closed";
    Close();
  }
}

// The far end going away counts as a close of this port: the same teardown, and the close event
// unless the port was already closed.
void JsPortEnd::OnPortPipeClosed() {
  Close();
}

void InitializePortsModule(v8::Local<v8::Object> exports,
                           v8::Local<v8::Value> module,
                           v8::Local<v8::Context> context,
                           void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Set even when the class cannot be made yet. Until the emitter's prototype is known, a call
  // throws the pair error, because JsPortEnd::Create returns an empty handle.
  SetModuleFunction(context, exports, kCreatePortPairName, &CreatePortPair);
  // The class exists once the event emitter's prototype is known; the
  // bundles hand it over before they first load this module.
  if (GetEventEmitterPrototype(isolate).IsEmpty())
    return;
  // The members go on the instance template before the class's function is
  // made: a template cannot change once a function was made from it.
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  CHECK(data);
  // The template belongs to the isolate, so a second context that loads the module reuses it,
  // while the constructor function below is asked for per context.
  if (data->GetObjectTemplate(&JsPortEnd::kBindingTypeInfo).IsEmpty()) {
    data->SetObjectTemplate(
        &JsPortEnd::kBindingTypeInfo,
        JsPortEnd::CreateObjectTemplateBuilder(isolate).Build());
  }
  v8::Local<v8::Function> constructor;
  CHECK(JsPortEnd::GetClassTemplate(isolate)->GetFunction(context).ToLocal(
      &constructor));
  CHECK(SetDataProperty(context, exports, kPortClassName, constructor));
}

}  // namespace vornelle
