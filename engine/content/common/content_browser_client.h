// ContentBrowserClient: what the engine asks the embedder in the main process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_BROWSER_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_BROWSER_CLIENT_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/content/browser/navigation_throttle.h"
#include "engine/content/common/browser_main_parts.h"
#include "engine/net/url_loader.h"
#include "engine/net/websocket/websocket.h"

namespace engine {

class FrameInterfaceBinderMap;
class NavigationHandle;
class ProcessCommandLine;
class RenderFrameHost;
class WebContents;
struct EngineWebPreferences;

// The factories of a committed document's sub-resources, by scheme.
using LoaderFactoryMap = std::map<std::string, scoped_refptr<UrlLoaderFactory>>;
// Whether a load may read the local file at an absolute path (the file
// loaders' policy; a null one allows every path).
using FileReadPolicy = RepeatingCallback<bool(const NativePath& path)>;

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

  // The page of `frame` asks to show notifications; `callback` runs once
  // with the answer. By default: refused.
  virtual void RequestNotificationPermission(
      RenderFrameHost* frame,
      OnceCallback<void(bool granted)> callback) {
    std::move(callback).Run(false);
  }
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

  // Adjusts the preferences of a new web contents (`preferences` holds the
  // engine's defaults); called once, before the contents' first renderer
  // gets them.
  virtual void OverrideWebPreferences(WebContents* contents,
                                      EngineWebPreferences* preferences) {}

  // The factory a navigation of the frame `frame_tree_node_id` to a URL of
  // `scheme` loads through, for schemes the engine does not load itself
  // (everything but about:, data: and http(s)). `file_policy` is what the
  // navigation may read of local files (null for browser-initiated ones: the
  // application asked). Null: the engine's own loader (file: its file
  // loader under `file_policy`; other schemes fail with
  // ERR_UNKNOWN_URL_SCHEME).
  virtual scoped_refptr<UrlLoaderFactory> CreateNavigationLoaderFactory(
      const std::string& scheme,
      int frame_tree_node_id,
      const FileReadPolicy& file_policy) {
    return nullptr;
  }

  // A page's own navigation of frame `frame_tree_node_id` of `contents` to
  // `url`, whose scheme nothing in the runtime loads. True: the embedder
  // takes the URL (it may open it outside the runtime later, on this
  // thread) and the navigation ends without committing (ERR_ABORTED).
  // False: it fails with ERR_UNKNOWN_URL_SCHEME.
  virtual bool OpenExternalProtocolUrl(const CanonicalUrl& url,
                                       WebContents* contents,
                                       int frame_tree_node_id) {
    return false;
  }

  // Adds or replaces entries of `factories`, the sub-resource factories of
  // the document that commits in frame `routing_id` of renderer
  // `process_id`. On entry the map holds "file" (the engine's file loader
  // under `file_policy`, the process's grants) when the document is a file:
  // document; the engine's own data: and http(s) loads are not in it.
  // Schemes the map lacks load as the engine does (file: refused with
  // ERR_ACCESS_DENIED). `file_policy` stays the policy of any file factory
  // added.
  virtual void RegisterSubresourceLoaderFactories(
      int process_id,
      int routing_id,
      const FileReadPolicy& file_policy,
      LoaderFactoryMap* factories) {}

  // Fill the interfaces the renderer of `frame` may ask for: by
  // FrameHostChannel.GetInterface, and by GetAssociatedInterface. Each is
  // called once per frame host, when its renderer first asks; a name not
  // added is not served.
  virtual void RegisterFrameBinders(RenderFrameHost* frame,
                                    FrameInterfaceBinderMap* binders) {}
  virtual void RegisterFrameAssociatedBinders(
      RenderFrameHost* frame,
      FrameInterfaceBinderMap* binders) {}

  // Whether the embedder opens the web sockets of `frame`'s pages itself
  // (ConnectWebSocket) instead of the frame's network context; asked once
  // per socket, after the engine checked the page's request.
  virtual bool MayInterceptWebSocket(RenderFrameHost* frame) { return false; }
  // Opens such a socket: `request` carries the checked URL, the page's
  // subprotocols and the frame's committed origin. `client` outlives the
  // result, as for WebSocketFactory::CreateWebSocket. Null: the page's
  // socket fails to connect.
  virtual std::unique_ptr<WebSocket> ConnectWebSocket(
      RenderFrameHost* frame,
      WebSocketRequestRecord request,
      WebSocketClient* client) {
    return nullptr;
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
