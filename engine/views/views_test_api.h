// ViewsTestApi: what tests read of the toolkit and the inputs they fire: view
// trees with bounds and focus, registered accelerators, the running menus
// (choosing an item with event flags, cancelling) and drags with preset
// outcomes. Stateless; every call reads the live objects. UI thread.
#ifndef ENGINE_VIEWS_VIEWS_TEST_API_H_
#define ENGINE_VIEWS_VIEWS_TEST_API_H_

#include <string>
#include <vector>

#include "engine/geometry/point.h"
#include "engine/views/drag_client.h"

namespace engine {

class Button;
class FocusManager;
class MenuRunner;
class View;
class Widget;

class ViewsTestApi {
 public:
  // One line per view, indented two spaces per level:
  //   "Button id=3 0,0 80x16 focused" (plus "hidden", "disabled", "focusable")
  static std::string DescribeViewTree(const View* root);
  // "Ctrl+S", one entry per registered accelerator, in order.
  static std::vector<std::string> DescribeAccelerators(
      const FocusManager& focus_manager);

  // One line per live widget, in the order they were made:
  //   "main window 0x10000 10,20 300x200 visible active maximized"
  static std::vector<std::string> DescribeWidgets();
  // Runs the closes that Widget::Close left for a later task, now.
  static void FlushPendingCloses();

  // Presses |button| as a click with |event_flags| would (a menu button's
  // press opens its menu). False when the button is disabled.
  static bool PressButton(Button* button, int event_flags);

  // The newest running menu, or null (also without a ToolkitState).
  static MenuRunner* GetActiveMenu();
  // Chooses |command_id| in the newest running menu with |event_flags|;
  // false when no menu runs or the item cannot be chosen.
  static bool ChooseMenuItem(int command_id, int event_flags);
  // Moves the pointer to |screen_point| outside the newest running menu (its
  // delegate may switch to a sibling menu); false when no menu runs.
  static bool MovePointerOutsideActiveMenu(const Point& screen_point);
  // Cancels every running menu, newest first.
  static void CancelAllMenus();

  // The outcome the next drags get (DragOperation bits).
  static void SetDragOutcome(int operation);
  // Runs a drag from |source| through the drag client and returns its
  // outcome; kDragNone without a ToolkitState.
  static int RunDrag(const DragData& data,
                     Widget* source,
                     const Point& screen_location,
                     int allowed_operations);
};

}  // namespace engine

#endif  // ENGINE_VIEWS_VIEWS_TEST_API_H_
