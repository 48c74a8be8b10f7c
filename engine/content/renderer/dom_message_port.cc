// Message ports over pipes, and the structured clone that ports and
// array buffers are transferred with.
#include "engine/content/renderer/dom_message_port.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/interfaces/message_port_channel.h"
#include "engine/content/interfaces/message_port_connector.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_message_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/ipc/endpoint_core.h"
#include "engine/ipc/message.h"

namespace engine {

// Declared ahead because TransferList holds pointers to ports and comes before the class.
class DomMessagePort;

namespace {

using Args = BindingArgumentCursor;

// Leaves a DataCloneError pending in the isolate; callers must then return failure without running
// more script.
void ThrowCloneError(v8::Isolate* isolate, std::string message) {
  ThrowDomException(isolate, DomStatus(DomExceptionCode::kDataCloneError,
                                       std::move(message)));
}

// What one message moves: its array buffers and ports, in list order.
struct TransferList {
  // Each buffer is listed once; ReadTransferList rejects duplicates, detached buffers and those
  // that cannot be detached.
  std::vector<v8::Local<v8::ArrayBuffer>> buffers;
  // Parallel to `ports`: entry i of both is the same port. PortWriter compares wrappers to find an
  // index, and SerializeWithTransfer uses the native pointers to take the pipe ends.
  std::vector<v8::Local<v8::Object>> port_wrappers;
  std::vector<DomMessagePort*> ports;
};

}  // namespace

// One end of a channel. Owned by its wrapper; while started and open it
// holds the wrapper itself, so it lives as long as it can hear messages.
// Its pipe is read by a MessagePortConnector, which holds what arrives until
// the port starts (an end from another process is read at once, so that it
// never holds that process's channel up).
class DomMessagePort final : public BindingWrappable,
                             public MessagePortConnector::Delegate {
 public:
  // Identifies the native type behind a wrapper; PortOf compares against it before it casts.
  static constexpr BindingTypeInfo kBindingTypeInfo = {"MessagePort"};

  DomMessagePort(DomScriptContext* context, ipc::ScopedEndpoint endpoint)
      : context_(context),
        connector_(
            std::make_unique<MessagePortConnector>(std::move(endpoint), this)) {
    // Registered for its whole life, so that CloseMessagePortsOf can find the ports of a context
    // that goes away.
    Ports().insert(this);
  }
  ~DomMessagePort() override {
    Ports().erase(this);
    connector_.reset();
  }

  // One set per thread, so a port is created, used and deleted on the same thread and no lock is
  // needed. The set does not own its ports.
  static std::unordered_set<DomMessagePort*>& Ports() {
    thread_local std::unordered_set<DomMessagePort*> ports;
    return ports;
  }

  DomScriptContext* context() const { return context_; }
  // False once the port was closed, transferred or detached, as each of these drops the connector,
  // and also when the connector reports its pipe as not open.
  bool entangled() const { return connector_ && connector_->is_open(); }

  const BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // ---- script members ----
  void PostMessage(Args* args);
  void Start();
  void Close();
  void GetHandler(Args* args, const char* type);
  void SetHandler(Args* args, const char* type);

  // Moves the pipe end out, with what it has not delivered yet still on it;
  // the port is closed from now on.
  ipc::ScopedEndpoint Disentangle() {
    // Stays invalid if the connector is already gone, so a second call gives an empty endpoint.
    ipc::ScopedEndpoint endpoint;
    if (connector_)
      endpoint = connector_->Disentangle();
    connector_.reset();
    closed_ = true;
    // Without a pipe the port can hear nothing more, so it stops holding its wrapper and the
    // wrapper may be collected.
    keep_alive_.Reset();
    return endpoint;
  }

  // The context went: nothing is delivered any more.
  void Detach() {
    connector_.reset();
    closed_ = true;
    keep_alive_.Reset();
    // Start, Deliver and OnPortPipeClosed check this for null before they use the context.
    context_ = nullptr;
  }

  // MessagePortConnector::Delegate:
  void OnPortMessage(PortMessageRecord record) override {
    Deliver(std::move(record));
  }
  void OnPortPipeClosed() override;

 protected:
  BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

 private:
  void Deliver(PortMessageRecord record);
  // Runs the handler property, then the listeners, of `event` on this port.
  void Dispatch(v8::Local<v8::Context> context,
                v8::Local<v8::Object> wrapper,
                DomEvent* event,
                v8::Local<v8::Object> event_wrapper);

  // Not owned. Detach clears it when the context goes.
  DomScriptContext* context_;
  // Null from the moment the port is closed, transferred or detached; it is not made again.
  std::unique_ptr<MessagePortConnector> connector_;
  // Set by the first successful Start and not cleared afterwards, so later calls do nothing.
  bool started_ = false;
  // Once true it stays true. OnPortPipeClosed also uses it to tell whether the close was already
  // dealt with.
  bool closed_ = false;
  // A strong handle, set only by Start. It keeps a listening port alive even when script has
  // dropped its last reference; each way of closing gives it up.
  v8::Global<v8::Object> keep_alive_;
};

namespace {

// The type check comes first because the internal field is an untyped pointer. That pointer is
// cast to BindingWrappable before going down to DomMessagePort: the class has two bases, and the
// type used to read the field must be the one it was stored as.
DomMessagePort* PortOf(v8::Local<v8::Value> value) {
  if (!IsBindingWrapperOfType(value, &DomMessagePort::kBindingTypeInfo))
    return nullptr;
  return static_cast<DomMessagePort*>(static_cast<BindingWrappable*>(
      value.As<v8::Object>()->GetAlignedPointerFromInternalField(
          kBindingNativeObjectField)));
}

// The private property on the wrapper that holds the handler for `type`. GetHandler, SetHandler
// and Dispatch all build it here, so for "message" they meet at the same key, the shared prefix
// followed by "onmessage".
v8::Local<v8::Private> HandlerKey(v8::Isolate* isolate, const char* type) {
  return v8::Private::ForApi(
      isolate, ToV8(isolate, std::string("vornelle.port.on") + type));
}

// Reads a transfer list (array buffers and ports); false with the error
// thrown. `sender` may not be in it.
bool ReadTransferList(v8::Local<v8::Context> context,
                      v8::Local<v8::Value> value,
                      DomMessagePort* sender,
                      TransferList* out) {
  v8::Isolate* isolate = context->GetIsolate();
  // No list means nothing to transfer, and `out` stays empty.
  if (value->IsNullOrUndefined())
    return true;
  if (!value->IsArray()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate, "The transfer list is not an array.")));
    return false;
  }
  v8::Local<v8::Array> list = value.As<v8::Array>();
  // Only checks and collects; nothing is detached or disentangled here, so an error at any index
  // leaves the earlier items usable. The length is read again on each pass because fetching an
  // element can run script that changes the array.
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> item;
    if (!list->Get(context, i).ToLocal(&item))
      return false;
    const std::string at = "Value at index " + std::to_string(i);
    if (item->IsArrayBuffer()) {
      v8::Local<v8::ArrayBuffer> buffer = item.As<v8::ArrayBuffer>();
      if (buffer->WasDetached() || !buffer->IsDetachable()) {
        ThrowCloneError(isolate, at + " is a detached ArrayBuffer.");
        return false;
      }
      // Detaching works once per buffer, so a buffer listed twice is refused before anything
      // moves.
      for (v8::Local<v8::ArrayBuffer> listed : out->buffers) {
        if (listed->StrictEquals(buffer)) {
          ThrowCloneError(isolate,
                          at + " is a duplicate of an earlier ArrayBuffer.");
          return false;
        }
      }
      out->buffers.push_back(buffer);
      continue;
    }
    DomMessagePort* port = PortOf(item);
    if (!port) {
      ThrowCloneError(isolate, at + " does not have a transferable type.");
      return false;
    }
    // Sending a port through itself would take away the very pipe the message is to go out on.
    // Callers that have no sending port pass null, which never equals `port` here.
    if (port == sender) {
      ThrowCloneError(isolate, at + " is the source port.");
      return false;
    }
    // A port without an open pipe has no end to hand over.
    if (!port->entangled()) {
      ThrowCloneError(isolate,
                      at + " is a port that was closed or transferred.");
      return false;
    }
    for (DomMessagePort* listed : out->ports) {
      if (listed == port) {
        ThrowCloneError(isolate,
                        at + " is a duplicate of an earlier MessagePort.");
        return false;
      }
    }
    out->ports.push_back(port);
    // Pushed together with the port above, which keeps the two vectors at equal length and in
    // equal order.
    out->port_wrappers.push_back(item.As<v8::Object>());
  }
  return true;
}

// Writes ports as their index in the transfer list; other host objects
// (nodes, windows) are not cloneable.
class PortWriter : public v8::ValueSerializer::Delegate {
 public:
  PortWriter(v8::Isolate* isolate, const TransferList* transfer)
      : isolate_(isolate), transfer_(transfer) {}
  // The serializer takes its delegate when it is constructed, so the delegate can only learn of
  // the serializer afterwards. This must be called before any value is written.
  void set_serializer(v8::ValueSerializer* serializer) {
    serializer_ = serializer;
  }

  // V8 calls this for values it cannot clone, such as functions; the message is passed on in a
  // DataCloneError.
  void ThrowDataCloneError(v8::Local<v8::String> message) override {
    v8::String::Utf8Value text(isolate_, message);
    ThrowCloneError(isolate_, *text ? *text : "The value could not be cloned.");
  }

  // V8 calls this for objects backed by native code. A listed port is written as a tag byte and an
  // index that counts ports alone: with the transfer list [buffer, p1, p2], p1 is written as 0 and
  // p2 as 1. PortReader reads the two in the same order.
  v8::Maybe<bool> WriteHostObject(v8::Isolate* isolate,
                                  v8::Local<v8::Object> object) override {
    for (size_t i = 0; i < transfer_->port_wrappers.size(); ++i) {
      if (transfer_->port_wrappers[i]->StrictEquals(object)) {
        serializer_->WriteRawBytes(&kPortHostObjectTag, 1);
        serializer_->WriteUint32(uint32_t(i));
        return v8::Just(true);
      }
    }
    // A port that was not listed gets a message of its own, since adding it to the transfer list
    // would let the call succeed.
    ThrowCloneError(isolate, PortOf(object)
                                 ? "A MessagePort could not be cloned because "
                                   "it was not transferred."
                                 : "The object could not be cloned.");
    // Nothing tells the serializer that an exception is pending, which makes WriteValue fail as a
    // whole.
    return v8::Nothing<bool>();
  }

 private:
  v8::Isolate* const isolate_;
  const TransferList* const transfer_;
  v8::ValueSerializer* serializer_ = nullptr;
};

// The reading side of PortWriter: turns each tag and index back into one of the ports already made
// for this message. It borrows the vector, which must be complete before reading starts.
class PortReader : public v8::ValueDeserializer::Delegate {
 public:
  explicit PortReader(const std::vector<v8::Local<v8::Object>>* ports)
      : ports_(ports) {}
  void set_deserializer(v8::ValueDeserializer* deserializer) {
    deserializer_ = deserializer;
  }

  v8::MaybeLocal<v8::Object> ReadHostObject(v8::Isolate* isolate) override {
    const void* tag = nullptr;
    uint32_t index = 0;
    // The index is checked against the ports that really came along before it is used. With two
    // ports, 0 and 1 are accepted and 2 throws.
    if (!deserializer_->ReadRawBytes(1, &tag) ||
        *static_cast<const uint8_t*>(tag) != kPortHostObjectTag ||
        !deserializer_->ReadUint32(&index) || index >= ports_->size()) {
      isolate->ThrowException(v8::Exception::Error(
          ToV8(isolate, "The message names a port it does not carry.")));
      return {};
    }
    // A port named several times in the value gives the same wrapper each time.
    return (*ports_)[index];
  }

 private:
  const std::vector<v8::Local<v8::Object>>* const ports_;
  v8::ValueDeserializer* deserializer_ = nullptr;
};

// The clone of `value` with what `transfer` lists; false with the error
// thrown (nothing moved then). On success the buffers are detached and the
// ports disentangled into `endpoints`.
bool SerializeWithTransfer(v8::Local<v8::Context> context,
                           v8::Local<v8::Value> value,
                           const TransferList& transfer,
                           std::vector<uint8_t>* bytes,
                           std::vector<ipc::ScopedEndpoint>* endpoints,
                           bool envelope = false) {
  v8::Isolate* isolate = context->GetIsolate();
  PortWriter writer(isolate, &transfer);
  v8::ValueSerializer serializer(isolate, &writer);
  writer.set_serializer(&serializer);
  // Only port messages carry the envelope. It goes ahead of V8's own header, so ReadEnvelope has
  // to consume it before ReadHeader runs.
  if (envelope) {
    serializer.WriteRawBytes(&kPortCloneEnvelopeTag, 1);
    serializer.WriteUint32(kPortCloneEnvelopeVersion);
  }
  serializer.WriteHeader();
  bool written = false;
  // Writing can run getters of the page and can fail halfway, so all that changes the buffers and
  // ports waits until it has succeeded.
  if (!serializer.WriteValue(context, value).To(&written) || !written)
    return false;
  // Release hands over the serializer's memory, which was allocated with the malloc family; it is
  // copied into `bytes` and freed here.
  std::pair<uint8_t*, size_t> buffer = serializer.Release();
  bytes->assign(buffer.first, buffer.first + buffer.second);
  free(buffer.first);
  // The serializer was not told about these buffers, so their contents were written into the clone
  // like any other data. Detaching only afterwards matters: a detached buffer could no longer be
  // written.
  for (v8::Local<v8::ArrayBuffer> moved : transfer.buffers)
    moved->Detach();
  // Taken in list order, so endpoint i belongs to the port that PortWriter wrote as index i.
  for (DomMessagePort* port : transfer.ports)
    endpoints->push_back(port->Disentangle());
  return true;
}

// Reads the envelope of a port message's clone.
bool ReadEnvelope(v8::ValueDeserializer* deserializer) {
  const void* tag = nullptr;
  uint32_t version = 0;
  // The operands run left to right and each read advances the stream: tag first, then version.
  // Another tag, another version or too few bytes gives false.
  return deserializer->ReadRawBytes(1, &tag) &&
         *static_cast<const uint8_t*>(tag) == kPortCloneEnvelopeTag &&
         deserializer->ReadUint32(&version) &&
         version == kPortCloneEnvelopeVersion;
}

// The value of a clone made by SerializeWithTransfer, with new ports on
// `endpoints` (returned in `ports`); empty with the error thrown. A port
// message's clone (`envelope`) may be empty: a message without a value.
v8::MaybeLocal<v8::Value> Deserialize(
    v8::Local<v8::Context> context,
    const std::vector<uint8_t>& bytes,
    std::vector<ipc::ScopedEndpoint> endpoints,
    std::vector<v8::Local<v8::Object>>* ports,
    bool envelope = false) {
  // The ports come first because the value may refer to them, and ReadHostObject can only hand out
  // wrappers that already exist. Their order is that of the endpoints, which keeps the written
  // indexes valid.
  for (ipc::ScopedEndpoint& endpoint : endpoints) {
    v8::Local<v8::Object> port;
    if (!endpoint.is_valid() ||
        !MessagePortConverter::CreateEntangled(context, std::move(endpoint))
             .ToLocal(&port)) {
      return {};
    }
    ports->push_back(port);
  }
  // Checked only after the ports were made, so a message without a value still delivers its ports.
  if (envelope && bytes.empty())
    return v8::Undefined(context->GetIsolate());
  PortReader reader(ports);
  v8::ValueDeserializer deserializer(context->GetIsolate(), bytes.data(),
                                     bytes.size(), &reader);
  reader.set_deserializer(&deserializer);
  if (envelope && !ReadEnvelope(&deserializer)) {
    context->GetIsolate()->ThrowException(v8::Exception::Error(
        ToV8(context->GetIsolate(), "The message has no port envelope.")));
    return {};
  }
  // Both a failed read and a header that is refused end the call, before any of the value is read.
  bool header = false;
  if (!deserializer.ReadHeader(context).To(&header) || !header)
    return {};
  return deserializer.ReadValue(context);
}

// Copies the handles because Array::New takes values, not objects. An empty vector gives an array
// of length 0.
v8::Local<v8::Array> PortArray(
    v8::Isolate* isolate,
    const std::vector<v8::Local<v8::Object>>& ports) {
  std::vector<v8::Local<v8::Value>> values(ports.begin(), ports.end());
  return v8::Array::New(isolate, values.data(), values.size());
}

// The MessagePort interface: not constructible; ports' wrappers get its
// prototype, so `instanceof MessagePort` holds for them.
const char kPortInterfaceKey = 0;

// Made once per isolate and then taken from its data. The global MessagePort and the prototype
// given to ports in CreateEntangled come from this one template, which is why the two match within
// a context.
v8::Local<v8::FunctionTemplate> PortInterface(v8::Isolate* isolate) {
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> cached =
      data->GetFunctionTemplate(&kPortInterfaceKey);
  if (cached.IsEmpty()) {
    // Throws with and without 'new', so script gets ports only through the engine, for example
    // from a MessageChannel.
    cached = v8::FunctionTemplate::New(
        isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          info.GetIsolate()->ThrowException(v8::Exception::TypeError(
              ToV8(info.GetIsolate(), "Illegal constructor")));
        });
    cached->SetClassName(ToV8(isolate, "MessagePort"));
    // Makes Object.prototype.toString give "[object MessagePort]" for objects with this prototype.
    cached->PrototypeTemplate()->Set(
        v8::Symbol::GetToStringTag(isolate), ToV8(isolate, "MessagePort"),
        static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum));
    data->SetFunctionTemplate(&kPortInterfaceKey, cached);
  }
  return cached;
}

// structuredClone(value, {transfer}).
void StructuredClone(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate, "Failed to execute 'structuredClone': 1 argument required.")));
    return;
  }
  v8::Local<v8::Value> transfer = v8::Undefined(isolate);
  // An object without a `transfer` member leaves the list undefined, which counts as empty. Null
  // or no second argument is fine as well, while a number or string throws.
  if (info[1]->IsObject()) {
    if (!info[1]
             .As<v8::Object>()
             ->Get(context, ToV8(isolate, "transfer"))
             .ToLocal(&transfer)) {
      return;
    }
  } else if (!info[1]->IsNullOrUndefined()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate,
             "Failed to execute 'structuredClone': the options are "
             "not an object.")));
    return;
  }
  TransferList list;
  std::vector<uint8_t> bytes;
  std::vector<ipc::ScopedEndpoint> endpoints;
  // Reading the list comes first and moves nothing; serializing then moves the buffers and ports,
  // and only after the value was written. There is no sending port, hence the null.
  if (!ReadTransferList(context, transfer, nullptr, &list) ||
      !SerializeWithTransfer(context, info[0], list, &bytes, &endpoints)) {
    return;
  }
  std::vector<v8::Local<v8::Object>> ports;
  v8::Local<v8::Value> clone;
  // The clone is read back in the same context and without the envelope, which is for port
  // messages alone. If reading fails, the exception stays pending and no value is returned.
  if (Deserialize(context, bytes, std::move(endpoints), &ports).ToLocal(&clone))
    info.GetReturnValue().Set(clone);
}

// Makes the two ends of one pipe and wraps each in a port of the current context, so what one port
// sends arrives at the other. Both ports are unstarted.
void ConstructMessageChannel(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate,
             "Failed to construct 'MessageChannel': Please use the 'new' "
             "operator.")));
    return;
  }
  auto [first, second] = ipc::ScopedEndpoint::CreatePair();
  v8::Local<v8::Object> port1;
  v8::Local<v8::Object> port2;
  // Evaluated in order, so the second port is not made when the first one fails.
  if (!MessagePortConverter::CreateEntangled(context, std::move(first))
           .ToLocal(&port1) ||
      !MessagePortConverter::CreateEntangled(context, std::move(second))
           .ToLocal(&port2)) {
    isolate->ThrowException(v8::Exception::TypeError(ToV8(
        isolate, "Failed to construct 'MessageChannel': not in a window.")));
    return;
  }
  // Script can neither reassign nor delete port1 and port2, so a channel keeps the pair it was
  // made with.
  const auto read_only =
      static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete);
  info.This()
      ->DefineOwnProperty(context, ToV8(isolate, "port1"), port1, read_only)
      .FromMaybe(false);
  info.This()
      ->DefineOwnProperty(context, ToV8(isolate, "port2"), port2, read_only)
      .FromMaybe(false);
}

}  // namespace

BindingTemplateBuilder DomMessagePort::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  v8::Local<v8::ObjectTemplate> object_template =
      v8::ObjectTemplate::New(isolate);
  // Added to the template before the builder takes it over, so ports have the event target members
  // next to their own.
  AddEventTargetRows(isolate, object_template);
  BindingTemplateBuilder builder(isolate, "MessagePort", object_template);
  // Each handler property passes its event type as a string. The same string picks the private key
  // in HandlerKey and has to equal the type of the event that Deliver or OnPortPipeClosed creates,
  // or Dispatch would not find the handler.
  builder.SetMethod("postMessage", &DomMessagePort::PostMessage)
      .SetMethod("start", &DomMessagePort::Start)
      .SetMethod("close", &DomMessagePort::Close)
      .SetProperty(
          "onmessage",
          [](DomMessagePort* port, Args* a) { port->GetHandler(a, "message"); },
          [](DomMessagePort* port, Args* a) { port->SetHandler(a, "message"); })
      .SetProperty(
          "onmessageerror",
          [](DomMessagePort* port, Args* a) {
            port->GetHandler(a, "messageerror");
          },
          [](DomMessagePort* port, Args* a) {
            port->SetHandler(a, "messageerror");
          })
      .SetProperty(
          "onclose",
          [](DomMessagePort* port, Args* a) { port->GetHandler(a, "close"); },
          [](DomMessagePort* port, Args* a) { port->SetHandler(a, "close"); });
  return builder;
}

void DomMessagePort::PostMessage(Args* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> message;
  if (!args->GetNext(&message)) {
    args->ThrowArgumentError();
    return;
  }
  // postMessage(message, transfer) or postMessage(message, {transfer}).
  v8::Local<v8::Value> transfer = v8::Undefined(isolate);
  v8::Local<v8::Value> second;
  if (args->GetNext(&second)) {
    // An array is an object too, so it is ruled out here and taken as the list itself. For
    // postMessage(m, [p]) the list is [p]; for postMessage(m, {transfer: [p]}) it is read from the
    // member.
    if (second->IsObject() && !second->IsArray()) {
      if (!second.As<v8::Object>()
               ->Get(context, ToV8(isolate, "transfer"))
               .ToLocal(&transfer)) {
        return;
      }
    } else {
      transfer = second;
    }
  }
  TransferList list;
  PortMessageRecord record;
  // Runs even when this port is closed, so clone errors are thrown and listed buffers are detached
  // just as on an open port. Passing `this` is what keeps the port out of its own transfer list.
  if (!ReadTransferList(context, transfer, this, &list) ||
      !SerializeWithTransfer(context, message, list, &record.data,
                             &record.ports, /*envelope=*/true)) {
    return;
  }
  // A closed port drops what it is given; the transferred ports go with it.
  if (entangled())
    connector_->Send(std::move(record));
}

// Until this runs, the connector holds back what arrives. It does nothing for a port that was
// started before, is closed or has lost its context.
void DomMessagePort::Start() {
  if (started_ || closed_ || !entangled() || !context_)
    return;
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  // The wrapper is needed both to be kept alive and as the target of events, so without one the
  // port stays unstarted.
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper))
    return;
  started_ = true;
  keep_alive_.Reset(isolate, wrapper);
  // Comes last because from here on messages can arrive, and by then the wrapper must be held.
  connector_->Resume();
}

void DomMessagePort::Close() {
  // The peer hears the close; this end fires nothing.
  closed_ = true;
  // Destroying the connector gives up this end of the pipe. Calling Close again finds nothing left
  // to do.
  connector_.reset();
  keep_alive_.Reset();
}

void DomMessagePort::OnPortPipeClosed() {
  // The peer closed (or went with its process, or sent what a port never
  // sends): "close" fires here once.
  const bool was_closed = closed_;
  closed_ = true;
  connector_.reset();
  // The port lives through its own close event.
  v8::Global<v8::Object> held = std::move(keep_alive_);
  // Close, Disentangle and Detach set closed_ beforehand, so no event follows from them. Otherwise
  // the event needs a context to run in.
  if (was_closed || !context_)
    return;
  DomScriptContext* script_context = context_;
  v8::Isolate* isolate = script_context->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = script_context->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> wrapper;
  // A port that was never started does not hold its wrapper, so the wrapper may be gone; then
  // nobody can be listening.
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper))
    return;
  scoped_refptr<DomEvent> event =
      DomEvent::Create("close", DomEventInterface::kEvent, /*bubbles=*/false,
                       /*cancelable=*/false, /*trusted=*/true);
  // A plain Event, wrapped by the script context, unlike the message events made in Deliver.
  Dispatch(context, wrapper, event.get(),
           script_context->WrapEvent(event.get()));
}

// Returns what SetHandler stored, or null when nothing was set or the handler was cleared.
void DomMessagePort::GetHandler(Args* args, const char* type) {
  v8::Local<v8::Value> value;
  v8::Local<v8::Object> wrapper;
  if (GetExistingWrapper(args->isolate()).ToLocal(&wrapper) &&
      wrapper
          ->GetPrivate(args->isolate()->GetCurrentContext(),
                       HandlerKey(args->isolate(), type))
          .ToLocal(&value) &&
      value->IsObject()) {
    args->SetReturnValue(value);
    return;
  }
  args->SetReturnValue(v8::Null(args->isolate()));
}

void DomMessagePort::SetHandler(Args* args, const char* type) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  v8::Local<v8::Object> wrapper;
  if (!args->GetNext(&value) || !GetExistingWrapper(isolate).ToLocal(&wrapper))
    return;
  // Only functions and objects count; anything else clears the handler.
  if (!value->IsObject())
    value = v8::Null(isolate);
  // The handler hangs on the wrapper rather than on a persistent handle in the port, so the
  // garbage collector sees the reference and can free a port and a handler that refer to each
  // other.
  wrapper
      ->SetPrivate(isolate->GetCurrentContext(), HandlerKey(isolate, type),
                   value)
      .FromMaybe(false);
  // Setting onmessage starts the port, as start() does.
  if (value->IsObject() && std::string_view(type) == "message")
    Start();
}

// Turns one record from the pipe into an event on this port. A message that cannot be read is not
// dropped: it arrives as "messageerror" with null data.
void DomMessagePort::Deliver(PortMessageRecord record) {
  if (!context_ || closed_)
    return;
  DomScriptContext* script_context = context_;
  v8::Isolate* isolate = script_context->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = script_context->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> wrapper;
  // Start holds the wrapper, so for a started port that is still open it is there.
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper))
    return;
  std::vector<v8::Local<v8::Object>> ports;
  v8::Local<v8::Value> data;
  bool readable = false;
  {
    // Catches what Deserialize throws, as the page did not cause it by a call of its own; the
    // failure shows only as `readable` staying false. The inner scope ends the catch before any of
    // the page's code runs.
    v8::TryCatch try_catch(isolate);
    readable = Deserialize(context, record.data, std::move(record.ports),
                           &ports, /*envelope=*/true)
                   .ToLocal(&data);
  }
  const char* type = readable ? "message" : "messageerror";
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kEvent, /*bubbles=*/false,
                       /*cancelable=*/false, /*trusted=*/true);
  v8::Local<v8::Object> event_wrapper;
  // Messages between ports name no origin and no source, hence the empty string and null. `ports`
  // holds the ports Deserialize had made, including when the value then turned out unreadable.
  if (!NewMessageEventWrapper(
           context, event.get(),
           readable ? data : v8::Local<v8::Value>(v8::Null(isolate)),
           v8::String::Empty(isolate), v8::Null(isolate),
           PortArray(isolate, ports))
           .ToLocal(&event_wrapper)) {
    return;
  }
  Dispatch(context, wrapper, event.get(), event_wrapper);
}

void DomMessagePort::Dispatch(v8::Local<v8::Context> context,
                              v8::Local<v8::Object> wrapper,
                              DomEvent* event,
                              v8::Local<v8::Object> event_wrapper) {
  DomScriptContext* script_context = context_;
  v8::Isolate* isolate = context->GetIsolate();
  // The handler property first, then the listeners.
  v8::Local<v8::Value> handler;
  // The handler is looked up by the event's type, so "close" finds what was set as onclose.
  if (wrapper->GetPrivate(context, HandlerKey(isolate, event->type().c_str()))
          .ToLocal(&handler) &&
      handler->IsFunction()) {
    // An exception from the handler is reported and ends here, so the listeners below still get
    // the event. A terminated script is not reported, because no error of the page caused it.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> argv[] = {event_wrapper};
    if (handler.As<v8::Function>()->Call(context, wrapper, 1, argv).IsEmpty() &&
        try_catch.HasCaught() && !try_catch.HasTerminated()) {
      ReportCaughtException(script_context, try_catch);
    }
  }
  if (context_ == script_context) {
    script_context->bindings().RunListeners(script_context, nullptr, wrapper,
                                            event, event_wrapper);
  }
  // Promise callbacks queued by the handler and listeners run now, before the next message is
  // handled.
  isolate->PerformMicrotaskCheckpoint();
}

void AddMessagingMembers(v8::Isolate* isolate,
                         v8::Local<v8::ObjectTemplate> global) {
  v8::Local<v8::FunctionTemplate> channel =
      v8::FunctionTemplate::New(isolate, &ConstructMessageChannel);
  channel->SetClassName(ToV8(isolate, "MessageChannel"));
  // These go on the global's template, so each context made from it has them, and they are
  // DontEnum like the language's own globals.
  SetLazyGlobalInterface(isolate, global, "MessageChannel", channel,
                         v8::DontEnum);
  SetLazyGlobalInterface(isolate, global, "MessagePort",
                         PortInterface(isolate), v8::DontEnum);
  SetLazyGlobalInterface(isolate, global, "structuredClone",
                         v8::FunctionTemplate::New(isolate, &StructuredClone),
                         v8::DontEnum);
}

// Builds a script array from the two vectors and sends it through ReadTransferList, so native
// callers get the same checks as script. Buffers go first and ports after them, so `endpoints`
// comes out in the order of `ports`.
bool SerializeWithPorts(v8::Local<v8::Context> context,
                        v8::Local<v8::Value> value,
                        const std::vector<v8::Local<v8::ArrayBuffer>>& buffers,
                        const std::vector<v8::Local<v8::Object>>& ports,
                        std::vector<uint8_t>* bytes,
                        std::vector<ipc::ScopedEndpoint>* endpoints) {
  v8::Local<v8::Array> list = v8::Array::New(context->GetIsolate());
  // Runs on through both loops: with two buffers and one port, the port lands at index 2, which is
  // also the index an error message names.
  uint32_t at = 0;
  for (v8::Local<v8::ArrayBuffer> buffer : buffers)
    list->Set(context, at++, buffer).FromMaybe(false);
  for (v8::Local<v8::Object> port : ports)
    list->Set(context, at++, port).FromMaybe(false);
  TransferList transfer;
  return ReadTransferList(context, list, nullptr, &transfer) &&
         SerializeWithTransfer(context, value, transfer, bytes, endpoints);
}

// For callers that hold the page's own list. It writes no envelope, so the bytes are read back
// with DeserializeWithPorts and not as a port message.
bool SerializeWithTransferList(v8::Local<v8::Context> context,
                               v8::Local<v8::Value> value,
                               v8::Local<v8::Value> transfer,
                               std::vector<uint8_t>* bytes,
                               std::vector<ipc::ScopedEndpoint>* endpoints) {
  TransferList list;
  return ReadTransferList(context, transfer, nullptr, &list) &&
         SerializeWithTransfer(context, value, list, bytes, endpoints);
}

v8::MaybeLocal<v8::Value> DeserializeWithPorts(
    v8::Local<v8::Context> context,
    const std::vector<uint8_t>& bytes,
    std::vector<ipc::ScopedEndpoint> endpoints,
    std::vector<v8::Local<v8::Object>>* ports) {
  // Leaves `envelope` at false, so empty `bytes` are an error here and not an undefined value.
  return Deserialize(context, bytes, std::move(endpoints), ports);
}

bool IsMessagePortWrapper(v8::Local<v8::Value> value) {
  return IsBindingWrapperOfType(value, &DomMessagePort::kBindingTypeInfo);
}

// Must run while `context` can still be compared with the ports' pointers. It deletes the ports,
// so no pointer to them may be used afterwards.
void CloseMessagePortsOf(DomScriptContext* context) {
  // Collected first, because each destructor erases its port from Ports() and that would upset a
  // loop running over the set.
  std::vector<DomMessagePort*> going;
  for (DomMessagePort* port : DomMessagePort::Ports()) {
    if (port->context() == context)
      going.push_back(port);
  }
  // The context's script is gone for good: its ports go with it (their
  // wrappers no longer lead to them), not at some later collection that a
  // renderer's shutdown never runs.
  for (DomMessagePort* port : going) {
    // Detaching before the delete drops the pipe and the hold on the wrapper, so nothing is
    // delivered while the port is being destroyed.
    port->Detach();
    delete port;
  }
}

ipc::ScopedEndpoint MessagePortConverter::Disentangle(
    v8::Local<v8::Value> value) {
  DomMessagePort* port = PortOf(value);
  // Values that are not ports and ports that are already closed both give an invalid endpoint,
  // without throwing.
  if (!port || !port->entangled())
    return ipc::ScopedEndpoint();
  return port->Disentangle();
}

// Makes the same test as Disentangle but moves nothing, so a caller can check a value before
// committing to the transfer.
bool MessagePortConverter::CanDisentangle(v8::Local<v8::Value> value) {
  DomMessagePort* port = PortOf(value);
  return port && port->entangled();
}

v8::MaybeLocal<v8::Object> MessagePortConverter::CreateEntangled(
    v8::Local<v8::Context> context,
    ipc::ScopedEndpoint endpoint) {
  DomScriptContext* script_context = DomScriptContext::From(context);
  // Returns empty without throwing; a caller that wants an error for script has to raise it, as
  // ConstructMessageChannel does.
  if (!script_context)
    return {};
  v8::Isolate* isolate = context->GetIsolate();
  // From here the port owns the endpoint, and once wrapped it belongs to its wrapper.
  auto* port = new DomMessagePort(script_context, std::move(endpoint));
  // GetWrapper deletes a port it could not wrap.
  v8::Local<v8::Object> wrapper;
  if (!port->GetWrapper(isolate).ToLocal(&wrapper))
    return {};
  v8::Local<v8::Function> interface;
  v8::Local<v8::Value> prototype;
  // The prototype is taken from the interface function of this context, so the port matches the
  // MessagePort that script sees there. If the lookup fails, the port is returned with the
  // prototype it has.
  if (PortInterface(isolate)->GetFunction(context).ToLocal(&interface) &&
      interface->Get(context, ToV8(isolate, "prototype")).ToLocal(&prototype)) {
    wrapper->SetPrototype(context, prototype).FromMaybe(false);
  }
  return wrapper;
}

}  // namespace engine
