// RendererFrame: one frame of a page in the renderer: its document, one V8
// context per (document, world), the commit road (the body read from its data
// pipe, decoded, parsed whole by gumbo and replayed so that each script runs
// when the replay reaches it), the lifecycle reports to the main process
// (FrameHostChannel) and the notifications to its observers.
//
// The document's scripts go through its ScriptRunner (script_runner.h): a
// parser-blocking external script pauses the replay while it loads through
// the commit's SubresourceLoaderChannel, the main thread serving other tasks
// meanwhile; deferred and module scripts run once the replay is done, before
// DOMContentLoaded; async ones as they arrive.
//
// A page navigates itself through `location` (FrameHostChannel.
// BeginNavigation); the renderer refuses file: URLs to documents that are no
// files itself, and leaves fragment-only changes alone (same-document
// navigation comes later).
//
// The frame starts with the initial empty document ("about:blank", no
// context until script asks for one) and sends nothing for it.
//
// Ownership: owned by the RenderThread (one frame per page for now).
// Threading: the renderer main thread, with the process's isolate.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/script_runner_client.h"
#include "engine/content/renderer/web_document.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"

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

class RendererFrame : public HtmlReplayClient, private ScriptRunnerClient {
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

  // Off: the page's scripts read other origins' responses without their
  // consent (no CORS check). On by default; applies from the next commit.
  void set_web_security_enabled(bool enabled) {
    web_security_enabled_ = enabled;
  }

  // Tests: the frame's channel to the main process, to send what a
  // compromised renderer would.
  ipc::Remote<FrameHostChannel>& frame_host_channel_for_testing() {
    return host_;
  }

 private:
  struct Document;

  void OnCommitNavigation(CommitNavigationRecord record);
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

  // Makes the committed document's ScriptRunner.
  void StartScripts(const std::string& origin);

  // ScriptRunnerClient:
  void RunClassicScript(DomElement* element,
                        const std::string& source,
                        const std::string& url) override;
  void FireScriptEvent(DomElement* element, const char* type) override;
  void DidRunScript() override;
  void AddScriptConsoleError(std::string text,
                             int line,
                             std::string source) override;
  void ResumeParser() override;
  void DidRunDeferredScripts() override;
  void DidSettleScriptLoad() override;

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
  bool web_security_enabled_ = true;
  scoped_refptr<DomDocument> document_;
  // The committed document's state (also the initial empty one's contexts).
  std::unique_ptr<Document> state_;
  // Counts documents, so a late answer for an older one is dropped.
  uint64_t document_sequence_ = 0;
  WeakPtrFactory<RendererFrame> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_
