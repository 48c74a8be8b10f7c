// A context-aware add-on: answer() gives 42.
#include "node.h"

namespace {

void Answer(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(42);
}

}  // namespace

NODE_MODULE_INIT(/* exports, module, context */) {
  // The macro's body can run once for each context that loads the add-on, so everything is built
  // from the given `context` and nothing is kept static.
  v8::Isolate* isolate = context->GetIsolate();
  exports
      ->Set(context, v8::String::NewFromUtf8Literal(isolate, "answer"),
            v8::FunctionTemplate::New(isolate, Answer)
                ->GetFunction(context)
                .ToLocalChecked())
      .Check();
}
