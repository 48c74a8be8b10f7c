// Web contents.
#include "engine/content/browser/web_contents.h"

namespace engine {

WebContents::WebContents() = default;
WebContents::~WebContents() = default;

}  // namespace engine
