// The test-only event target and its installation.
#include "common/test/event_emission_test_binding.h"

#include <string>

#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/native_function.h"
#include "engine/base/check.h"
#include "engine/binding/binding_wrappable.h"

namespace vornelle::test {

namespace {

// Lets script set off event emission that starts in native code. Script calls
// createTestEventTarget() and gets the wrapper of a new native object; calling emitFromNative on
// it enters EmitFromNative(), which emits on that same wrapper and returns the outcome to script.
// The installer works in a fixed order: it fills the module's exports, makes them global, passes
// in Node's prototype by script, and only then offers the factory.
class TestEventTarget : public engine::BindingWrappable {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {
      "TestEventTarget"};

  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  bool EmitFromNative(v8::Isolate* isolate,
                      const std::string& name,
                      v8::Local<v8::Value> first,
                      v8::Local<v8::Value> second) {
    // The call arrived through a wrapper, so one already exists; emitting on it reaches the
    // listeners script added to that object.
    return EmitPreventableEvent(isolate, GetExistingWrapper(isolate), name,
                                first, second);
  }

 private:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override {
    engine::BindingTemplateBuilder builder =
        CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
    builder.SetMethod("emitFromNative", &TestEventTarget::EmitFromNative);
    return builder;
  }
};

}  // namespace

void InstallEventEmissionTestBinding(NodeTestEnvironment& environment) {
  v8::Isolate* isolate = environment.isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment.context();
  v8::Local<v8::Object> exports = v8::Object::New(isolate);
  InitializeEventEmitterModule(exports, v8::Undefined(isolate), context,
                               nullptr);
  environment.SetGlobal("eventEmitterModule", exports);
  std::string exception;
  // Needs the global set just above and the `require` that the environment's bootstrap script
  // provides. An empty result means the script threw, and `exception` then holds the text for the
  // CHECK message.
  CHECK(!environment
             .RunScript("eventEmitterModule.setEventEmitterPrototype("
                        "require('events').EventEmitter.prototype)",
                        &exception)
             .IsEmpty())
      << exception;
  environment.SetGlobal(
      "createTestEventTarget",
      CreateFunctionFromNativeCallback(isolate, [](ScriptArguments* arguments) {
        v8::Local<v8::Object> wrapper;
        // No C++ owner is kept here: the object is deleted when its wrapper is collected. If no
        // wrapper can be made, no return value is set.
        if ((new TestEventTarget())
                ->GetWrapper(arguments->isolate())
                .ToLocal(&wrapper))
          arguments->SetReturnValue(wrapper);
      }));
}

}  // namespace vornelle::test
