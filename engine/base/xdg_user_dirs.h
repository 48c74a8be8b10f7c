// The per-user folders a Linux desktop names in its user-dirs configuration
// file (desktop, documents, music, pictures, videos), read without a shell.
#ifndef ENGINE_BASE_XDG_USER_DIRS_H_
#define ENGINE_BASE_XDG_USER_DIRS_H_

#include <optional>
#include <string_view>

#include "engine/base/native_path.h"

namespace engine {

// The value of `variable` (for example "XDG_DESKTOP_DIR") in the text of a
// user-dirs file, resolved against `home`. Only the documented form counts: a
// line `NAME="value"` (spaces around it and a trailing comment allowed) whose
// quoted value, after backslash escapes, is "$HOME", "$HOME/..." or an
// absolute path. A value that is unquoted, relative, holds another `$` or a
// backquote (which a shell would expand) or is cut short is ignored, and so
// is every other line; the last valid line for `variable` wins. Nothing is
// run and nothing is expanded but the leading $HOME.
std::optional<NativePath> ParseXdgUserDir(std::string_view contents,
                                          std::string_view variable,
                                          const NativePath& home);

// The folder named by `variable` in the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, $XDG_CONFIG_HOME taken only when
// absolute, else `home`/.config/user-dirs.dirs), or `home`/`fallback_name`
// when the file is missing, unreadable, too large or has no valid line for
// it. Reads one small file; creates nothing. Any thread.
NativePath GetXdgUserDir(std::string_view variable,
                         std::string_view fallback_name,
                         const NativePath& home);

}  // namespace engine

#endif  // ENGINE_BASE_XDG_USER_DIRS_H_
