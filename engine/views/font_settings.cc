// The process's font defaults and the engine's font adjustment.
#include "engine/views/font_settings.h"

#include <utility>

#include "engine/base/no_destructor.h"

namespace engine {

namespace {

// Keeps one process-wide pair of embedder callbacks, which SetCallbacks replaces and
// GetMinimumFontSize reads. The minimum is asked for afresh on each call and not cached, so two
// calls may get different answers. No lock guards the pair, so setting it must not overlap with a
// read on another thread.
struct Callbacks {
  RepeatingClosure adjust_default_font;
  RepeatingCallback<int()> minimum_font_size;
};

Callbacks& GetCallbacks() {
  static NoDestructor<Callbacks> callbacks;
  return *callbacks;
}

}  // namespace

// static
void FontSettings::SetCallbacks(RepeatingClosure adjust_default_font,
                                RepeatingCallback<int()> minimum_font_size) {
  GetCallbacks().adjust_default_font = std::move(adjust_default_font);
  GetCallbacks().minimum_font_size = std::move(minimum_font_size);
}

// static
int FontSettings::GetMinimumFontSize() {
  const RepeatingCallback<int()>& callback = GetCallbacks().minimum_font_size;
  return callback ? callback.Run() : 0;
}

void AdjustDefaultFont() {}

}  // namespace engine
