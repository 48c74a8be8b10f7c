// Test support for code that runs inside a real V8 isolate with a Node
// environment: the process-wide Node initialisation, a per-test environment and
// the gtest fixture built on it.
#ifndef VORNELLE_COMMON_TEST_NODE_TEST_ENVIRONMENT_H_
#define VORNELLE_COMMON_TEST_NODE_TEST_ENVIRONMENT_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/binding/binding_per_isolate_data.h"
#include "gtest/gtest.h"
#include "node.h"
#include "v8.h"

namespace vornelle::test {

// Initialises Node and V8 for the whole process (once; later calls do nothing).
// V8 runs with
// --expose-gc so that tests can force collections. Test and benchmark mains
// call it before running anything and ShutdownNodeForTesting() at the very end.
void InitializeNodeForTesting();
void ShutdownNodeForTesting();

// The process's Node platform; InitializeNodeForTesting() must have run.
node::MultiIsolatePlatform* GetNodeTestPlatform();

// One isolate with the binding kit's per-isolate data, its Node context and a
// loaded Node environment, locked and entered on the creating thread for the
// life of the object (a HandleScope and the context stay open too, so handles
// made by the owner live until it is destroyed; code that wants objects
// collected must create them inside a HandleScope of its own). Not copyable;
// one per thread at a time.
//
// The environment's global object carries `require` (resolving from the current
// directory) and `uncaughtExceptions`, an array that collects the text of every
// exception Node reports as uncaught, so a test can look at them instead of the
// process ending.
class NodeTestEnvironment {
 public:
  NodeTestEnvironment();
  ~NodeTestEnvironment();

  NodeTestEnvironment(const NodeTestEnvironment&) = delete;
  NodeTestEnvironment& operator=(const NodeTestEnvironment&) = delete;

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const;
  node::Environment* env() const;
  struct uv_loop_s* event_loop() const;

  // Compiles and runs `source` as a classic script in the Node context, inside
  // a Node callback scope, so that Node's tick queue and the microtasks run
  // before it returns. On an exception the result is empty and `exception`
  // (when given) receives "Name: message".
  v8::MaybeLocal<v8::Value> RunScript(std::string_view source,
                                      std::string* exception = nullptr);

  // Runs the event loop and the platform's tasks for this isolate until neither
  // has work left.
  void SpinLoop();

  // Forces full collections (twice, so that objects freed by weak callbacks of
  // the first go too) and runs the platform tasks they posted.
  void CollectGarbage();

  // Sets a property on the context's global object.
  void SetGlobal(std::string_view name, v8::Local<v8::Value> value);

  // The texts collected in `uncaughtExceptions`, emptying the array.
  std::vector<std::string> TakeUncaughtExceptions();

 private:
  std::unique_ptr<node::CommonEnvironmentSetup> setup_;
  v8::Isolate* isolate_ = nullptr;
  // Opened in the constructor in this order and closed in reverse in the
  // destructor.
  std::optional<v8::Locker> locker_;
  std::optional<v8::Isolate::Scope> isolate_scope_;
  std::optional<v8::HandleScope> handle_scope_;
  std::optional<v8::Context::Scope> context_scope_;
  std::unique_ptr<engine::BindingPerIsolateData> binding_data_;
  v8::Global<v8::Function> remove_test_globals_;
};

// gtest fixture: every test gets a fresh NodeTestEnvironment, with shorthands
// for it.
class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  NodeTestEnvironment& node_env() { return *environment_; }
  v8::Isolate* isolate() const { return environment_->isolate(); }
  v8::Local<v8::Context> context() const { return environment_->context(); }

  // Runs a script that must not throw (a throw is a test failure; the result is
  // then undefined).
  v8::Local<v8::Value> Run(std::string_view source);
  // Runs a script and returns its result as UTF-8 text (String(result)).
  std::string RunToString(std::string_view source);
  // Runs a script that must throw and returns "Name: message" of the exception
  // (empty, and a test failure, when it does not throw).
  std::string RunExpectingException(std::string_view source);

  // A script string.
  v8::Local<v8::String> Str(std::string_view text) const;

 private:
  std::unique_ptr<NodeTestEnvironment> environment_;
};

}  // namespace vornelle::test

#endif  // VORNELLE_COMMON_TEST_NODE_TEST_ENVIRONMENT_H_
