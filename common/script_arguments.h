// The runtime's argument cursor, its conversion errors and the thrower API
// methods use.
#ifndef VORNELLE_COMMON_SCRIPT_ARGUMENTS_H_
#define VORNELLE_COMMON_SCRIPT_ARGUMENTS_H_

#include <cstddef>
#include <string_view>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_callback_holder.h"
#include "v8.h"

namespace vornelle {

// Invoker options of the runtime's dispatchers (same shape as the kit's).
using ScriptInvokerOptions = engine::BindingInvokerOptions;

// Fixed texts of the runtime's argument errors.
inline constexpr char kObjectDestroyedError[] = "Object has been destroyed";
inline constexpr char kIllegalReceiverPrefix[] =
    "Illegal invocation: the receiver is not an instance of the class ";
inline constexpr char kIllegalReceiverError[] = "Illegal invocation";
inline constexpr char kIllegalConstructorError[] = "Illegal constructor";

// A BindingArgumentCursor that also remembers whether the call has thrown
// already, so that a reader that threw its own error (the destroyed receiver)
// is not overwritten by the generic conversion error.
class ScriptArguments : public engine::BindingArgumentCursor {
 public:
  using engine::BindingArgumentCursor::BindingArgumentCursor;

  // The kit's argument error for the argument being read: unless this is a
  // property access, first moves past the next argument when there is one (for
  // readers that failed before taking it).
  void ThrowArgumentError();
  // Throws an Error (not a TypeError) with `message` (UTF-8).
  void ThrowErrorWithMessage(std::string_view message);
  // Throws a TypeError with `message`.
  void ThrowTypeErrorWithMessage(std::string_view message);

  bool has_thrown() const { return has_thrown_; }

 private:
  bool has_thrown_ = false;
};

// The conversion error for the parameter at `index`: the wrong-receiver
// TypeError (the 65-character prefix and the class name, or the 18-character
// text without one) when the receiver of a holder-first call failed; otherwise
// the kit's argument error, without moving the index.
void ThrowArgumentConversionError(ScriptArguments& arguments,
                                  const ScriptInvokerOptions& options,
                                  int index);

// Throws the TypeError "The <first|second|...> argument (<name>) must be
// <type>" for the argument at `index` (from 0).
void ThrowArgumentType(ScriptArguments* arguments,
                       size_t index,
                       const char* name,
                       const char* type);

// Throws API methods' own messages. Throws nothing while the isolate is
// terminating script execution (the termination is already pending).
class ErrorThrower {
 public:
  // A null isolate means the isolate that is current when the error is thrown.
  explicit ErrorThrower(v8::Isolate* isolate = nullptr);

  v8::Isolate* GetIsolate() const;
  void ThrowError(std::string_view message) const;
  void ThrowTypeError(std::string_view message) const;

 private:
  v8::Isolate* isolate_;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_SCRIPT_ARGUMENTS_H_
