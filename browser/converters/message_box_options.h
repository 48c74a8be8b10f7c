// The options of a message box as the dialog module reads them from script.
// The message box code that shows them comes with the dialogs work; this is
// the form the converter fills.
#ifndef BROWSER_CONVERTERS_MESSAGE_BOX_OPTIONS_H_
#define BROWSER_CONVERTERS_MESSAGE_BOX_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/scaled_image_set.h"

namespace vornelle {

class ShellWindow;

struct MessageBoxOptions {
  MessageBoxOptions();
  ~MessageBoxOptions();
  MessageBoxOptions(const MessageBoxOptions&);
  MessageBoxOptions& operator=(const MessageBoxOptions&);

  // The window the box is modal to; not owned, null for none.
  ShellWindow* parent_window = nullptr;
  // The kind of box (none, information, error, question, warning), as the
  // dialog module numbers it.
  int32_t type = 0;
  std::vector<std::string> buttons;
  // Identifies the box so script can close it early.
  std::optional<int32_t> dialog_id;
  // Indices into |buttons|.
  int32_t default_id = 0;
  int32_t cancel_id = 0;
  // Show the buttons as buttons rather than command links.
  bool no_link = false;
  std::string title;
  std::string message;
  std::string detail;
  std::string checkbox_label;
  bool checkbox_checked = false;
  engine::ScaledImageSet icon;
  // The width of the text area in device-independent pixels; 0 for the
  // default.
  int32_t text_width = 0;
};

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_MESSAGE_BOX_OPTIONS_H_
