// The kit's conversion error.
#include "engine/binding/binding_function_template.h"

#include <string>

namespace engine {

// Picks the TypeError for a failed conversion, naming the expected class when the options supply
// one.
void ThrowBindingConversionError(BindingArgumentCursor& cursor,
                                 const BindingInvokerOptions& options,
                                 int index) {
  // Without holder_is_first, index 0 is an ordinary parameter and gets the argument error.
  if (index == 0 && options.holder_is_first) {
    if (options.holder_type_name) {
      cursor.ThrowTypeError(std::string(kBindingIllegalReceiverPrefix) +
                            options.holder_type_name + ".");
    } else {
      cursor.ThrowTypeError(kBindingIllegalReceiverText);
    }
    return;
  }
  cursor.ThrowArgumentError();
}

}  // namespace engine
