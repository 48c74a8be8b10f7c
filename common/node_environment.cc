// Shared ownership of a Node environment.
#include "common/node_environment.h"

#include "node.h"

namespace vornelle {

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
      context_.Get(isolate_)->SetAlignedPointerInEmbedderData(
          kNodeIsolateDataContextSlot, nullptr);
      context_.Reset();
    }
  }
  node::FreeEnvironment(env_);
  node::FreeIsolateData(isolate_data_);
}

}  // namespace vornelle
