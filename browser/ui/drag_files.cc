// Dragging files out of a window through the engine's drag client.
#include "browser/ui/drag_files.h"

#include "engine/base/utf_string_conversions.h"
#include "engine/os/os_window_table.h"
#include "engine/views/drag_client.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/view.h"
#include "engine/views/widget.h"

namespace vornelle {

namespace {

// The cursor in screen coordinates (DIPs, as the toolkit's drags take it).
engine::Point CursorScreenPoint() {
  // The toolkit's screen is asked first, the window table second; with neither, the drag starts at
  // a default point instead of failing.
  if (engine::EngineScreen* screen = engine::GetScreenInstance())
    return screen->GetCursorScreenPoint();
  if (engine::OsWindowTable* table = engine::OsWindowTable::Get())
    return table->GetCursorPosition();
  return engine::Point();
}

}  // namespace

void DragFilesFromView(const std::vector<engine::NativePath>& files,
                       const engine::EngineImage& icon,
                       engine::View* view) {
  engine::Widget* root = view ? view->GetWidget() : nullptr;
  engine::ToolkitState* toolkit = engine::ToolkitState::Get();
  // A null view and a view outside any widget both end up as a null root, so one test covers them.
  // The empty list must be turned away here because front() below needs at least one element.
  if (!root || !toolkit || files.empty())
    return;
  engine::DragData data;
  data.image.display_name =
      engine::UTF8ToUTF16(files.front().BaseName().AsUTF8Unsafe());
  data.image.icon = icon.image_set();
  for (const engine::NativePath& file : files)
    data.files.push_back({file.AsUTF8Unsafe(), std::u16string()});
  toolkit->drag_client().StartDragAndDrop(
      data, root, CursorScreenPoint(), engine::kDragCopy | engine::kDragMove,
      view, engine::DragEventSource::kMouse);
}

}  // namespace vornelle
