// Small script functions the native side calls on every event, made once by
// running a source in a context and kept for the isolate's last such context.
#ifndef COMMON_SCRIPT_FUNCTION_SET_H_
#define COMMON_SCRIPT_FUNCTION_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/binding/binding_per_isolate_data.h"
#include "v8.h"

namespace vornelle {

// Owned by the isolate's binding data, on the isolate's thread. A set is made
// anew when asked for in another context than last time (the main process
// asks in its one main context).
class ScriptFunctionSet : public engine::BindingPerIsolateData::UserData {
 public:
  // The calling thread's slot for the set of a kind found last (cleared
  // when that set goes): a thread_local of the kind's file.
  using LastSetSlot = ScriptFunctionSet*& (*)();

  // What a kind of set needs: its key in the isolate's data, the source whose
  // value is an array of functions, and its slot.
  struct Kind {
    const void* key;
    std::string (*make_source)();
    LastSetSlot last;
  };

  // The set of `kind` for `context`; null when the context has no Node
  // environment, the isolate has no binding data or the source did not give
  // an array of functions (nothing is kept then).
  static ScriptFunctionSet* For(v8::Isolate* isolate,
                                v8::Local<v8::Context> context,
                                const Kind& kind);

  ScriptFunctionSet(v8::Isolate* isolate, LastSetSlot last);
  ScriptFunctionSet(const ScriptFunctionSet&) = delete;
  ScriptFunctionSet& operator=(const ScriptFunctionSet&) = delete;
  ~ScriptFunctionSet() override;

  // The function at `index`, which must be below size().
  v8::Local<v8::Function> Get(size_t index) const {
    return functions_[index].Get(isolate_);
  }
  size_t size() const { return functions_.size(); }

 private:
  bool Make(v8::Local<v8::Context> context, const std::string& source);

  v8::Isolate* const isolate_;
  const LastSetSlot last_;
  v8::Global<v8::Context> context_;
  std::vector<v8::Global<v8::Function>> functions_;
};

// The source of `count + 2` function expressions, separated by commas: the
// template `function_source` with PARAMETERS and ARGUMENTS replaced by the
// lists of 0, 1, ... `count` fixed parameters (", a0, a1"), then by a rest
// parameter (", ...args"). An event of n arguments takes the function at n,
// or the last one when n is above `count`: no rest array and no spread per
// event.
std::string FixedArityFunctions(std::string_view function_source,
                                int32_t count);

// The index of the function FixedArityFunctions() made for `arity` arguments.
inline size_t FixedArityIndex(int32_t arity, int32_t count) {
  if (arity < 0)
    return 0;
  return static_cast<size_t>(arity > count ? count + 1 : arity);
}

}  // namespace vornelle

#endif  // COMMON_SCRIPT_FUNCTION_SET_H_
