// Dragging files out of a window: the window-side half of a page's request
// to drag files to the desktop or another application.
//
// The desktop's drag-and-drop loop is the engine's drag client here: the
// drag is recorded as a session (its data, image, source window and view,
// position and allowed operations) and answered at once with the outcome a
// test preset, so the call never nests a loop. UI thread.
#ifndef BROWSER_UI_DRAG_FILES_H_
#define BROWSER_UI_DRAG_FILES_H_

#include <vector>

#include "engine/base/native_path.h"
#include "engine/image/engine_image.h"

namespace engine {
class View;
}

namespace vornelle {

// Starts a drag of `files` (in order; the drag image shows the first one's
// name with `icon`) from `view`, at the cursor, allowing copy and move. A
// view in no window, a process without a drag client, and an empty list
// start nothing.
void DragFilesFromView(const std::vector<engine::NativePath>& files,
                       const engine::EngineImage& icon,
                       engine::View* view);

}  // namespace vornelle

#endif  // BROWSER_UI_DRAG_FILES_H_
