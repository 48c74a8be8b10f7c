// Shortcut links as freedesktop desktop entries (.desktop files): the
// program to start with its arguments and folder, a description and an icon,
// with X-Vornelle-... keys for the fields no standard key holds.
#ifndef ENGINE_OS_OS_SHORTCUT_LINK_H_
#define ENGINE_OS_OS_SHORTCUT_LINK_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/native_path.h"

namespace engine {

// A 16-byte class identifier; all zero is "none".
struct ClassId {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4 = {};

  bool IsZero() const;
  friend bool operator==(const ClassId&, const ClassId&) = default;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal; the
// empty string for the zero identifier.
std::string ClassIdToString(const ClassId& id);
// The same form, braces optional, either letter case; std::nullopt for the
// empty string and anything else.
std::optional<ClassId> ParseClassId(std::string_view text);

struct ShortcutLinkProperties {
  // Bits of |fields|: which members were given (writing) or found (reading).
  enum Field : uint32_t {
    kTarget = 0x01,
    kWorkingDirectory = 0x02,
    kArguments = 0x04,
    kDescription = 0x08,
    kIcon = 0x10,  // the icon path and index together
    kAppId = 0x20,
    kToastActivatorClassId = 0x80,
  };

  NativePath target;
  NativePath working_directory;
  // The command-line text after the program, kept as given.
  std::string arguments;
  std::string description;
  NativePath icon;
  int32_t icon_index = 0;
  std::string app_id;
  ClassId toast_activator_class_id;
  uint32_t fields = 0;
};

enum class ShortcutLinkOperation {
  kCreate = 0,   // a new file, replacing one that exists
  kReplace = 1,  // an existing file, written anew with these fields alone
  kUpdate = 2,   // an existing file, these fields changed, the others kept
  kMaxValue = kUpdate,
};

// Blocking. False, with the reason in |error|, when the file cannot be read
// (replace, update) or written. Written atomically.
bool WriteShortcutLink(const NativePath& path,
                       const ShortcutLinkProperties& properties,
                       ShortcutLinkOperation operation,
                       std::string* error);

// Blocking. The fields the file's [Desktop Entry] group holds; std::nullopt
// when the file cannot be read or has no such group.
std::optional<ShortcutLinkProperties> ReadShortcutLink(const NativePath& path);

}  // namespace engine

#endif  // ENGINE_OS_OS_SHORTCUT_LINK_H_
