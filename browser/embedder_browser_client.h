// EmbedderBrowserClient: the runtime's answers to what the engine asks the
// main process (its main parts, the application locale, the user agent, the
// process a site may share, the pages' preferences, the loader factories of
// their navigations and sub-resources, and the throttles every navigation
// passes).
#ifndef BROWSER_EMBEDDER_BROWSER_CLIENT_H_
#define BROWSER_EMBEDDER_BROWSER_CLIENT_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/common/content_browser_client.h"

namespace engine {
class ProcessCommandLine;
}

namespace vornelle {

// Created once by the main delegate when the engine asks for the browser
// client, owned by the delegate and destroyed with it; while it lives it is
// EmbedderBrowserClient::Get(). Every hook runs on the UI thread except
// GetApplicationLocale(), which any thread may call.
class EmbedderBrowserClient : public engine::ContentBrowserClient {
 public:
  // The main delegate's logging set-up (command line, first-phase flag).
  using LoggingSetUp = void (*)(const engine::ProcessCommandLine& command_line,
                                bool first_phase);

  // `logging_set_up` may be null (no later logging phase).
  explicit EmbedderBrowserClient(LoggingSetUp logging_set_up = nullptr);
  EmbedderBrowserClient(const EmbedderBrowserClient&) = delete;
  EmbedderBrowserClient& operator=(const EmbedderBrowserClient&) = delete;
  ~EmbedderBrowserClient() override;

  // Null before construction and after destruction.
  static EmbedderBrowserClient* Get();

  // The application object's part in the engine's questions: the hooks where
  // the application has a say ask it while it is set. Not owned; the
  // application object sets it when it is constructed and clears it (null)
  // when it is destroyed.
  void SetDelegate(engine::ContentBrowserClient* delegate) {
    delegate_ = delegate;
  }
  engine::ContentBrowserClient* delegate() const { return delegate_; }

  // Called by the main parts once the resource bundle is loaded. Sets the
  // IO thread's copy on the IO thread while that thread runs (directly when
  // it does not run yet), then the UI thread's copy.
  void SetApplicationLocale(const std::string& locale);

  // The later logging phase, once the application could have chosen its
  // paths: the main delegate's set-up with the first-phase flag false.
  void RunLoggingSetUp(const engine::ProcessCommandLine& command_line) const;

  // Makes one navigation throttle for a navigation, or null for none.
  using NavigationThrottleMaker =
      engine::RepeatingCallback<std::unique_ptr<engine::NavigationThrottle>(
          engine::NavigationHandle* navigation)>;
  // The navigation throttles every navigation passes, in this order; each
  // slot is empty (it adds nothing) until the work that owns its throttle
  // fills it.
  struct NavigationThrottleSlots {
    // The runtime's own throttle, which lets the application see and stop
    // navigations (the web contents object's work).
    NavigationThrottleMaker embedder_navigation_throttle;
    // The extension support's throttle.
    NavigationThrottleMaker extension_navigation_throttle;
    // The built-in document viewer's throttles: of the frame showing it, and
    // of the stream it reads.
    NavigationThrottleMaker document_viewer_frame_throttle;
    NavigationThrottleMaker document_viewer_stream_throttle;
  };
  NavigationThrottleSlots& navigation_throttle_slots() {
    return navigation_throttle_slots_;
  }

  // One interface a page's frames may be given: its name and binder. Empty
  // (nothing registered) until the work that owns the interface fills it.
  struct FrameInterfaceSlot {
    std::string interface_name;
    engine::FrameInterfaceBinderMap::Binder binder;
  };
  // The interfaces of every frame, registered in this order.
  struct FrameInterfaceSlots {
    // Associated with the frame (GetAssociatedInterface):
    // the runtime's renderer-to-browser interface, served by the frame
    // message handler; given only to the primary main frame of a web
    // contents;
    FrameInterfaceSlot renderer_ipc;
    // the runtime's frame utility interface, served by the frame utility
    // handler; every frame;
    FrameInterfaceSlot frame_utility;
    // the autofill driver, the extension support's frame host, the print
    // manager host and the built-in document viewer's host.
    FrameInterfaceSlot autofill_driver;
    FrameInterfaceSlot extension_frame_host;
    FrameInterfaceSlot print_manager_host;
    FrameInterfaceSlot document_viewer_host;
    // Asked by name (GetInterface): the network hints handler and the
    // application badge;
    FrameInterfaceSlot network_hints;
    FrameInterfaceSlot badge_service;
    // then, for a frame showing an extension page, the extension support
    // adds that extension's binders.
    engine::RepeatingCallback<void(engine::RenderFrameHost* frame,
                                   engine::FrameInterfaceBinderMap* binders)>
        extension_frame_binders;
  };
  FrameInterfaceSlots& frame_interface_slots() {
    return frame_interface_slots_;
  }

  // Replaces the default user agent; empty restores it.
  void SetUserAgent(const std::string& user_agent) {
    user_agent_override_ = user_agent;
  }

  // engine::ContentBrowserClient:
  std::unique_ptr<engine::BrowserMainParts> CreateBrowserMainParts() override;
  // The IO thread's copy on the IO thread, the UI thread's copy elsewhere;
  // empty until the main parts chose the locale.
  std::string GetApplicationLocale() override;
  // The override when not empty, else the default user agent built from the
  // application's name and version.
  std::string GetUserAgent() override;
  // The crash switches of the start-up layer's hooks; renderers and
  // utility processes also get the main process's scheme-privilege switches.
  void AppendExtraCommandLineSwitches(engine::ProcessCommandLine* command_line,
                                      int child_process_id) override;
  // Extension pages and ordinary pages never share a renderer; otherwise the
  // page stays where it is (the engine's site swap is not wanted).
  bool IsSuitableProcessForSite(int process_id,
                                const std::string& site) override;
  // Script, web security, WebGL on; plug-ins and insecure content off; file
  // documents' access to other files and origins as build fuse 7 says; no
  // zoom beyond 1.0; the colour scheme and forced colours of the native
  // theme.
  void OverrideWebPreferences(
      engine::WebContents* contents,
      engine::EngineWebPreferences* preferences) override;
  // file: through the archive-aware loader when build fuse 7 is on (pages
  // read inside the application's archive, block by block checked, what
  // they may read outside it); other schemes are the engine's.
  engine::scoped_refptr<engine::UrlLoaderFactory>
  CreateNavigationLoaderFactory(
      const std::string& scheme,
      int frame_tree_node_id,
      const engine::FileReadPolicy& file_policy) override;
  // Replaces a file: document's file factory with the archive-aware one
  // (build fuse 7), and gives one to a page whose web security is off.
  void RegisterSubresourceLoaderFactories(
      int process_id,
      int routing_id,
      const engine::FileReadPolicy& file_policy,
      engine::LoaderFactoryMap* factories) override;
  // The filled slots of frame_interface_slots(), in their order (the
  // renderer-to-browser interface for the primary main frame only).
  void RegisterFrameBinders(engine::RenderFrameHost* frame,
                            engine::FrameInterfaceBinderMap* binders) override;
  void RegisterFrameAssociatedBinders(
      engine::RenderFrameHost* frame,
      engine::FrameInterfaceBinderMap* binders) override;
  // The filled slots of navigation_throttle_slots(), in their order.
  std::vector<std::unique_ptr<engine::NavigationThrottle>>
  CreateNavigationThrottles(engine::NavigationHandle* navigation) override;
  // Asked of the permission helper of the frame's page; refused for a frame
  // without a page or a page without a helper
  // (embedder_browser_client_permissions.cc).
  void RequestNotificationPermission(
      engine::RenderFrameHost* frame,
      engine::OnceCallback<void(bool granted)> callback) override;
  bool OpenExternalProtocolUrl(const engine::CanonicalUrl& url,
                               engine::WebContents* contents,
                               int frame_tree_node_id) override;

 private:
  const LoggingSetUp logging_set_up_;
  engine::ContentBrowserClient* delegate_ = nullptr;
  std::string user_agent_override_;
  NavigationThrottleSlots navigation_throttle_slots_;
  FrameInterfaceSlots frame_interface_slots_;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_BROWSER_CLIENT_H_
