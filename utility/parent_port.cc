// The parent port of a utility process and its module.
#include "utility/parent_port.h"

#include <utility>
#include <vector>

#include "common/api/module_function.h"
#include "common/api/port_end.h"
#include "common/event_emission.h"
#include "common/script_arguments.h"
#include "engine/base/logging.h"

namespace vornelle {

namespace {

// The process's parent port; see the header for its ownership.
ParentPort* g_parent_port = nullptr;

constexpr char kNotAnEmitterError[] =
    "The first argument (emitter) must be an object";

}  // namespace

// static
ParentPort* ParentPort::Get() {
  if (!g_parent_port)
    g_parent_port = new ParentPort();
  return g_parent_port;
}

// static
ParentPort* ParentPort::GetIfExists() {
  return g_parent_port;
}

ParentPort::ParentPort() = default;

ParentPort::~ParentPort() {
  // The connector has this object as its delegate, so it goes before the handles that
  // OnPortMessage reads.
  connector_.reset();
  emitter_.Reset();
  emitter_context_.Reset();
  if (g_parent_port == this)
    g_parent_port = nullptr;
}

void ParentPort::Initialize(engine::ipc::ScopedEndpoint end) {
  if (closed_)
    return;
  connector_ = std::make_unique<PortConnector>(std::move(end), this);
}

void ParentPort::Close() {
  // Closing a port that was never connected leaves closed_ false, so a later Initialize can still
  // connect it.
  if (closed_ || !is_connected())
    return;
  connector_.reset();
  closed_ = true;
}

void ParentPort::SetEmitter(v8::Isolate* isolate,
                            v8::Local<v8::Object> emitter) {
  // The isolate is kept because OnPortMessage is not handed one. A second call replaces the
  // earlier emitter.
  isolate_ = isolate;
  emitter_.Reset(isolate, emitter);
  v8::Local<v8::Context> context;
  // Without a creation context the old handle is cleared too, so messages are dropped rather than
  // emitted in the previous emitter's context.
  if (emitter->GetCreationContext().ToLocal(&context))
    emitter_context_.Reset(isolate, context);
  else
    emitter_context_.Reset();
}

void ParentPort::PostMessage(v8::Isolate* isolate,
                             v8::MaybeLocal<v8::Value> message,
                             v8::MaybeLocal<v8::Value> transfer) {
  // This comes before the message is built, so on a closed or unconnected port even a bad transfer
  // list raises no error.
  if (closed_ || !is_connected())
    return;
  PortMessageRecord record;
  // The whole record is built before anything is sent: a transfer list such as [{}] throws a
  // TypeError to the script and no message leaves.
  if (!JsPortEnd::BuildMessageRecord(isolate, message, transfer, nullptr,
                                     &record)) {
    return;
  }
  connector_->Send(std::move(record));
}

void ParentPort::Start() {
  if (!closed_ && is_connected())
    connector_->Resume();
}

void ParentPort::Pause() {
  if (!closed_ && is_connected())
    connector_->Pause();
}

void ParentPort::OnPortMessage(PortMessageRecord message) {
  // A message that arrives without an emitter is discarded, not queued, so the script has to call
  // setEmitter() before start().
  if (emitter_.IsEmpty() || emitter_context_.IsEmpty() || !isolate_)
    return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> emitter = emitter_.Get(isolate_);
  v8::Local<v8::Context> context = emitter_context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  if (!JsPortEnd::EmitMessageEvent(isolate_, emitter, std::move(message))) {
    LOG(ERROR) << "A parent-port message that is not a valid structured "
                  "clone; the parent port is closed";
    Close();
  }
}

void ParentPort::OnPortPipeClosed() {
  // This ends in the same state as Close(): a later Initialize() is ignored, and posting does
  // nothing.
  connector_.reset();
  closed_ = true;
}

void InitializeParentPortModule(v8::Local<v8::Object> exports,
                                v8::Local<v8::Value> module,
                                v8::Local<v8::Context> context,
                                void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Each function calls Get() afresh instead of keeping a pointer, so a call made after the
  // at-exit cleanup reaches a new, unconnected port and not the deleted one.
  SetModuleFunction(
      context, exports, "setEmitter", [](ScriptArguments* arguments) {
        v8::Local<v8::Value> emitter = arguments->PeekNext();
        if (!emitter->IsObject()) {
          arguments->ThrowTypeErrorWithMessage(kNotAnEmitterError);
          return;
        }
        ParentPort::Get()->SetEmitter(arguments->isolate(),
                                      emitter.As<v8::Object>());
      });
  SetModuleFunction(
      context, exports, "postMessage", [](ScriptArguments* arguments) {
        std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
        // A missing argument is passed as an empty handle, which keeps postMessage() distinct from
        // postMessage(undefined).
        ParentPort::Get()->PostMessage(
            arguments->isolate(),
            values.size() > 0 ? values[0] : v8::MaybeLocal<v8::Value>(),
            values.size() > 1 ? values[1] : v8::MaybeLocal<v8::Value>());
      });
  SetModuleFunction(context, exports, "start",
                    [](ScriptArguments*) { ParentPort::Get()->Start(); });
  SetModuleFunction(context, exports, "pause",
                    [](ScriptArguments*) { ParentPort::Get()->Pause(); });
}

}  // namespace vornelle
