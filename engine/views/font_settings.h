// FontSettings: the process's font defaults as the embedder adjusts them
// (the smallest size pages may use, and the embedder's own adjustment of the
// default font list); text layout reads them once pages are laid out.
#ifndef ENGINE_VIEWS_FONT_SETTINGS_H_
#define ENGINE_VIEWS_FONT_SETTINGS_H_

#include "engine/base/callback.h"

namespace engine {

// Process-wide, set once on the UI thread during start-up.
class FontSettings {
 public:
  FontSettings() = delete;

  // `adjust_default_font` adjusts the default font list; `minimum_font_size`
  // answers the smallest font size in pixels. Either may be null.
  static void SetCallbacks(RepeatingClosure adjust_default_font,
                           RepeatingCallback<int()> minimum_font_size);

  // The embedder's answer, or 0 when it gave none.
  static int GetMinimumFontSize();
};

// The engine's own adjustment of the default font list (nothing to adjust
// until text is laid out).
void AdjustDefaultFont();

}  // namespace engine

#endif  // ENGINE_VIEWS_FONT_SETTINGS_H_
