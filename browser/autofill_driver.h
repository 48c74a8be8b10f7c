// AutofillDriver: the main process's end of one frame's SuggestionPopupHost
// (common/api/suggestion_popup_interface.h). It checks every record the
// frame's renderer sends (a record that fails ends that renderer, as a bad
// message) and shows or hides the frame's AutofillPopup over the window
// that shows the page.
//
// AutofillDriverFactory keeps one driver per live frame of a web contents
// (user data of the contents, made by the first bind request): a deleted
// frame takes its driver along; a navigation committed in the primary main
// frame hides every popup of the contents, and so does the script-facing
// web contents (HideAllPopups) when its window loses the focus, is hidden
// or minimised, and when it goes.
//
// The window a page is shown in is found through the anchor provider the
// script-facing web contents installs (SetAnchorProvider): the view over
// which popups of a contents go, or null for a contents without a window.
//
// Threading: the UI thread.
#ifndef BROWSER_AUTOFILL_DRIVER_H_
#define BROWSER_AUTOFILL_DRIVER_H_

#include <memory>
#include <unordered_map>

#include "browser/autofill_popup.h"
#include "common/api/suggestion_popup_interface.h"
#include "engine/base/supports_user_data.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {
class View;
class WebContents;
}  // namespace engine

namespace vornelle {

// Installed by the script-facing web contents layer, which this layer
// cannot link; it must outlive every driver.
class AutofillAnchorProvider {
 public:
  // The view popups of `contents` go over, or null for none.
  virtual engine::View* AnchorViewFor(engine::WebContents* contents) = 0;

 protected:
  virtual ~AutofillAnchorProvider() = default;
};

class AutofillDriver {
 public:
  explicit AutofillDriver(engine::RenderFrameHost* frame);
  AutofillDriver(const AutofillDriver&) = delete;
  AutofillDriver& operator=(const AutofillDriver&) = delete;
  ~AutofillDriver();

  // A new connection replaces the old; an invalid end only drops the old.
  void Bind(engine::ipc::ScopedEndpoint end);

  void ShowPopup(ShowSuggestionsParams params);
  void HidePopup();

  AutofillPopup* popup() { return &popup_; }

 private:
  engine::RenderFrameHost* const frame_;
  AutofillPopup popup_;
  engine::ipc::Receiver<SuggestionPopupHostInterface> receiver_;
};

class AutofillDriverFactory : public engine::SupportsUserData::Data,
                              public engine::WebContentsWatcher {
 public:
  ~AutofillDriverFactory() override;

  // The provider every driver asks (null: no contents has a window).
  static void SetAnchorProvider(AutofillAnchorProvider* provider);
  static engine::View* FindAnchor(engine::WebContents* contents);

  // The contents' factory, made on first use; null for a null contents.
  static AutofillDriverFactory* GetOrCreate(engine::WebContents* contents);
  static AutofillDriverFactory* FromWebContents(engine::WebContents* contents);

  // The browser client's binder: binds `end` to `frame`'s driver; a frame
  // that is not live gets none and `end` closes.
  static void BindDriver(engine::RenderFrameHost* frame,
                         engine::ipc::ScopedEndpoint end);

  // The frame's driver, made for a live frame; null otherwise.
  AutofillDriver* DriverForFrame(engine::RenderFrameHost* frame);
  void HideAllPopups();
  // The popup a frame of the contents shows, or null.
  AutofillPopup* ShowingPopup();
  size_t driver_count_for_testing() const { return drivers_.size(); }

 private:
  explicit AutofillDriverFactory(engine::WebContents* contents);

  // engine::WebContentsWatcher:
  void RenderFrameDeleted(engine::RenderFrameHost* frame) override;
  void DidFinishNavigation(engine::NavigationHandle* navigation) override;
  void WebContentsDestroyed() override;

  engine::WebContents* contents_;
  std::unordered_map<engine::RenderFrameHost*, std::unique_ptr<AutofillDriver>>
      drivers_;
};

}  // namespace vornelle

#endif  // BROWSER_AUTOFILL_DRIVER_H_
