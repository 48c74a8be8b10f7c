// Shared ownership of a Node environment.
#include "common/node_environment.h"

#include "node.h"

namespace vornelle {

// Holds the context in a Global, so it outlasts the caller's handle scope; the raw environment and
// per-isolate data pointers are freed by the destructor.
NodeEnvironment::NodeEnvironment(node::Environment* env,
                                 v8::Isolate* isolate,
                                 node::IsolateData* isolate_data,
                                 v8::Local<v8::Context> context)
    : env_(env),
      isolate_(isolate),
      isolate_data_(isolate_data),
      context_(isolate, context) {}

NodeEnvironment::~NodeEnvironment() {
  {
    v8::HandleScope scope(isolate_);
    if (!context_.IsEmpty()) {
      // The context can outlive this object, so its slot must not keep pointing at the data freed
      // below.
      context_.Get(isolate_)->SetAlignedPointerInEmbedderData(
          kNodeIsolateDataContextSlot, nullptr);
      context_.Reset();
    }
  }
  // Teardown of the environment still uses the per-isolate data, so that goes last.
  node::FreeEnvironment(env_);
  node::FreeIsolateData(isolate_data_);
}

std::optional<int> NodeEnvironment::ReadProcessExitCode() const {
  v8::HandleScope scope(isolate_);
  if (context_.IsEmpty())
    return std::nullopt;
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  // Swallows what a getter throws, leaving no exception pending for the caller.
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> process;
  if (!context->Global()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate_, "process"))
           .ToLocal(&process) ||
      !process->IsObject()) {
    return std::nullopt;
  }
  v8::Local<v8::Value> code;
  // Nothing is coerced: 3 gives 3, while undefined, "3", 2.5 and 2147483648 give nullopt.
  if (!process.As<v8::Object>()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate_, "exitCode"))
           .ToLocal(&code) ||
      !code->IsInt32()) {
    return std::nullopt;
  }
  return code.As<v8::Int32>()->Value();
}

}  // namespace vornelle
