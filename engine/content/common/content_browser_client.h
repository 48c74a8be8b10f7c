// ContentBrowserClient: what the engine asks the embedder in the main process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_BROWSER_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_BROWSER_CLIENT_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/navigation_throttle.h"
#include "engine/content/common/browser_main_parts.h"

namespace engine {

class NavigationHandle;
class ProcessCommandLine;

// Created by the main delegate when ContentMain runs the main process, owned
// by the delegate, called on the UI thread unless a hook says otherwise. The
// defaults describe an embedder that adds nothing.
class ContentBrowserClient {
 public:
  ContentBrowserClient() = default;
  ContentBrowserClient(const ContentBrowserClient&) = delete;
  ContentBrowserClient& operator=(const ContentBrowserClient&) = delete;
  virtual ~ContentBrowserClient() = default;

  // The parts whose stages the browser main loop runs; null runs the loop
  // without embedder stages.
  virtual std::unique_ptr<BrowserMainParts> CreateBrowserMainParts() {
    return nullptr;
  }

  // Runs before every child process is spawned, with the child's command
  // line (its type switch already set) and its engine-assigned id.
  virtual void AppendExtraCommandLineSwitches(ProcessCommandLine* command_line,
                                              int child_process_id) {}

  // The locale pages are served in ("en-US" style); any thread.
  virtual std::string GetApplicationLocale() { return "en-US"; }
  // The User-Agent header and navigator.userAgent; empty: the engine's own.
  virtual std::string GetUserAgent() { return std::string(); }
  // The product token ("Name/version") inside the default user agent.
  virtual std::string GetProduct() { return std::string(); }

  // Whether a browser-initiated main-frame navigation to `site` ("scheme://
  // host", or "scheme:" for URLs without a host) may stay in the renderer
  // `process_id`, which shows a document of another site. False moves the
  // page to a new renderer.
  virtual bool IsSuitableProcessForSite(int process_id,
                                        const std::string& site) {
    return false;
  }

  // The throttles `navigation` passes at its start, each redirect and its
  // response, asked in the order given. Called once per navigation, before
  // its start is checked; none by default.
  virtual std::vector<std::unique_ptr<NavigationThrottle>>
  CreateNavigationThrottles(NavigationHandle* navigation) {
    return {};
  }
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_BROWSER_CLIENT_H_
