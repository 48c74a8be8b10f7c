// WebViewManager: the guest manager of the web views embedded in the pages of
// one browser context.
#ifndef BROWSER_WEB_VIEW_MANAGER_H_
#define BROWSER_WEB_VIEW_MANAGER_H_

namespace vornelle {

// A placeholder the browser context creates on first request and owns: the
// web contents work adds the guests by instance id and their embedders. UI
// thread.
class WebViewManager {
 public:
  WebViewManager();
  WebViewManager(const WebViewManager&) = delete;
  WebViewManager& operator=(const WebViewManager&) = delete;
  ~WebViewManager();
};

}  // namespace vornelle

#endif  // BROWSER_WEB_VIEW_MANAGER_H_
