// The formats WebContents::SavePage writes.
#ifndef ENGINE_CONTENT_BROWSER_SAVE_PAGE_TYPE_H_
#define ENGINE_CONTENT_BROWSER_SAVE_PAGE_TYPE_H_

#include <cstdint>

namespace engine {

enum class SavePageType : int32_t {
  // The main document's HTML alone, its links as they were.
  kHtmlOnly = 0,
  // The document with its images, scripts, style sheets and icons saved in
  // the resources directory, its links to them rewritten to relative paths.
  kHtmlComplete = 1,
  // One multipart/related file holding the document and those resources.
  kMhtml = 2,
  kMaxValue = kMhtml,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SAVE_PAGE_TYPE_H_
