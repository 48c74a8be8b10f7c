// One Node environment of a context, with the per-isolate data it was made
// from; shared by its owners and freed when the last lets go.
#ifndef COMMON_NODE_ENVIRONMENT_H_
#define COMMON_NODE_ENVIRONMENT_H_

#include <optional>

#include "v8.h"

namespace node {
class Environment;
class IsolateData;
}  // namespace node

namespace vornelle {

// The context's embedder-data slot that holds the environment's per-isolate
// data while the environment exists.
inline constexpr int kNodeIsolateDataContextSlot = 5;

// Created by NodeIntegration::CreateEnvironmentWithArgs and held through a
// shared pointer. Owners call node::Stop() on env() before releasing the last
// reference. Destroyed on the isolate's thread with the isolate locked.
class NodeEnvironment {
 public:
  NodeEnvironment(node::Environment* env,
                  v8::Isolate* isolate,
                  node::IsolateData* isolate_data,
                  v8::Local<v8::Context> context);
  NodeEnvironment(const NodeEnvironment&) = delete;
  NodeEnvironment& operator=(const NodeEnvironment&) = delete;
  // Clears the context's slot, frees the environment, then the per-isolate
  // data.
  ~NodeEnvironment();

  // The environment's process.exitCode when it is an integer (of 32 bits);
  // nullopt when it is anything else, or cannot be read (no process object,
  // a getter that throws, an environment that has stopped running script).
  // Reads in its own handle scope and the environment's context.
  std::optional<int> ReadProcessExitCode() const;

  node::Environment* env() const { return env_; }
  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const { return context_.Get(isolate_); }

 private:
  node::Environment* const env_;
  v8::Isolate* const isolate_;
  node::IsolateData* const isolate_data_;
  v8::Global<v8::Context> context_;
};

}  // namespace vornelle

#endif  // COMMON_NODE_ENVIRONMENT_H_
