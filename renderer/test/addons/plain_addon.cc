// An add-on registered the old way, so not context aware: answer() gives 7.
#include "node.h"

namespace {

void Answer(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(7);
}

void Initialize(v8::Local<v8::Object> exports) {
  NODE_SET_METHOD(exports, "answer", Answer);
}

}  // namespace

NODE_MODULE(plain_addon, Initialize)
