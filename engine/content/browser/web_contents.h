// The engine's host of one page: its frames, navigation and view. For now the
// least the runtime's converters and user data need; the web contents work
// fills it.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_H_

#include "engine/base/supports_user_data.h"

namespace engine {

// The runtime attaches its script-facing object as user data. Owned by
// whoever created it (a window, a view, the runtime's web contents object).
// Threading: the UI thread.
class WebContents : public SupportsUserData {
 public:
  WebContents();
  ~WebContents() override;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_H_
