// The renderer-side settings of a web contents.
#include "engine/content/browser/web_contents.h"

namespace engine {

void WebContents::SyncRendererPreferences() {
  ++renderer_preferences_pushes_;
}

}  // namespace engine
