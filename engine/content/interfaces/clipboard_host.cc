// The checks of clipboard writes that arrive from other processes.
#include "engine/content/interfaces/clipboard_host.h"

#include "engine/base/utf_string_conversions.h"

namespace engine {

// Walks the batch in order and returns the first fault found, testing the running size before each
// item's format name.
std::string ValidateClipboardWrite(const ClipboardWriteParams& params) {
  if (params.items.size() > kMaxClipboardWriteItems)
    return "too many clipboard items";
  size_t bytes = 0;
  for (const ClipboardWriteItem& item : params.items) {
    // Text counts two bytes per UTF-16 unit: 3 units and a 5-byte url add 11.
    bytes += item.format.size() + item.text.size() * 2 + item.url.size() +
             item.data.size();
    // A total of exactly 64 MiB still passes.
    if (bytes > kMaxClipboardWriteBytes)
      return "clipboard write too large";
    switch (item.kind) {
      case ClipboardWriteKind::kData:
        if (!ClipboardFormat::Custom(item.format))
          return "clipboard format name is not printable ASCII";
        break;
      case ClipboardWriteKind::kWebData:
        if (item.format.empty() || !IsStringUTF8(item.format))
          return "page clipboard format name is empty or not UTF-8";
        break;
      // Other kinds have no name rule, though a format they carry has counted towards the size.
      default:
        break;
    }
  }
  return std::string();
}

}  // namespace engine
