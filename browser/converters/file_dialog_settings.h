// The settings of the native open and save dialogs as script gives them. The
// dialogs themselves come with the dialogs work; this is the form the
// converter fills.
#ifndef BROWSER_CONVERTERS_FILE_DIALOG_SETTINGS_H_
#define BROWSER_CONVERTERS_FILE_DIALOG_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/native_path.h"

namespace vornelle {

class ShellWindow;

// One entry of the dialog's file-type list: a label and the extensions it
// matches (without dots; "*" for any).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;

  bool operator==(const FileFilter&) const = default;
};

struct FileDialogSettings {
  FileDialogSettings();
  ~FileDialogSettings();
  FileDialogSettings(const FileDialogSettings&);
  FileDialogSettings& operator=(const FileDialogSettings&);

  // Not owned; null for a dialog without parent.
  ShellWindow* parent_window = nullptr;
  std::string title;
  std::string message;
  std::string button_label;
  std::string name_field_label;
  engine::NativePath default_path;
  std::vector<FileFilter> filters;
  // The dialog's property flags (open files, directories, multiple
  // selections...), as script passes them.
  int32_t properties = 0;
  bool shows_tag_field = true;
  // Keep sandbox-scoped bookmarks of the chosen files where the platform has
  // them; no effect on Linux.
  bool security_scoped_bookmarks = false;
};

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_FILE_DIALOG_SETTINGS_H_
