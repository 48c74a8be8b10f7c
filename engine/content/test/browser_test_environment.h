// BrowserTestEnvironment: the main-process stack a page test needs (the
// test's thread as UI, an IO thread, the pool, a network service on its own
// thread when asked for) with real renderer children
// played by the content test main, and WebContentsRecorder, which logs what
// a web contents reports and waits for it on those events, never on time.
//
// At its end the children are shut down and every renderer host goes.
// Create it first in a fixture; web contents must go before it. Threading:
// the test's thread.
#ifndef ENGINE_CONTENT_TEST_BROWSER_TEST_ENVIRONMENT_H_
#define ENGINE_CONTENT_TEST_BROWSER_TEST_ENVIRONMENT_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/content/test/child_process_test_environment.h"

namespace engine {
class NetworkContextHandle;
class NetworkService;
class StoragePartition;
class UrlLoaderFactory;
class WebSocketFactory;
class WebContents;
}

namespace engine::test {

class BrowserTestEnvironment {
 public:
  BrowserTestEnvironment();
  BrowserTestEnvironment(const BrowserTestEnvironment&) = delete;
  BrowserTestEnvironment& operator=(const BrowserTestEnvironment&) = delete;
  ~BrowserTestEnvironment();

  // A network context's URL loader factory (its Network thread started on
  // first use) for web contents that load http(s); null when the service
  // cannot start.
  scoped_refptr<UrlLoaderFactory> GetNetworkLoaderFactory();
  // The web sockets of the same network context; null as above.
  scoped_refptr<WebSocketFactory> GetNetworkWebSocketFactory();
  // That context also trusts the PEM roots `pem` (loopback TLS servers);
  // false when none parses or the service cannot start.
  bool AddTrustedRootCertificates(const std::string& pem);
  // A factory of a network context of its own whose requests read and
  // write the cookies of `partition` (which must outlive the environment's
  // network service, or be shut down first); null when the service cannot
  // start. `websocket_factory`, when given, gets the web sockets of that
  // context.
  scoped_refptr<UrlLoaderFactory> CreateNetworkLoaderFactoryFor(
      StoragePartition* partition,
      scoped_refptr<WebSocketFactory>* websocket_factory = nullptr);

 private:
  bool StartNetworkService();
  std::unique_ptr<ChildProcessTestEnvironment> children_;
  std::unique_ptr<NetworkService> network_service_;
  std::unique_ptr<NetworkContextHandle> network_context_;
  scoped_refptr<UrlLoaderFactory> network_factory_;
  scoped_refptr<WebSocketFactory> websocket_factory_;
  std::vector<std::unique_ptr<NetworkContextHandle>> partition_contexts_;
};

// Logs a contents' reports as lines ("start <url>", "redirect <url>",
// "ready-to-commit <url>",
// "finish <url> committed=<0|1> error=<code>" (start and finish lines of a
// same-document navigation end in " same-document"), "dom-content-loaded",
// "load <url>", "fail-load <url> <code>", "title <text>",
// "console <level> <text>", "gone <status>", "frame-created",
// "host-changed"); the console messages of the test renderer's frame
// observer ("observer: ...") go to observer_log() instead.
class WebContentsRecorder : public WebContentsWatcher {
 public:
  explicit WebContentsRecorder(WebContents* contents);
  ~WebContentsRecorder() override;

  const std::vector<std::string>& log() const { return log_; }
  const std::vector<std::string>& observer_log() const {
    return observer_log_;
  }
  // The main document's icon candidates and theme colour as told, apart
  // from log(): "icons <type>:<url> ..." (type 1 icon, 2 and 3 touch icons)
  // and "theme #aarrggbb" or "theme none".
  const std::vector<std::string>& page_metadata_log() const {
    return page_metadata_log_;
  }
  // The console texts of level info and above, in order.
  std::vector<std::string> ConsoleTexts() const;
  // The reports of a page that logs "r <name> <value>" per check: those
  // lines (level info) without their "r ", and error-level messages as
  // "error: <text>", in order.
  std::vector<std::string> Reports() const;
  // The redirect chain of the last navigation that finished.
  const std::vector<std::string>& last_redirect_chain() const {
    return last_redirect_chain_;
  }
  // Every console message but the observer's as "<line> <text> <source>".
  const std::vector<std::string>& console_sources() const {
    return console_sources_;
  }
  void Clear();

  // Waits until a log line starts with `prefix`; false at the deadline.
  [[nodiscard]] bool WaitForLine(const std::string& prefix);
  // Waits until `done` answers true, re-asking after each report.
  [[nodiscard]] bool WaitUntil(const std::function<bool()>& done);
  // Waits until the page logs the console text `marker` (a test failure at
  // the deadline); the console texts (ConsoleTexts) before it.
  std::vector<std::string> WaitForConsoleTextsBefore(const std::string& marker);
  // Waits until the contents finished loading (load or failed load) or its
  // renderer went; false at the deadline.
  [[nodiscard]] bool WaitForLoadStop();
  bool Has(const std::string& prefix) const;
  // Waits until the frame observer's log has `entry`.
  [[nodiscard]] bool WaitForObserverEntry(const std::string& entry);

 private:
  void Add(std::string line);
  void DidStartNavigation(NavigationHandle* navigation) override;
  void DidRedirectNavigation(NavigationHandle* navigation) override;
  void ReadyToCommitNavigation(NavigationHandle* navigation) override;
  void DidFinishNavigation(NavigationHandle* navigation) override;
  void DOMContentLoaded(RenderFrameHost* frame) override;
  void DidFinishLoad(RenderFrameHost* frame, const CanonicalUrl& url) override;
  void DidFailLoad(RenderFrameHost* frame,
                   const CanonicalUrl& url,
                   int net_error) override;
  void TitleWasSet(const std::string& title) override;
  void DidUpdateFaviconCandidates(
      const std::vector<FaviconCandidate>& candidates) override;
  void DidChangeThemeColor(std::optional<uint32_t> color) override;
  void OnConsoleMessage(RenderFrameHost* frame,
                        ConsoleMessageLevel level,
                        const std::string& text,
                        int line,
                        const std::string& source) override;
  void RenderFrameCreated(RenderFrameHost* frame) override;
  void RenderFrameHostChanged(RenderFrameHost* old_host,
                              RenderFrameHost* new_host) override;
  void PrimaryMainFrameRenderProcessGone(TerminationStatus status) override;
  void WebContentsDestroyed() override;

  WebContents* contents_;
  std::vector<std::string> log_;
  std::vector<std::string> observer_log_;
  std::vector<std::string> page_metadata_log_;
  std::vector<std::pair<int, std::string>> console_;
  std::vector<std::string> console_sources_;
  std::vector<std::string> last_redirect_chain_;
  RepeatingClosure wake_;
};

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_BROWSER_TEST_ENVIRONMENT_H_
