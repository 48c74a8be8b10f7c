// ViewsDelegate: the embedder's hooks into the views toolkit (the runtime
// derives its views delegate from it). The defaults answer as a toolkit with
// no embedder would; the base also records the accessibility events views
// announce, so tests and the runtime can read them.
//
// A registered instance (process_wide.h): the one live delegate of the
// process, made at toolkit initialisation by the embedder, which owns it.
// UI thread.
#ifndef ENGINE_VIEWS_VIEWS_DELEGATE_H_
#define ENGINE_VIEWS_VIEWS_DELEGATE_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/os/os_display_configuration.h"
#include "engine/os/os_taskbar.h"

#include "engine/views/accessibility.h"
#include "engine/views/widget.h"

namespace engine {

class View;

// One announced accessibility event.
struct AxEventRecord {
  // The view's class name and accessible name when it announced the event
  // (the view itself may be gone by the time the record is read).
  std::string class_name;
  std::u16string name;
  AxRole role = AxRole::kNone;
  AxEvent event = AxEvent::kNone;
};

// Edges of a monitor that carry an auto-hiding app bar.
inline constexpr int kAutohideEdgeTop = 0x1;
inline constexpr int kAutohideEdgeLeft = 0x2;
inline constexpr int kAutohideEdgeBottom = 0x4;
inline constexpr int kAutohideEdgeRight = 0x8;

class ViewsDelegate {
 public:
  ViewsDelegate();
  ViewsDelegate(const ViewsDelegate&) = delete;
  ViewsDelegate& operator=(const ViewsDelegate&) = delete;
  virtual ~ViewsDelegate();

  // The live delegate, or null.
  static ViewsDelegate* GetInstance();

  // Before a widget makes its window: the embedder may change the
  // parameters (give its own desktop host, mark the window frameless...).
  virtual void OnBeforeWidgetInit(Widget::InitParams* params) {}

  // The icons a window without its own shows (title bar and task switcher,
  // and the small one); none by default.
  virtual std::optional<OsIcon> GetDefaultWindowIcon() const;
  virtual std::optional<OsIcon> GetSmallWindowIcon() const;

  // The kAutohideEdge* bits of `monitor`, answered at once; when a later
  // look finds another answer, |callback| runs and the toolkit asks again.
  // The default: no edges, and the callback is dropped.
  virtual int GetAppbarAutohideEdges(OsMonitorHandle monitor,
                                     OnceClosure callback);

  // A view announced |event|; the base records it.
  virtual void NotifyAccessibilityEvent(View* view, AxEvent event);

  const std::vector<AxEventRecord>& accessibility_events() const {
    return accessibility_events_;
  }
  void ClearAccessibilityEvents() { accessibility_events_.clear(); }

 private:
  std::vector<AxEventRecord> accessibility_events_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_VIEWS_DELEGATE_H_
