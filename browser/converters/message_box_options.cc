// Message box options record.
#include "browser/converters/message_box_options.h"

namespace vornelle {

// Defines the record's constructors, destructor and copy assignment out of line, each defaulted,
// so copies are made member by member.
MessageBoxOptions::MessageBoxOptions() = default;
MessageBoxOptions::~MessageBoxOptions() = default;
MessageBoxOptions::MessageBoxOptions(const MessageBoxOptions&) = default;
MessageBoxOptions& MessageBoxOptions::operator=(const MessageBoxOptions&) =
    default;

}  // namespace vornelle
