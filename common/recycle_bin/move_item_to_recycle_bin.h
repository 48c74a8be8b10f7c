// Moves a file or directory to the user's trash (the freedesktop trash: the
// home trash for items on its device, the device's own trash directory for
// the others). Blocks on the file system: call it from a MayBlock task.
#ifndef VORNELLE_COMMON_RECYCLE_BIN_MOVE_ITEM_TO_RECYCLE_BIN_H_
#define VORNELLE_COMMON_RECYCLE_BIN_MOVE_ITEM_TO_RECYCLE_BIN_H_

#include <string>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"

namespace vornelle {

// True when |path| is now in the trash with its trash information written;
// otherwise false with |error| set to the reason and the item left in place.
bool MoveItemToRecycleBin(const engine::NativePath& path, std::string* error);

// As above with the home trash at |home_trash| instead of
// $XDG_DATA_HOME/Trash (~/.local/share/Trash without it).
bool MoveItemToTrash(const engine::NativePath& path,
                     const engine::NativePath& home_trash,
                     std::string* error);

// The home trash directory of the current user; empty when neither
// XDG_DATA_HOME nor HOME is set.
engine::NativePath GetHomeTrashDirectory();

// Runs MoveItemToRecycleBin on the thread pool and |callback| with (success,
// error text) once, on the calling sequence, after it has finished. Needs a
// running pool and a current sequenced task runner.
void MoveItemToRecycleBinAsync(
    const engine::NativePath& path,
    engine::OnceCallback<void(bool, const std::string&)> callback);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECYCLE_BIN_MOVE_ITEM_TO_RECYCLE_BIN_H_
