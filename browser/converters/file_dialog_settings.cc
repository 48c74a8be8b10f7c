// File dialog settings record.
#include "browser/converters/file_dialog_settings.h"

namespace vornelle {

// Defaults the record's special members out of line; with no move operations declared, moving a
// FileDialogSettings copies it.
FileDialogSettings::FileDialogSettings() = default;
FileDialogSettings::~FileDialogSettings() = default;
FileDialogSettings::FileDialogSettings(const FileDialogSettings&) = default;
FileDialogSettings& FileDialogSettings::operator=(const FileDialogSettings&) =
    default;

}  // namespace vornelle
