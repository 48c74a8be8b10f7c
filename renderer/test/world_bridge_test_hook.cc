// The test renderer's world set-up for the world bridge.
#include "renderer/test/world_bridge_test_hook.h"

#include "engine/content/test/content_test_child.h"
#include "renderer/context_bridge_module.h"
#include "v8.h"

namespace vornelle::test {
namespace {

// Hooks into script context creation so that a frame's worlds get their test globals before tests
// use them. InstallWorldBridgeTestHook registers SetUpWorld, which picks by world id what to build
// and publishes it through SetGlobal. NativeAdd converts its arguments as script would, so a
// missing one makes the sum NaN.
void NativeAdd(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  double a = info[0]->NumberValue(context).FromMaybe(0);
  double b = info[1]->NumberValue(context).FromMaybe(0);
  info.GetReturnValue().Set(a + b);
}

// A failed string creation or property set ends the process here, so a test never runs with the
// global silently missing.
void SetGlobal(v8::Local<v8::Context> context,
               const char* name,
               v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  context->Global()
      ->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(),
            value)
      .Check();
}

void SetUpWorld(engine::RendererFrame* frame,
                v8::Local<v8::Context> context,
                int world_id) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(context);
  // World 0 returns early, so the bridge module is not initialized there.
  if (world_id == 0) {
    SetGlobal(context, "testNativeAdd",
              v8::Function::New(context, &NativeAdd).ToLocalChecked());
    return;
  }
  v8::Local<v8::Object> exports = v8::Object::New(isolate);
  InitializeWorldBridgeModule(exports, v8::Undefined(isolate), context,
                              nullptr);
  SetGlobal(context, "worldBridge", exports);
}

}  // namespace

void InstallWorldBridgeTestHook() {
  engine::test::SetScriptContextHookForTesting(&SetUpWorld);
}

}  // namespace vornelle::test
