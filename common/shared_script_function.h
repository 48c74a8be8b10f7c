// A reference-counted handle through which native code keeps a script function
// it will call later, copyable and releasable on any thread.
#ifndef VORNELLE_COMMON_SHARED_SCRIPT_FUNCTION_H_
#define VORNELLE_COMMON_SHARED_SCRIPT_FUNCTION_H_

#include "v8.h"

namespace vornelle {

// The function stays reachable (a strong handle) while any copy exists. Copies
// may be made and dropped on any thread (the count is atomic); the script
// handle itself is reset only on the isolate's thread: when the last copy goes
// in the main process off the UI thread, the reset is posted to the UI thread.
// Create, IsAlive and NewHandle are for the isolate's thread.
class SharedScriptFunction {
 public:
  // An empty handle.
  SharedScriptFunction() = default;
  static SharedScriptFunction Create(v8::Isolate* isolate,
                                     v8::Local<v8::Function> function);

  SharedScriptFunction(const SharedScriptFunction& other);
  SharedScriptFunction& operator=(const SharedScriptFunction& other);
  SharedScriptFunction(SharedScriptFunction&& other) noexcept;
  SharedScriptFunction& operator=(SharedScriptFunction&& other) noexcept;
  ~SharedScriptFunction();

  // Another handle on the same function.
  SharedScriptFunction Copy() const;
  // Drops this handle (it becomes empty); the last one frees the record.
  void Release();

  // True while this handle holds a function.
  bool IsAlive() const;
  // The function, or empty.
  v8::Local<v8::Function> NewHandle(v8::Isolate* isolate) const;

 private:
  struct Record;
  static void DeleteRecord(Record* record);

  Record* record_ = nullptr;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_SHARED_SCRIPT_FUNCTION_H_
