// NavigationRequest: one navigation of a frame, browser side. It starts
// (DidStartNavigation), loads the URL's response in the main process
// (about:blank, about:srcdoc and data: built in, http(s) through the
// contents' network factory, other schemes through the browser client's
// CreateNavigationLoaderFactory, else file: through the file loader and the
// rest failing with ERR_UNKNOWN_URL_SCHEME), follows each redirect to http(s) once it has
// passed its throttle point (DidRedirectNavigation; a redirect elsewhere fails
// with ERR_UNSAFE_REDIRECT), decides what to do with
// the response (a MIME type pages cannot show ends uncommitted with
// ERR_ABORTED, as a download would), commits it in the frame's renderer
// (ReadyToCommitNavigation, FrameControl.CommitNavigation with the body as a
// data pipe) and finishes once the renderer reports the commit. A load that
// fails commits the error document of its net error instead.
//
// The browser client's navigation throttles (CreateNavigationThrottles) run
// at the start, at each redirect, at the response and when the load fails,
// through a NavigationThrottleRunner: a deferral holds the navigation (and,
// at the response, its body) until the throttle resumes it; a cancel ends it
// uncommitted with the throttle's net error; a block commits the error
// document of the throttle's error. With ContentTestApi's navigation log on,
// every throttle decision is logged there.
// A browser-initiated navigation to another site than the contents' commits
// in a speculative frame host in a new renderer, which becomes the current
// one at the commit (watchers see RenderFrameHostChanged). A navigation
// started for an entry of the contents' NavigationHistory names it
// (entry_id()), so that its commit updates that entry.
//
// Ownership: owned by its FrameTreeNode, which deletes it when it finished
// or when a newer navigation replaces it. Threading: the UI thread; the
// loaders report here.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_REQUEST_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_REQUEST_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/navigation_throttle_runner.h"
#include "engine/content/common/page_transition.h"
#include "engine/ipc/data_pipe.h"
#include "engine/net/request_header_list.h"
#include "engine/net/upload_body.h"
#include "engine/net/url_loader.h"

namespace engine {

class FrameTreeNode;
class RenderFrameHost;
class RenderFrameHostImpl;

class NavigationRequest : public NavigationHandle,
                          public UrlLoaderClient,
                          public NavigationThrottleRunner::Delegate {
 public:
  // `entry_id` is the history entry the navigation loads (0: a new one the
  // commit makes); `page_state` is that entry's saved state, kept for its
  // commit.
  NavigationRequest(FrameTreeNode* node,
                    CanonicalUrl url,
                    bool renderer_initiated,
                    uint32_t transition = kPageTransitionLink,
                    int32_t entry_id = 0,
                    std::string page_state = std::string());
  NavigationRequest(const NavigationRequest&) = delete;
  NavigationRequest& operator=(const NavigationRequest&) = delete;
  ~NavigationRequest() override;

  // Reports the start and begins loading. May finish (and delete this)
  // before it returns; the caller keeps no pointer.
  void Start();

  // From the frame host: the renderer committed this navigation's document.
  void DidCommit(RenderFrameHostImpl* frame_host);
  // A newer navigation replaced it, or the frame's renderer ended before the
  // commit: it ends uncommitted with ERR_ABORTED (no-op once finished).
  void Abort();

  // The loader still writes the response's body (into the committed
  // document's pipe).
  bool loading_body() const { return loader_ && response_received_; }

  // NavigationHandle:
  int64_t GetNavigationId() const override { return id_; }
  const CanonicalUrl& GetUrl() const override { return url_; }
  const std::vector<CanonicalUrl>& GetRedirectChain() const override {
    return redirect_chain_;
  }
  bool IsInMainFrame() const override;
  bool IsRendererInitiated() const override { return renderer_initiated_; }
  // Same-document navigations come later.
  bool IsSameDocument() const override { return false; }
  uint32_t GetPageTransition() const override { return transition_; }
  int GetNetErrorCode() const override { return net_error_; }
  const ResponseHeaderBlock* GetResponseHeaders() const override;
  bool HasCommitted() const override { return committed_; }
  int GetFrameTreeNodeId() const override;
  WebContents* GetWebContents() const override;

  // From ReadyToCommitNavigation on: the host the document commits in.
  RenderFrameHost* GetRenderFrameHost() const;
  // The committed document is the error document of GetNetErrorCode().
  bool IsErrorPage() const { return error_page_; }
  int GetResponseCode() const { return head_.status_code; }
  // The text of the response's status line ("OK"); empty without one.
  const std::string& GetResponseStatusText() const { return head_.status_text; }
  int32_t entry_id() const { return entry_id_; }
  const std::string& page_state() const { return page_state_; }
  // The committed document takes the current entry's place (a page's
  // location.replace) instead of adding one.
  bool should_replace_entry() const { return should_replace_entry_; }
  void set_should_replace_entry(bool value) { should_replace_entry_ = value; }
  // Before Start(): the request is a POST of `body` with `content_type`
  // (a submitted form). A redirect that turns it into a GET drops both.
  void SetPostBody(scoped_refptr<UploadBody> body, std::string content_type);
  // Before Start(): "Name: value" lines (CRLF or LF separated) added to the
  // request; a line that is no valid header is skipped.
  void AddExtraHeaders(std::string_view lines);
  // Before Start(): the User-Agent the request sends instead of the
  // browser's (empty: the browser's).
  void SetUserAgent(std::string user_agent) {
    user_agent_ = std::move(user_agent);
  }
  // The override it sends; empty for the default user agent.
  const std::string& user_agent() const { return user_agent_; }
  // Before Start(): the document an about:srcdoc load shows (an
  // <iframe srcdoc>'s text), or the one an object URL's load shows (read by
  // the renderer holding it). Without it such a load fails, unless it is the
  // main process's reload of an object URL its frame's renderer still has.
  void SetSrcdoc(std::string srcdoc) { srcdoc_ = std::move(srcdoc); }
  // "GET" or "POST"; the body is null for a GET.
  const std::string& method() const { return method_; }
  // The content type sent with a POST's body; empty for a GET.
  const std::string& post_content_type() const { return post_content_type_; }
  const scoped_refptr<UploadBody>& post_body() const { return post_body_; }

 private:
  using Stage = NavigationThrottleRunner::Stage;

  // Runs the throttles' checks of `stage`; OnThrottleChecksComplete goes on.
  // May finish (and delete) this before it returns.
  void RunThrottleStage(Stage stage);
  // NavigationThrottleRunner::Delegate:
  void OnThrottleChecksComplete(
      Stage stage,
      NavigationThrottle::ThrottleCheckResult result) override;
  // The load failed with `net_error`: the failure's throttle checks run,
  // then the error document commits.
  void FailRequest(int net_error);
  // Copies the runner's new decisions into the navigation log.
  void FlushDecisions();

  void StartLoader();
  // An object URL without its document (navigation_request_object_url.cc):
  // a reload or history move of the frame's own renderer asks it for the
  // document again; anything else fails with ERR_FILE_NOT_FOUND.
  void StartObjectUrlLoad();
  void OnObjectUrlDocumentRead(std::optional<std::string> document);
  // The speculative frame host when the navigation swaps, else the current.
  RenderFrameHostImpl* CommittingFrameHost() const;
  void CommitResponse(ipc::DataPipeConsumer body);
  void CommitErrorPage(int net_error);
  // Ends the navigation without a commit.
  void FinishUncommitted(int net_error);

  // UrlLoaderClient:
  void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                         const LoaderResponseHead& head) override;
  void OnReceiveResponse(LoaderResponseHead head,
                         ipc::DataPipeConsumer body) override;
  void OnUploadProgress(int64_t current, int64_t total) override {}
  void OnComplete(const LoadCompletionStatus& status) override;

  FrameTreeNode* const node_;
  const int64_t id_;
  CanonicalUrl url_;
  std::vector<CanonicalUrl> redirect_chain_;
  const bool renderer_initiated_;
  const uint32_t transition_;
  const int32_t entry_id_;
  const std::string page_state_;
  bool should_replace_entry_ = false;
  std::string method_ = "GET";
  scoped_refptr<UploadBody> post_body_;
  std::string post_content_type_;
  RequestHeaderList extra_headers_;
  std::string user_agent_;
  std::optional<std::string> srcdoc_;
  std::unique_ptr<NavigationThrottleRunner> throttles_;
  size_t flushed_decisions_ = 0;
  // The body held while the response's checks are deferred.
  ipc::DataPipeConsumer held_body_;
  // The error a failed load commits once its checks proceed.
  int failed_error_ = 0;
  std::unique_ptr<UrlLoader> loader_;
  LoaderResponseHead head_;
  bool response_received_ = false;
  bool body_complete_ = false;
  bool committed_ = false;
  bool finished_ = false;
  bool error_page_ = false;
  int net_error_ = 0;
  RenderFrameHostImpl* frame_host_ = nullptr;
  WeakPtrFactory<NavigationRequest> weak_factory_{this};
};

// Whether a page can show a response of `mime_type` (lower case): HTML,
// XHTML, plain text, JSON, CSS, script text, PNG, JPEG, GIF; an empty type
// reads as HTML.
bool IsMimeTypeShownInPage(const std::string& mime_type);

// A new browser-wide navigation id (never 0, never reused). UI thread.
int64_t NextNavigationId();

// The browser-wide log of throttle decisions, kept only while on (for tests,
// through ContentTestApi). Turning it on clears it. UI thread.
void SetNavigationDecisionLogging(bool on);
const std::vector<NavigationThrottleRunner::Decision>&
GetNavigationDecisionLog();

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_REQUEST_H_
