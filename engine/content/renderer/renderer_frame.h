// RendererFrame: one frame of a page in the renderer: its document, one V8
// context per (document, world), the commit road (the body read from its data
// pipe, decoded, parsed whole by gumbo and replayed so that each script runs
// when the replay reaches it), the lifecycle reports to the main process
// (FrameHostChannel) and the notifications to its observers.
//
// A parser-blocking external script pauses the replay while it loads through
// the commit's SubresourceLoaderChannel; the main thread serves other tasks
// meanwhile. Deferred (and, for now, async) scripts run in document order
// once the replay is done, before DOMContentLoaded.
//
// A page navigates itself through `location` (FrameHostChannel.
// BeginNavigation); the renderer refuses file: URLs to documents that are no
// files itself, and leaves fragment-only changes alone (same-document
// navigation comes later).
//
// The frame starts with the initial empty document ("about:blank", no
// context until script asks for one) and sends nothing for it. A window its
// opener's script made in this renderer starts with one of the opener's
// origin, and a same-origin first document keeps its window and main-world
// context; otherwise each document's main world takes over the previous
// one's window proxy, so script holding the window keeps reaching it
// (window.open, openers and messages: dom_window_open.cc).
//
// Ownership: owned by the RenderThread (one frame per page for now).
// Threading: the renderer main thread, with the process's isolate.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_window_messages.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/web_document.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "v8.h"

namespace v8 {
class Isolate;
}

namespace engine {

class ContentRendererClient;
class DomScriptContext;
class RendererFrameObserver;

namespace ipc {
class DataPipeWatcher;
}

class RendererFrame : public HtmlReplayClient {
 public:
  RendererFrame(v8::Isolate* isolate,
                ContentRendererClient* client,
                CreatePageRecord& page);
  RendererFrame(const RendererFrame&) = delete;
  RendererFrame& operator=(const RendererFrame&) = delete;
  ~RendererFrame() override;

  int32_t routing_id() const { return routing_id_; }
  int32_t page_routing_id() const { return page_routing_id_; }
  int32_t frame_tree_node_id() const { return frame_tree_node_id_; }
  bool is_main_frame() const { return true; }
  WebDocument GetDocument() const { return WebDocument(document_.get()); }
  // True until the first commit.
  bool IsInitialEmptyDocument() const { return initial_empty_; }

  void AddObserver(RendererFrameObserver* observer);
  void RemoveObserver(RendererFrameObserver* observer);

  // The context of `world_id` for the current document, made on first use
  // (and announced to observers then); world 0 is the page's own.
  v8::Local<v8::Context> ScriptContextForWorld(int world_id);

  // Runs a classic script in world 0 of the current document as if it came
  // from `source_url`; an uncaught error becomes a console error. Runs the
  // microtasks afterwards.
  void ExecuteScript(const std::string& source,
                     const std::string& source_url,
                     int line = 1);

  // Sends a message to the page's console as the browser sees it.
  void AddConsoleMessage(ConsoleMessageLevel level,
                         std::string text,
                         int32_t line,
                         std::string source);

  // The committed document's URL ("about:blank" before the first commit)
  // and the main process's id of the navigation that committed it (0 before
  // the first commit).
  const std::string& GetDocumentUrl() const;
  int64_t GetCommittedNavigationId() const;

  // Makes `global` (the window's template) answer script of other origins
  // with the members windows share across origins (postMessage, closed,
  // close, focus, blur, opener, location to navigate, the window itself)
  // and a SecurityError for anything else (dom_window_open.cc).
  static void InstallCrossOriginAccess(v8::Isolate* isolate,
                                       v8::Local<v8::ObjectTemplate> global);

  // The frame a context made here belongs to, or null.
  static RendererFrame* FromScriptContext(DomScriptContext* context);
  WeakPtr<RendererFrame> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }
  // The committed document's origin, serialised ("null" when opaque; a
  // script-made window's initial empty document has its creator's).
  const std::string& GetDocumentOrigin() const { return document_origin_; }

  // Window relations (dom_window_open.cc). The window `opener`'s script
  // made this one: its initial empty document takes the opener's origin,
  // the embedder sees it as `url` (the URL it opens for), and its page may
  // close it.
  void SetOpenedByScript(RendererFrame* opener,
                         std::string name,
                         const std::string& url);
  RendererFrame* opener() const { return opener_.get(); }
  const std::string& window_name() const { return window_name_; }
  // window.close() was accepted: the window reads closed from now on.
  bool IsClosing() const { return closing_; }

  // Tests: the frame's channel to the main process, to send what a
  // compromised renderer would.
  ipc::Remote<FrameHostChannel>& frame_host_channel_for_testing() {
    return host_;
  }

 private:
  struct Document;
  struct PendingScript;

  void OnCommitNavigation(CommitNavigationRecord record);
  // The window members of the main world and their messages
  // (dom_window_open.cc).
  void RegisterWindowControl();
  void InstallWindowMembers(v8::Local<v8::Context> context);
  // Main-world contexts of same-origin documents share a token, so their
  // windows script each other; an opaque origin has a token of its own.
  void SetMainWorldSecurityToken(v8::Local<v8::Context> context);
  // Whether a commit of `origin` keeps the initial empty document's window.
  bool ReusesInitialWindow(const std::string& origin) const;
  void OnSetRemoteOpener(RemoteOpenerRecord record);
  void OnDeliverMessage(DeliveredMessageRecord record);
  static void WindowCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  // A window's frame from its global (null once its page or document went).
  static RendererFrame* FrameOfWindow(v8::Local<v8::Object> window);
  static void CrossOriginGetter(v8::Local<v8::Name> name,
                                const v8::PropertyCallbackInfo<v8::Value>& info);
  static void CrossOriginSetter(v8::Local<v8::Name> name,
                                v8::Local<v8::Value> value,
                                const v8::PropertyCallbackInfo<v8::Value>& info);
  static void CrossOriginCall(const v8::FunctionCallbackInfo<v8::Value>& info);
  // Navigates this frame to `target` resolved against `accessing`'s
  // document (script of another window assigning this one's location).
  void NavigateFromOtherWindow(v8::Local<v8::Context> accessing,
                               v8::Local<v8::Value> target);
  v8::Local<v8::Value> OpenWindow(v8::Local<v8::Context> context,
                                  const v8::FunctionCallbackInfo<v8::Value>& info);
  void PostMessageFromScript(v8::Local<v8::Context> context,
                             const v8::FunctionCallbackInfo<v8::Value>& info);
  void CloseFromScript();
  v8::Local<v8::Value> OpenerValue(v8::Local<v8::Context> context);
  v8::Local<v8::Object> RemoteOpenerProxy(v8::Local<v8::Context> context);
  // Fires a "message" event at the window, made in its main world. The
  // source is `source`'s window, or for a sender in another renderer
  // (`remote_source` not -1) the opener's stand-in (0) or that of the
  // window with that id.
  void DispatchMessageEvent(const std::vector<uint8_t>& data,
                            const std::string& source_origin,
                            const std::string& target_origin,
                            WeakPtr<RendererFrame> source,
                            int32_t remote_source = -1);
  void OnOpenedWindowClosed(OpenedWindowRecord record);
  // The stand-in of a window this frame opened in another renderer.
  v8::Local<v8::Object> OpenedWindowProxy(v8::Local<v8::Context> context,
                                          int32_t window_id);
  static void OpenedWindowCallback(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  void OnCommitFailedNavigation(CommitFailedNavigationRecord record);
  void OnHostDisconnected();

  // Replaces the document: releases the old one's contexts, makes the new
  // one and reports the commit. Returns false when the frame went away.
  void CommitDocument(int64_t navigation_id,
                      const std::string& url,
                      const std::string& origin,
                      int32_t http_status,
                      const std::string& method);
  void ReleaseDocument();
  void OnBodyReadable();
  void StartParsing(std::string bytes, const std::string& charset);

  // HtmlReplayClient:
  void DidInsertNode(HtmlReplay* replay, DomNode* node) override;
  void DidFinishElement(HtmlReplay* replay, DomElement* element) override;
  void DidFinishReplay(HtmlReplay* replay) override;

  void LoadScript(DomElement* script, bool blocking);
  void OnScriptResponse(uint64_t document_sequence,
                        PendingScript* pending,
                        ipc::CallResult<SubresourceResponseRecord> result);
  void OnScriptBodyReadable(uint64_t document_sequence, PendingScript* pending);
  void OnScriptDone(PendingScript* pending);
  void RunDeferredScriptsAndFinish();
  void MaybeFinishLoad();
  void FireSimpleEvent(DomNode* target, const char* type, bool at_window);
  void CheckTitleAndErrors();
  void MaybeReportVisuallyNonEmpty();

  static void ConsoleCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  void InstallConsole(v8::Local<v8::Context> context);
  // `location` of the main world: the document URL's parts, and navigation
  // through the main process (assign, replace, reload, setting href).
  void InstallLocation(v8::Local<v8::Context> context);
  static void LocationCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  // Asks the main process to navigate to `target` (resolved against the
  // document; a reload loads the document's own URL again). False with
  // `error` set for a URL that does not parse.
  bool NavigateFromScript(const std::string& target,
                          bool reload,
                          std::string* error);
  void RunScriptInContext(DomScriptContext* context,
                          const std::string& source,
                          const std::string& source_url,
                          int line);

  v8::Isolate* const isolate_;
  ContentRendererClient* const client_;
  const int32_t routing_id_;
  const int32_t page_routing_id_;
  const int32_t frame_tree_node_id_;
  ipc::Receiver<FrameControl> control_;
  ipc::Remote<FrameHostChannel> host_;
  ObserverList<RendererFrameObserver> observers_;

  bool initial_empty_ = true;
  std::string document_origin_ = "null";
  // The token of the current document's main world when its origin is
  // opaque (shared with the window that made this one, for its initial
  // empty document).
  v8::Global<v8::Value> opaque_security_token_;
  WeakPtr<RendererFrame> opener_;
  bool opened_by_script_ = false;
  bool has_remote_opener_ = false;
  bool closing_ = false;
  std::string window_name_;
  // Stand-ins of the windows this frame opened in other renderers, by id,
  // for the current main world; the ids of those that went.
  std::map<int32_t, v8::Global<v8::Object>> opened_window_proxies_;
  std::set<int32_t> closed_opened_windows_;
  // MessageEvent of the current main world.
  v8::Global<v8::FunctionTemplate> message_event_template_;
  // The window proxy of the last document's main world, detached from it
  // and taken by the next document's.
  v8::Global<v8::Object> detached_window_proxy_;
  // The remote opener's stand-in of the current main world, made on first
  // read.
  v8::Global<v8::Object> remote_opener_proxy_;
  scoped_refptr<DomDocument> document_;
  // The committed document's state (also the initial empty one's contexts).
  std::unique_ptr<Document> state_;
  // Counts documents, so a late answer for an older one is dropped.
  uint64_t document_sequence_ = 0;
  WeakPtrFactory<RendererFrame> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_
