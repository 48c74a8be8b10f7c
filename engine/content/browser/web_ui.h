// WebUi: the engine's side of a page that shows one of the embedder's
// built-in pages, for which the embedder's factory made a controller.
#ifndef ENGINE_CONTENT_BROWSER_WEB_UI_H_
#define ENGINE_CONTENT_BROWSER_WEB_UI_H_

namespace engine {

class BrowserContext;
class WebContents;

// Made by the engine when a page commits a URL a registered factory claims;
// lives as long as the page shows it. Neither pointer is owned: the web
// contents and its browser context outlive the WebUi. UI thread.
class WebUi {
 public:
  WebUi(WebContents* web_contents, BrowserContext* browser_context);
  WebUi(const WebUi&) = delete;
  WebUi& operator=(const WebUi&) = delete;
  ~WebUi();

  WebContents* web_contents() const { return web_contents_; }
  // The browser context of the web contents.
  BrowserContext* browser_context() const { return browser_context_; }

 private:
  WebContents* const web_contents_;
  BrowserContext* const browser_context_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_UI_H_
