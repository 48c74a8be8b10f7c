// Where a page's request for a URL or a window wants the new page shown.
#ifndef ENGINE_CONTENT_COMMON_WINDOW_OPEN_DISPOSITION_H_
#define ENGINE_CONTENT_COMMON_WINDOW_OPEN_DISPOSITION_H_

#include <cstdint>

namespace engine {

// Fixed numbers (the embedder names them).
enum class WindowOpenDisposition : int32_t {
  kUnknown = 0,
  // Replaces the page that asked.
  kCurrentPage = 1,
  // A page of the same URL already open, made when there is none.
  kExistingPage = 2,
  kNewForegroundPage = 3,
  kNewBackgroundPage = 4,
  // A window sized and placed by the request (window.open with features).
  kNewPopup = 5,
  kNewWindow = 6,
  kSaveToDisk = 7,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_WINDOW_OPEN_DISPOSITION_H_
