// The main process's checks of what a renderer says its document declares
// about the page (FramePageResources): icon candidates and the theme
// colour. The renderer sends only what these accept, so a record they
// refuse is forged and ends that renderer.
//
// Threading: any thread.
#ifndef ENGINE_CONTENT_BROWSER_PAGE_RESOURCE_CHECKS_H_
#define ENGINE_CONTENT_BROWSER_PAGE_RESOURCE_CHECKS_H_

#include "engine/content/interfaces/frame_page_resources.h"

namespace engine {

// Null when `record` is acceptable; else why it is not. Each candidate has
// a valid URL of at most kMaxFaviconUrlBytes that is no javascript: URL, a
// known icon type, a type text and sizes within their limits, and sizes
// that are both 0 ("any") or both positive; at most kMaxFaviconCandidates.
const char* CheckFaviconCandidates(const FaviconCandidatesRecord& record);

// Null when `record` is acceptable: without a colour, its colour is 0.
const char* CheckThemeColor(const ThemeColorRecord& record);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_PAGE_RESOURCE_CHECKS_H_
