// Node process warnings.
#include "common/process_warning.h"

#include <node.h>
#include <v8.h>

#include "engine/base/logging.h"

namespace vornelle {
namespace {

// Delivers a warning by looking up process.emitWarning through the current context's global object
// and calling it, with the log as the fallback. A failed lookup or conversion makes
// EmitProcessWarning return false, and that result alone decides whether
// EmitProcessWarningInMainIsolate logs. Text longer than V8's string limit is refused before its
// length is narrowed to int.
v8::MaybeLocal<v8::String> ToV8String(v8::Isolate* isolate,
                                      std::string_view text) {
  if (text.size() > static_cast<size_t>(v8::String::kMaxLength)) {
    return {};
  }
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()));
}

}  // namespace

bool EmitProcessWarning(v8::Isolate* isolate,
                        std::string_view message,
                        std::string_view type) {
  // The null test comes first because TryGetCurrent() gives null on a thread without an isolate.
  if (!isolate || !isolate->InContext() || isolate->IsExecutionTerminating()) {
    return false;
  }
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!node::GetCurrentEnvironment(context)) {
    return false;
  }
  // Declared before the property reads because a getter on the global or on process can throw too;
  // the exception ends here instead of reaching the caller.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> process;
  v8::Local<v8::Value> emit_warning;
  if (!context->Global()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate, "process"))
           .ToLocal(&process) ||
      !process->IsObject() ||
      !process.As<v8::Object>()
           ->Get(context,
                 v8::String::NewFromUtf8Literal(isolate, "emitWarning"))
           .ToLocal(&emit_warning) ||
      !emit_warning->IsFunction()) {
    return false;
  }
  v8::Local<v8::String> message_string;
  v8::Local<v8::String> type_string;
  if (!ToV8String(isolate, message).ToLocal(&message_string) ||
      !ToV8String(isolate, type).ToLocal(&type_string)) {
    return false;
  }
  v8::Local<v8::Value> arguments[] = {message_string, type_string,
                                      v8::String::Empty(isolate)};
  // An empty result means the call did not complete. A normal return of undefined is still a
  // non-empty handle and counts as success.
  return !emit_warning.As<v8::Function>()
              ->Call(context, process, 3, arguments)
              .IsEmpty();
}

void EmitProcessWarningInMainIsolate(std::string_view message,
                                     std::string_view type) {
  // The script isolate of this thread, if it has entered a context: the main
  // process's UI thread, or a renderer's main thread while Node runs there.
  if (EmitProcessWarning(v8::Isolate::TryGetCurrent(), message, type)) {
    return;
  }
  LOG(WARNING) << type << ": " << message;
}

}  // namespace vornelle
