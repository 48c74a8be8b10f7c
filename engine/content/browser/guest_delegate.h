// GuestDelegate: the embedder's side of a guest page (a contents shown in a
// frame of another page). When the guest's page opens a window, the engine
// asks the delegate to make the window's contents instead of making it
// itself; the window then goes through the embedder hooks as any other
// (web_contents_new_window.cc).
//
// Ownership: not owned; set with WebContents::SetGuestDelegate by the
// guest's embedder, which keeps it alive while set (and clears it before it
// goes). Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_GUEST_DELEGATE_H_
#define ENGINE_CONTENT_BROWSER_GUEST_DELEGATE_H_

#include <memory>

#include "engine/content/browser/web_contents.h"

namespace engine {

class GuestDelegate {
 public:
  virtual ~GuestDelegate() = default;

  // Makes the contents of a window the guest's page opens. The engine fills
  // `params` as it would for itself: for a window in its opener's renderer
  // (script access) `opener` names the opening frame, and WebContents::
  // Create(params), which the delegate calls with its own additions (a
  // parent view, a hidden start), makes that contents beside it. Null
  // refuses the window (the page's open() returns null).
  virtual std::unique_ptr<WebContents> CreateNewGuestWindow(
      const WebContents::CreateParams& params) = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_GUEST_DELEGATE_H_
