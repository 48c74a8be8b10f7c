// Moves a file or directory to the user's trash (the freedesktop trash: the
// home trash for items on its device, the device's own trash directory for
// the others). Blocks on the file system: call it from a MayBlock task.
#ifndef ENGINE_OS_OS_TRASH_H_
#define ENGINE_OS_OS_TRASH_H_

#include <string>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"

namespace engine {

// True when |path| is now in the trash with its trash information written;
// otherwise false with |error| set to the reason and the item left in place.
bool MoveItemToRecycleBin(const NativePath& path, std::string* error);

// As above with the home trash at |home_trash| instead of
// $XDG_DATA_HOME/Trash (~/.local/share/Trash without it).
bool MoveItemToTrash(const NativePath& path,
                     const NativePath& home_trash,
                     std::string* error);

// The home trash directory of the current user; empty when neither
// XDG_DATA_HOME nor HOME is set.
NativePath GetHomeTrashDirectory();

// Runs MoveItemToRecycleBin on the thread pool and |callback| with (success,
// error text) once, on the calling sequence, after it has finished. Needs a
// running pool and a current sequenced task runner.
void MoveItemToRecycleBinAsync(
    const NativePath& path,
    OnceCallback<void(bool, const std::string&)> callback);

}  // namespace engine

#endif  // ENGINE_OS_OS_TRASH_H_
