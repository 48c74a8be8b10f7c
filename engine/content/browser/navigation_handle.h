// NavigationHandle: what watchers (and, later, throttles) read of one
// navigation of a frame, from its start until it finished.
//
// Ownership: owned by the navigation; valid only within the watcher calls
// that pass it. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_HANDLE_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_HANDLE_H_

#include <cstdint>

#include "engine/content/common/canonical_url.h"

namespace engine {

class RenderFrameHost;
class WebContents;

class NavigationHandle {
 public:
  virtual ~NavigationHandle() = default;

  // Unique in the process, from 1.
  virtual int64_t GetNavigationId() const = 0;
  virtual const CanonicalUrl& GetUrl() const = 0;
  virtual int GetFrameTreeNodeId() const = 0;
  virtual bool IsInMainFrame() const = 0;
  virtual bool IsRendererInitiated() const = 0;
  // Set from ReadyToCommitNavigation on: the host the document commits in.
  virtual RenderFrameHost* GetRenderFrameHost() const = 0;
  virtual bool HasCommitted() const = 0;
  // The committed document is the error document of GetNetErrorCode().
  virtual bool IsErrorPage() const = 0;
  // 0, or the negative net error the navigation ended with (committed as an
  // error document, or not committed at all, e.g. -3 for a download).
  virtual int GetNetErrorCode() const = 0;
  virtual int GetResponseCode() const = 0;
  virtual WebContents* GetWebContents() const = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_HANDLE_H_
