// Test support for the binding kit: process-wide V8 set-up and a fixture with a
// plain isolate (no Node environment), its binding data and one entered
// context.
#ifndef ENGINE_BINDING_TEST_BINDING_TEST_ISOLATE_H_
#define ENGINE_BINDING_TEST_BINDING_TEST_ISOLATE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/binding/binding_per_isolate_data.h"
#include "gtest/gtest.h"
#include "node.h"
#include "v8.h"

struct uv_loop_s;

namespace engine::test {

// Once per test binary, from main (V8 runs with --expose-gc).
void InitializeV8ForBindingTests();
void ShutdownV8ForBindingTests();

class BindingTest : public ::testing::Test {
 protected:
  BindingTest();
  ~BindingTest() override;

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const { return context_.Get(isolate_); }

  // Runs a script that must not throw (a throw fails the test and gives
  // undefined).
  v8::Local<v8::Value> Run(std::string_view source);
  std::string RunToString(std::string_view source);
  // "Name: message" of what the script throws; empty (and a failure) when it
  // does not throw.
  std::string RunExpectingException(std::string_view source);
  void SetGlobal(std::string_view name, v8::Local<v8::Value> value);
  // Full collections, twice, with the posted tasks run in between.
  void CollectGarbage();
  // Destroys the binding data early (as the isolate's owner does before
  // disposal).
  void DisposeBindingData() { per_isolate_data_.reset(); }

 private:
  std::unique_ptr<uv_loop_s> loop_;
  node::ArrayBufferAllocator* allocator_ = nullptr;
  v8::Isolate* isolate_ = nullptr;
  std::optional<v8::Isolate::Scope> isolate_scope_;
  std::optional<v8::HandleScope> handle_scope_;
  v8::Global<v8::Context> context_;
  std::optional<v8::Context::Scope> context_scope_;
  std::unique_ptr<BindingPerIsolateData> per_isolate_data_;
};

}  // namespace engine::test

#endif  // ENGINE_BINDING_TEST_BINDING_TEST_ISOLATE_H_
