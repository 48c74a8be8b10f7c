// The text form of keyboard accelerators ("CommandOrControl+Shift+Z"): tokens
// joined by "+", modifiers and one key, names as KeyboardCodeFromString reads
// them.
#ifndef VORNELLE_COMMON_CONVERTERS_ACCELERATOR_PARSER_H_
#define VORNELLE_COMMON_CONVERTERS_ACCELERATOR_PARSER_H_

#include <string_view>

#include "engine/content/common/keyboard_accelerator.h"

namespace vornelle {

// Parses |text| into |accelerator|. Tokens are trimmed of white space and
// empty ones dropped; Shift, Control, Alt, the Windows key and AltGr add their
// modifier, a character typed with Shift adds Shift, and any other token is the
// key (the last one wins, and an unknown one leaves no key). False, with a log
// line and |accelerator| untouched, for text that is not ASCII or has no key.
bool ParseAcceleratorText(std::string_view text,
                          engine::KeyboardAccelerator* accelerator);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_ACCELERATOR_PARSER_H_
