// The crash-support module, empty on this platform.
#include "common/api/crash_support_module.h"

namespace vornelle {

void InitializeCrashSupportModule(v8::Local<v8::Object> exports,
                                  v8::Local<v8::Value> module,
                                  v8::Local<v8::Context> context,
                                  void* priv) {}

}  // namespace vornelle
