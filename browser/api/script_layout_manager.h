// ScriptLayoutManager: a layout manager whose layouts a script function
// works out. The function gets the size bounds as {width, height}
// (Infinity for an unbounded side) and answers {size: {width, height},
// childLayouts: [{view, bounds, visible}]}; the manager gives each listed
// child its bounds and visibility, and the host prefers the answered size.
//
// Ownership: owned by its host view (View::SetLayoutManager). It keeps the
// function alive through a shared handle while it exists.
// Threading: UI thread only.
#ifndef BROWSER_API_SCRIPT_LAYOUT_MANAGER_H_
#define BROWSER_API_SCRIPT_LAYOUT_MANAGER_H_

#include <functional>

#include "common/shared_script_function.h"
#include "engine/base/weak_ptr.h"
#include "engine/views/layout_manager.h"
#include "v8.h"

namespace vornelle {

class JsView;

// Script-visible names of the layout function's argument and answer.
namespace script_layout_keys {
inline constexpr char kWidth[] = "width";
inline constexpr char kHeight[] = "height";
inline constexpr char kSize[] = "size";
inline constexpr char kChildLayouts[] = "childLayouts";
inline constexpr char kView[] = "view";
inline constexpr char kBounds[] = "bounds";
inline constexpr char kVisible[] = "visible";
}  // namespace script_layout_keys

// Calls `function` with the bounds and reads its answer. An answer that is
// not an object, or has no valid size, gives the empty layout (0 x 0, no
// children); a valid size with a child list that is not an array of valid
// entries gives that size and no children. Entries whose view is gone or is
// not (or no longer) a child of `host`'s view are dropped one by one. A
// function that throws gives the empty layout; its exception goes to the
// script environment's uncaught-exception handling.
engine::ProposedLayout RunScriptLayout(v8::Isolate* isolate,
                                       const SharedScriptFunction& function,
                                       const engine::WeakPtr<JsView>& host,
                                       const engine::SizeBounds& bounds);

class ScriptLayoutManager : public engine::LayoutManager {
 public:
  using Calculator =
      std::function<engine::ProposedLayout(const engine::SizeBounds&)>;

  explicit ScriptLayoutManager(Calculator calculator);
  ~ScriptLayoutManager() override;

  engine::ProposedLayout CalculateProposedLayout(
      const engine::SizeBounds& bounds) const;

  // engine::LayoutManager:
  void Layout(engine::View* host) override;
  engine::Size GetPreferredSize(const engine::View* host) const override;

 private:
  Calculator calculator_;
  engine::WeakPtrFactory<ScriptLayoutManager> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_API_SCRIPT_LAYOUT_MANAGER_H_
