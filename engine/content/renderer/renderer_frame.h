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
// A page navigates itself through `location` and links (FrameHostChannel.
// BeginNavigation); the renderer refuses file: URLs to documents that are no
// files itself. Fragment changes and history.pushState / replaceState change
// the document in place and are reported (DidCommitSameDocumentNavigation);
// history moves ask the main process, which sends moves to another entry of
// the document back as CommitSameDocumentNavigation (popstate, hashchange).
// See renderer_frame_navigation.cc.
//
// The frame starts with the initial empty document ("about:blank", no
// context until script asks for one) and sends nothing for it.
//
// Ownership: owned by the RenderThread (one frame per page for now).
// Threading: the renderer main thread, with the process's isolate.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/web_document.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "v8.h"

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

  // The frame a context of one of its documents belongs to, or null.
  static RendererFrame* FromContext(v8::Local<v8::Context> context);
  // What relative URLs of the document resolve against: the first
  // <base href> (resolved against the document's URL), else the URL.
  CanonicalUrl GetBaseUrl() const;

  // ---- Navigation from the page (renderer_frame_navigation.cc) ----
  // Navigates to `url` (absolute) as location or a link asks: another
  // fragment of this document changes it in place (popstate, then hashchange
  // in a task); any other URL goes to the main process, which may refuse.
  // With `replace` the current entry is replaced; the document's own URL is
  // always loaded in its entry's place. javascript: URLs do nothing, and a
  // file: URL from a document that is no file is refused with a console
  // error.
  void NavigateFromPage(const CanonicalUrl& url, bool replace);
  // history.pushState / replaceState, checked by the caller: the document's
  // URL becomes `url` (one CanDocumentUrlBecome allows) and its state
  // `serialized_state` (nullopt: null), reported to the main process.
  void ChangeDocumentFromHistory(const CanonicalUrl& url,
                                 std::optional<std::string> serialized_state,
                                 bool replace);
  // history.back, forward, go and location.reload: asks the main process to
  // move by `offset` (0 reloads).
  void GoToHistoryOffset(int offset);
  int history_length() const { return history_length_; }
  // Whether the document may change its URL or history state in place:
  // not the initial empty document, nor an error document.
  bool CanChangeDocumentInPlace() const {
    return !initial_empty_ && !error_document_;
  }
  bool IsErrorDocument() const { return error_document_; }
  // history.state of the page's own world: deserialised once per state, so
  // that every read gives the same object; null without a state.
  v8::Local<v8::Value> GetHistoryState(v8::Local<v8::Context> context);

  // Tests: the frame's channel to the main process, to send what a
  // compromised renderer would.
  ipc::Remote<FrameHostChannel>& frame_host_channel_for_testing() {
    return host_;
  }

 private:
  struct Document;
  struct PendingScript;

  void OnCommitNavigation(CommitNavigationRecord record);
  void OnCommitFailedNavigation(CommitFailedNavigationRecord record);
  void OnCommitSameDocumentNavigation(
      CommitSameDocumentNavigationRecord record);
  // The URL of the committed document changes in place.
  void SetDocumentUrl(const std::string& url);
  // The history the next commit brings (from its record); applied when the
  // old document is released, before the new one's first script.
  void ApplyCommittedHistory();
  // The document's URL or history state changed: the report to the main
  // process, with this frame's page state.
  void ReportSameDocumentCommit(int64_t move_id, bool replace);
  // popstate with the current history state, then (fragment changed) a task
  // firing hashchange.
  void FireHistoryEvents(const std::string& old_url, bool fire_hashchange);
  void SetHistoryState(std::optional<std::string> serialized_state);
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
  // The committed document is the error document of a failed navigation.
  bool error_document_ = false;
  scoped_refptr<DomDocument> document_;
  // The committed document's state (also the initial empty one's contexts).
  std::unique_ptr<Document> state_;
  // Counts documents, so a late answer for an older one is dropped.
  uint64_t document_sequence_ = 0;
  // The committed document's place in the page's history (history.length)
  // and its history state, in the serialiser's wire form.
  int history_index_ = 0;
  int history_length_ = 1;
  std::optional<std::string> history_state_;
  // history_state_ as a value of world 0's context, made on first read.
  v8::Global<v8::Value> history_state_value_;
  // What the commit being applied brings (see ApplyCommittedHistory).
  struct CommittedHistory {
    std::string page_state;
    int index = 0;
    int length = 1;
    bool known = false;
  };
  CommittedHistory next_history_;
  WeakPtrFactory<RendererFrame> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_
