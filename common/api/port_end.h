// JsPortEnd: the script-facing message port of the main and utility
// processes (script class PortEnd), one end of an entangled pair whose peer
// may be another PortEnd, a page or a utility process. Also the helpers that
// every sender and receiver of transferred ports shares: reading a transfer
// list, detaching its ports and turning a received port message into the
// value of a "message" event.
//
// Ownership: the wrapper owns the object; while the port is started, open and
// entangled the object holds its own wrapper strongly, so a port that can
// still receive is never collected. Ports still alive at script-environment
// shutdown are deleted by the at-exit cleanup.
//
// Threading: the isolate's thread.
#ifndef COMMON_API_PORT_END_H_
#define COMMON_API_PORT_END_H_

#include <memory>
#include <vector>

#include "common/api/port_connector.h"
#include "common/at_exit_cleanup_base.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "v8.h"

namespace vornelle {

inline constexpr char kPortsModuleName[] = "vornelle_ports";
inline constexpr char kPortMessageEvent[] = "message";
inline constexpr char kPortCloseEvent[] = "close";

// Texts of the transfer-list errors. An entry error reads
// kTransferItemPrefix, the index, " is ", the reason and a full stop.
inline constexpr char kTransferItemPrefix[] = "Transfer list item ";
inline constexpr char kPortNotEntangledReason[] =
    "a PortEnd that is closed or was transferred already";
inline constexpr char kNotTransferListError[] =
    "The second argument (transfer) must be an array of PortEnd objects";
inline constexpr char kNotAPortSuffix[] =
    " is not a PortEnd (second argument, transfer)";
inline constexpr char kSelfTransferSuffix[] =
    " is the PortEnd the message is posted on";

class JsPortEnd : public engine::BindingWrappable,
                  public AtExitCleanupBase,
                  public PortConnector::Delegate {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"PortEnd"};

  // The class (its constructor function template), inheriting from the event
  // emitter.
  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);

  // The wrapper of a new port on `end`, paused; empty when no wrapper can be
  // made (the end is closed then).
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate,
                                           engine::ipc::ScopedEndpoint end);

  // Reads `transfer` (a script array of PortEnd objects) into `ports`. Throws
  // the TypeError of the first fault (not an array, an item that is not a
  // PortEnd) and returns false; `self`, when given, may not be in the list
  // (an Error).
  static bool ReadTransferList(v8::Isolate* isolate,
                               v8::Local<v8::Value> transfer,
                               const JsPortEnd* self,
                               std::vector<JsPortEnd*>* ports);

  // Detaches `ports` for sending. Every entry is checked first (entangled, no
  // duplicate); on a fault an Error naming the entry is thrown, no port
  // changes and false is returned.
  static bool DisentanglePorts(v8::Isolate* isolate,
                               const std::vector<JsPortEnd*>& ports,
                               std::vector<engine::ipc::ScopedEndpoint>* ends);

  // Serialises `value` (absent: no value) into `record`. False when the value
  // cannot be cloned (the serialiser's Error is thrown).
  static bool SerializeMessageValue(v8::Isolate* isolate,
                                    v8::MaybeLocal<v8::Value> value,
                                    PortMessageRecord* record);

  // The record of a message posted from script: `message` serialised (absent:
  // no value) and the ports of `transfer` (absent or undefined: none)
  // detached into it; `self`, when given, may not be among them. False, with
  // the error thrown and no port changed, when either cannot be done.
  static bool BuildMessageRecord(v8::Isolate* isolate,
                                 v8::MaybeLocal<v8::Value> message,
                                 v8::MaybeLocal<v8::Value> transfer,
                                 const JsPortEnd* self,
                                 PortMessageRecord* record);

  // The value of a "message" event for a received message: {data, ports},
  // the ports new paused PortEnds. Empty when the clone bytes are not a valid
  // message (nothing is thrown; the caller treats the message as bad). In the
  // isolate's current context.
  static v8::MaybeLocal<v8::Object> MessageEventValue(v8::Isolate* isolate,
                                                      PortMessageRecord record);
  // Emits the "message" event of a received message on `emitter` (whose
  // creation context is the current one): the same {data, ports} value, made
  // by a small script function of the context, where an object literal costs
  // a fraction of one built property by property from native code. False,
  // with nothing emitted, when the clone bytes are not a valid message.
  static bool EmitMessageEvent(v8::Isolate* isolate,
                               v8::Local<v8::Object> emitter,
                               PortMessageRecord record);

  JsPortEnd(const JsPortEnd&) = delete;
  JsPortEnd& operator=(const JsPortEnd&) = delete;
  ~JsPortEnd() override;

  // The members of the class's wrappers.
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);

  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }
  bool is_entangled() const { return connector_ && connector_->is_open(); }

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 private:
  JsPortEnd(v8::Isolate* isolate, engine::ipc::ScopedEndpoint end);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // PortConnector::Delegate:
  void OnPortMessage(PortMessageRecord message) override;
  void OnPortPipeClosed() override;

  // Script members.
  void PostMessage(v8::Local<v8::Value> message,
                   v8::Local<v8::Value> transfer,
                   bool has_message,
                   bool has_transfer);
  void Start();
  void Close();

  // Gives the pipe away (for a transfer); the port is left unentangled.
  engine::ipc::ScopedEndpoint Disentangle();
  // Holds the wrapper strongly exactly while started, open and entangled.
  void UpdateWrapperHold();

  v8::Isolate* const isolate_;
  std::unique_ptr<PortConnector> connector_;
  bool started_ = false;
  bool closed_ = false;
  v8::Global<v8::Object> held_wrapper_;
};

// Initialiser of the built-in module: sets createPortPair() (returns
// {port1, port2}, two entangled PortEnds) and the PortEnd class.
void InitializePortsModule(v8::Local<v8::Object> exports,
                           v8::Local<v8::Value> module,
                           v8::Local<v8::Context> context,
                           void* priv);

}  // namespace vornelle

#endif  // COMMON_API_PORT_END_H_
