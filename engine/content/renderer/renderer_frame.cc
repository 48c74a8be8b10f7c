// A renderer frame's documents: commit, body, parse, scripts, lifecycle.
#include "engine/content/renderer/renderer_frame.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/datalist_change_notifier.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_history.h"
#include "engine/content/renderer/dom_inserted_scripts.h"
#include "engine/content/renderer/dom_location.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_page_requests.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_timers.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/page_metadata_reporter.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/renderer/renderer_page_view.h"
#include "engine/content/renderer/widget_input.h"
#include "engine/content/renderer/web_local_frame.h"
#include "engine/content/renderer/script_runner.h"
#include "engine/content/renderer/text_decoder.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/net_errors.h"
#include "v8.h"

namespace engine {
namespace {

// Which frame a document-model context belongs to, for the console's
// callbacks (a context's functions may be called from another frame's
// script; an entry goes with its context).
std::unordered_map<DomScriptContext*, RendererFrame*>& ContextFrames() {
  // Per thread: a worker's context, on its own thread, has no frame.
  thread_local std::unordered_map<DomScriptContext*, RendererFrame*> frames;
  return frames;
}

// Bytes taken per pipe read, 65,536 in all; DrainPipe keeps a buffer of this size on its stack.
constexpr size_t kReadChunk = 64 * 1024;

// Reads what the pipe has into `out`; true once its producer closed.
bool DrainPipe(ipc::DataPipeConsumer& pipe, std::string* out) {
  // Loops while reads succeed, so one call takes what is there however many chunks it fills. Bytes
  // are appended, so a body that arrives in pieces grows in the same string over several calls.
  uint8_t buffer[kReadChunk];
  for (;;) {
    size_t read = 0;
    ipc::DataPipeResult result = pipe.Read(buffer, &read);
    if (result == ipc::DataPipeResult::kOk) {
      out->append(reinterpret_cast<const char*>(buffer), read);
      continue;
    }
    // Any result but a closed peer returns false, and OnBodyReadable then arms its watcher and
    // waits for another call.
    return result == ipc::DataPipeResult::kPeerClosed;
  }
}

// The body's text in UTF-8: a byte-order mark, else the response's charset,
// else the document's <meta charset>, else UTF-8 (which gumbo reads with
// replacement characters for invalid bytes).
std::string DecodeBody(std::string_view bytes, const std::string& charset) {
  // A charset label that CanonicalCharsetName does not recognise counts as no label, so the
  // document's own <meta charset> still gets its turn.
  if (!CanonicalCharsetName(charset).empty())
    return DecodeTextToUtf8(bytes, charset);
  return DecodeTextToUtf8(bytes, SniffMetaCharset(bytes), CharsetSource::kMeta);
}

// The result fits element text and double-quoted attributes. Single quotes pass through unchanged,
// so it must not go into a single-quoted attribute. For example, a<b&c becomes a&lt;b&amp;c.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Both the URL and the error's name are escaped, since they are pasted into markup. The number
// goes into data-code as it is, where script or a test can read it without parsing the text.
std::string ErrorDocument(const std::string& url, int32_t net_error) {
  std::string error = NetErrorToString(net_error);
  return "<!DOCTYPE html><html><head><title>" + HtmlEscape(url) +
         "</title></head><body><h1>This page cannot be shown</h1><p id=\""
         "net-error\" data-code=\"" +
         std::to_string(net_error) + "\">" + HtmlEscape(error) +
         "</p></body></html>";
}

// The length is passed explicitly, so `text` needs no terminating null. If V8 cannot make the
// string, for instance because it is too long, the result is an empty string and not an empty
// handle.
v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

// The node after `node`'s subtree in the tree order of `root`'s subtree.
DomNode* NextPastChildren(DomNode* node, const DomNode* root) {
  // Climbs until some ancestor has a next sibling, and stops at `root` without looking at the
  // siblings of `root` itself. With root holding a and c, and a holding b, the call for b climbs
  // to a and returns c; the call for c returns null, which ends the walk.
  for (; node && node != root; node = node->parent()) {
    if (DomNode* sibling = node->next_sibling())
      return sibling;
  }
  return nullptr;
}

// Whether the body holds what would be painted: non-whitespace text, a form
// control, an image or an embedded frame. A walk, not a recursion: bodies
// may nest very deep.
bool HasVisibleContent(DomNode* root) {
  for (DomNode* node = root->first_child(); node;) {
    // Stays false for text nodes and other non-elements, and for script and style below, whose
    // text is source and is not painted.
    bool descend = false;
    if (node->IsElement()) {
      auto* element = static_cast<DomElement*>(node);
      for (const char* tag : {"input", "textarea", "select", "button", "img",
                              "iframe", "embed", "object"}) {
        // The tag alone decides: an image or control counts whatever its attributes or size.
        if (element->HasTagName(tag))
          return true;
      }
      descend =
          !element->HasTagName("script") && !element->HasTagName("style");
    } else if (node->type() == DomNodeType::kText) {
      // One character other than these five is enough. A non-breaking space is not among them, so
      // it counts as content.
      for (char c : node->TextContent()) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
          return true;
      }
    }
    node = descend && node->first_child() ? node->first_child()
                                          : NextPastChildren(node, root);
  }
  return false;
}

}  // namespace

// The state of one committed document. A commit replaces the whole struct, which resets every flag
// and counter at once, so state that must outlive a document belongs in RendererFrame. Members are
// destroyed in reverse order of declaration, so a member must stand after those it uses.
struct RendererFrame::Document {
  int64_t navigation_id = 0;
  std::string url;
  // The serialized form of an opaque origin, kept until a commit sets another.
  std::string origin = "null";
  LoaderFreezeState freeze_state = LoaderFreezeState::kNone;
  // The body (or error document) waits for ContinueLoading.
  bool body_queued = false;
  // Tells ContinueLoading to parse `error_document` and not to look at `body`.
  bool has_error_document = false;
  std::string error_document;
  // By world id, where 0 is the page's main world. Entries are made on demand by
  // ScriptContextForWorld.
  std::map<int, std::unique_ptr<DomScriptContext>> contexts;
  ipc::Remote<SubresourceLoaderChannel> loader;
  ipc::DataPipeConsumer body;
  // Set only while the body is being read; ContinueLoading relies on this to know whether a
  // released loader has a read to go on with.
  std::unique_ptr<ipc::DataPipeWatcher> body_watcher;
  std::string body_bytes;
  std::string charset;
  // Once set, parsing has begun and SetLoaderFreezeState has no more effect.
  std::unique_ptr<HtmlReplay> replay;
  // After `loader`, which it uses.
  std::unique_ptr<ScriptRunner> scripts;
  // After `scripts`, which it uses.
  std::unique_ptr<DomInsertedScripts> inserted_scripts;
  // Holds taken by BlockLoadEvent and not yet given back; the load event waits until it is zero.
  int pending_loads = 0;
  bool element_created = false;
  bool parsing_done = false;
  bool content_loaded = false;
  bool load_done = false;
  bool reported_visually_non_empty = false;
  // The last title sent to the host. It starts empty, so a document without a title sends no
  // update.
  std::string sent_title;
};

// Takes the message ends and the navigator data out of `page`, so the caller cannot use those
// parts again. The frame begins on an about:blank document that no commit announced; script
// contexts are not made here but at first use.
RendererFrame::RendererFrame(v8::Isolate* isolate,
                             ContentRendererClient* client,
                             CreatePageRecord& page)
    : isolate_(isolate),
      client_(client),
      routing_id_(page.main_frame_routing_id),
      page_routing_id_(page.page_routing_id),
      frame_tree_node_id_(page.frame_tree_node_id),
      frame_token_high_(page.frame_token_high),
      frame_token_low_(page.frame_token_low),
      control_(std::move(page.frame)),
      host_(std::move(page.frame_host)),
      document_(DomDocument::Create("about:blank")),
      state_(std::make_unique<Document>()),
      page_view_(std::make_unique<RendererPageView>(this, page)) {
  namespace m = frame_control;
  // The handlers hold weak pointers, so a registered message does not keep the frame alive.
  control_.On<m::CommitNavigation>(BindRepeating(
      &RendererFrame::OnCommitNavigation, weak_factory_.GetWeakPtr()));
  control_.On<m::CommitFailedNavigation>(BindRepeating(
      &RendererFrame::OnCommitFailedNavigation, weak_factory_.GetWeakPtr()));
  control_.On<m::ExecuteScript>(BindRepeating(&RendererFrame::OnExecuteScript,
                                              weak_factory_.GetWeakPtr()));
  control_.On<m::ExecuteEditCommand>(BindRepeating(
      &RendererFrame::OnExecuteEditCommand, weak_factory_.GetWeakPtr()));
  RegisterCommandControl();
  control_.On<m::UpdateScreenInfo>(BindRepeating(
      &RendererFrame::OnUpdateScreenInfo, weak_factory_.GetWeakPtr()));
  control_.On<m::CommitSameDocumentNavigation>(
      BindRepeating(&RendererFrame::OnCommitSameDocumentNavigation,
                    weak_factory_.GetWeakPtr()));
  navigator_info_ = std::move(page.navigator);
  RegisterWindowControl();
  RegisterStorageControl();
  RegisterUnloadControl();
  RegisterObjectUrlControl();
  RegisterStateDumpControl();
  RegisterSavePageControl();
  control_.On<m::SubFrameNavigationEnded>(BindRepeating(
      &RendererFrame::OnSubFrameNavigationEnded, weak_factory_.GetWeakPtr()));
  control_.On<m::ExitFullscreen>(BindRepeating(
      &RendererFrame::OnExitFullscreen, weak_factory_.GetWeakPtr()));
  state_->url = "about:blank";
  page_view_->BindMessages(control_);
  page_view_->AttachDocument(document_.get(), 0);
  document_->set_frame_owner_client(this);
  web_frame_ = std::make_unique<LocalWebFrame>(this);
  document_->set_editing_observer(web_frame_->text_checker());
}

// True only for the first commit, and only if something already made the main world; otherwise
// there is no window to carry over. Opaque origins are excluded explicitly, because two of them
// both read "null" and would compare equal without being the same origin.
bool RendererFrame::ReusesInitialWindow(const std::string& origin) const {
  return initial_empty_ && state_->contexts.count(0) && origin != "null" &&
         origin == document_origin_;
}

// static
RendererFrame* RendererFrame::FromScriptContext(DomScriptContext* context) {
  auto it = ContextFrames().find(context);
  return it == ContextFrames().end() ? nullptr : it->second;
}

RendererFrame::~RendererFrame() {
  CloseChildFrames();
  widget_input_.reset();
  // Observers hear of the end while the document, its state and its contexts still exist; the
  // teardown below must stay after this.
  NotifyObservers([](RendererFrameObserver& o) { o.OnFrameDestroyed(); });
  v8::HandleScope scope(isolate_);
  web_frame_->WillReleaseDocument();
  // The entries go before `state_` destroys the contexts, or the map would keep keys to freed
  // objects.
  for (auto& [world, context] : state_->contexts)
    ContextFrames().erase(context.get());
  history_state_value_.Reset();
  state_.reset();
  page_view_.reset();
  document_->Shut();
}

void RendererFrame::GetBrowserInterface(const std::string& name,
                                        ipc::ScopedEndpoint end) {
  host_.Send<frame_host_channel::GetInterface>(
      InterfaceRequestRecord{name, std::move(end)});
}

void RendererFrame::GetAssociatedBrowserInterface(const std::string& name,
                                                  ipc::ScopedEndpoint end) {
  host_.Send<frame_host_channel::GetAssociatedInterface>(
      InterfaceRequestRecord{name, std::move(end)});
}

void RendererFrame::AddObserver(RendererFrameObserver* observer) {
  observers_.AddObserver(observer);
}

void RendererFrame::RemoveObserver(RendererFrameObserver* observer) {
  observers_.RemoveObserver(observer);
}

// Returns the world's context, making it on first use. The new context is entered in both maps
// before anything is installed or announced, so a callback that asks for the same world gets this
// one and does not make a second.
v8::Local<v8::Context> RendererFrame::ScriptContextForWorld(int world_id) {
  v8::EscapableHandleScope scope(isolate_);
  auto it = state_->contexts.find(world_id);
  if (it != state_->contexts.end())
    return scope.Escape(it->second->context());
  // The main world of a new document takes over the window proxy of the
  // previous one, so script holding the window keeps reaching it.
  v8::Local<v8::Object> window_proxy;
  if (world_id == 0 && !detached_window_proxy_.IsEmpty()) {
    window_proxy = detached_window_proxy_.Get(isolate_);
    // The proxy is used up here: it serves one new main world, and ReleaseDocument stores the next
    // one.
    detached_window_proxy_.Reset();
  }
  auto context = std::make_unique<DomScriptContext>(isolate_, document_,
                                                    world_id, window_proxy);
  DomScriptContext* made = context.get();
  ContextFrames()[made] = this;
  state_->contexts[world_id] = std::move(context);
  v8::Local<v8::Context> local = made->context();
  made->set_window_client(this);
  if (world_id == 0) {
    SetMainWorldSecurityToken(local);
    InstallLocation(local);
    InstallHistory(local);
    InstallWindowMembers(local);
  }
  // Observers come last, so in the main world they already find location, history and the window
  // members in place.
  NotifyObservers([&](RendererFrameObserver& o) {
    o.DidCreateScriptContext(local, world_id);
  });
  return scope.Escape(local);
}

// static
RendererFrame* RendererFrame::FromContext(v8::Local<v8::Context> context) {
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context)
    return nullptr;
  auto it = ContextFrames().find(script_context);
  return it == ContextFrames().end() ? nullptr : it->second;
}

// False on the initial empty document, and after a commit until DidInsertNode has seen the root
// element.
bool RendererFrame::IsReadyForFrameCalls() const {
  return !initial_empty_ && state_->element_created;
}

const std::string& RendererFrame::GetSecurityOrigin() const {
  return state_->origin;
}

void RendererFrame::SetLoaderFreezeState(LoaderFreezeState state) {
  // Once parsing began the body is no longer the loader's to hold.
  if (state_->freeze_state == state || state_->replay)
    return;
  // Freezing only records the state; ContinueLoading and OnBodyReadable check it before they go
  // on. Releasing also needs a push, hence the task below. If the loader is frozen again before
  // that task runs, ContinueLoading sees the new state and returns.
  state_->freeze_state = state;
  if (state != LoaderFreezeState::kNone)
    return;
  // Not within the caller (an observer's notification, say): from a task,
  // for the document that is committed now.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(
                     [](WeakPtr<RendererFrame> frame, uint64_t sequence) {
                       // A commit in between raises the sequence, and the release meant for the
                       // old document is dropped.
                       if (frame && frame->document_sequence_ == sequence)
                         frame->ContinueLoading();
                     },
                     weak_factory_.GetWeakPtr(), document_sequence_));
}

LoaderFreezeState RendererFrame::GetLoaderFreezeState() const {
  return state_->freeze_state;
}

// Delays the load event of the current document. The token returned is the document's sequence
// number, and each call must be matched by one UnblockLoadEvent with that token.
uint64_t RendererFrame::BlockLoadEvent() {
  ++state_->pending_loads;
  return document_sequence_;
}

// A token of an earlier document is ignored, because its count went away with its state. If a hold
// taken at sequence 4 is given back after the commit of 5, lowering the count would release a hold
// that the new document never gave up.
void RendererFrame::UnblockLoadEvent(uint64_t token) {
  if (token != document_sequence_)
    return;
  // The count is not clamped, so giving back a hold twice would let the load event come early.
  --state_->pending_loads;
  MaybeFinishLoad();
}

void RendererFrame::DidRunEmbedderScript() {
  CheckTitleAndErrors();
}

std::vector<std::pair<int, size_t>> RendererFrame::GetWorldWrapperCounts()
    const {
  std::vector<std::pair<int, size_t>> counts;
  for (auto& [world, context] : state_->contexts)
    counts.emplace_back(world, context->wrapper_count());
  return counts;
}

void RendererFrame::ExecuteScript(const std::string& source,
                                  const std::string& source_url,
                                  int line) {
  v8::HandleScope scope(isolate_);
  // Called for its effect: it makes the main world if there is none. Without it, contexts[0] on
  // the next line would insert a null entry.
  ScriptContextForWorld(0);
  RunScriptInContext(state_->contexts[0].get(), source, source_url, line);
  CheckTitleAndErrors();
}

void RendererFrame::RunScriptInContext(DomScriptContext* script_context,
                                       const std::string& source,
                                       const std::string& source_url,
                                       int line,
                                       int column) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = script_context->context();
  v8::Context::Scope context_scope(context);
  {
    // The inner block ends the TryCatch before the microtasks run, so it covers the script's own
    // compile and run errors and nothing later.
    v8::TryCatch try_catch(isolate_);
    v8::ScriptOrigin origin(isolate_, ToV8(isolate_, source_url),
                            line > 0 ? line - 1 : 0,
                            column > 0 ? column - 1 : 0);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (!v8::Script::Compile(context, ToV8(isolate_, source), &origin)
             .ToLocal(&script) ||
        !script->Run(context).ToLocal(&result)) {
      ReportCaughtException(script_context, try_catch);
    }
  }
  // Promise reactions queued by the script run now, also when the script threw, before the caller
  // looks at the title or goes on parsing.
  isolate_->PerformMicrotaskCheckpoint();
}

void RendererFrame::AddConsoleMessage(ConsoleMessageLevel level,
                                      std::string text,
                                      int32_t line,
                                      std::string source) {
  host_.Send<frame_host_channel::AddConsoleMessage>(
      ConsoleMessageRecord{level, std::move(text), line, std::move(source)});
}

const std::string& RendererFrame::GetDocumentUrl() const {
  return state_->url;
}

CanonicalUrl RendererFrame::GetBaseUrl() const {
  return DocumentBaseUrl(*document_);
}

// The URL is kept in two places, here and in the DOM document; change it through this method so
// that they agree.
void RendererFrame::SetDocumentUrl(const std::string& url) {
  state_->url = url;
  document_->set_url(url);
}

int64_t RendererFrame::GetCommittedNavigationId() const {
  return state_->navigation_id;
}

// `loader` points into the current document's state, so the result must not be kept past a commit,
// which replaces that state.
DomFetchEnvironment RendererFrame::GetFetchEnvironment() {
  DomFetchEnvironment environment;
  environment.loader = &state_->loader;
  environment.base_url = GetBaseUrl().spec();
  environment.document_origin = document_origin_;
  environment.document_url = state_->url;
  environment.web_security_enabled = web_security_enabled_;
  return environment;
}

bool RendererFrame::IsHiddenAndThrottled() const {
  return page_view_->IsHiddenAndThrottled();
}

void RendererFrame::OnThrottlingChanged() {
  if (!state_)
    return;
  for (auto& [world, context] : state_->contexts) {
    if (context && context->timers())
      context->timers()->ThrottlingChanged();
  }
}

void RendererFrame::OnExitFullscreen(ExitFullscreenRecord) {
  if (!state_)
    return;
  // Listeners run script, which may add worlds to the map, so the loop goes over a copied list and
  // not over the map itself.
  std::vector<DomScriptContext*> contexts;
  for (auto& [world, context] : state_->contexts) {
    if (context)
      contexts.push_back(context.get());
  }
  auto alive = weak_factory_.GetWeakPtr();
  Document* document = state_.get();
  for (DomScriptContext* context : contexts) {
    // A fullscreenchange listener may end the frame or its document.
    if (!alive || state_.get() != document)
      return;
    context->page_requests()->LeaveFullscreenFromBrowser();
  }
}

void RendererFrame::BindWidgetInput(BindWidgetInputRecord record) {
  widget_input_ = std::make_unique<WidgetInput>(this, std::move(record));
}

// An activation counts for less than five seconds: one at 10.0 s still holds at 14.9 s and no
// longer at 15.0 s. A null time means there has been none. NotifyUserActivation starts the five
// seconds afresh.
bool RendererFrame::HasTransientUserActivation() const {
  constexpr TimeDelta kActivationLifetime = TimeDelta::FromSeconds(5);
  return !last_user_activation_.is_null() &&
         TimeTicks::Now() - last_user_activation_ < kActivationLifetime;
}

void RendererFrame::NotifyUserActivation() {
  last_user_activation_ = TimeTicks::Now();
}

// Takes the current document down and leaves an empty state. The order matters: unload handlers
// are script and need the contexts and the document whole, and observers need contexts that are
// still alive, so the state is replaced only after both.
void RendererFrame::ReleaseDocument() {
  v8::HandleScope scope(isolate_);
  RunUnloadHandlers();
  CloseChildFrames();
  // World 0 first, then the isolated worlds by ascending id (the map's
  // order).
  for (auto& [world, context] : state_->contexts) {
    v8::Local<v8::Context> local = context->context();
    NotifyObservers([&, world = world](RendererFrameObserver& o) {
      o.WillReleaseScriptContext(local, world);
    });
  }
  web_frame_->WillReleaseDocument();
  for (auto& [world, context] : state_->contexts)
    ContextFrames().erase(context.get());
  history_state_value_.Reset();
  if (auto main_world = state_->contexts.find(0);
      main_world != state_->contexts.end()) {
    v8::Local<v8::Context> local = main_world->second->context();
    // Saves the window's global before it is detached. ScriptContextForWorld gives it to the next
    // main world, so references to the window held elsewhere stay of use.
    detached_window_proxy_.Reset(isolate_, local->Global());
    local->DetachGlobal();
  }
  state_ = std::make_unique<Document>();
  page_view_->DetachDocument(document_.get());
  document_->Shut();
}

// The part shared by normal and failed commits: replaces the document, tells observers and the
// host, and makes the main world. It starts no parsing; the caller fills in the new state and then
// calls ContinueLoading.
void RendererFrame::CommitDocument(int64_t navigation_id,
                                   const std::string& url,
                                   const std::string& origin,
                                   int32_t http_status,
                                   const std::string& method) {
  page_metadata_reporter_.reset();
  TakeParentLoadHoldsAtCommit(url);
  if (ReusesInitialWindow(origin)) {
    // The initial empty document's window and main-world context go on
    // with the new document: nothing is released, nothing made again.
    v8::HandleScope scope(isolate_);
    // Moved out so that replacing `state_` below does not destroy it. Its ContextFrames entry
    // stays, as the same context goes on in the same frame.
    std::unique_ptr<DomScriptContext> main_world =
        std::move(state_->contexts[0]);
    // The move left a null pointer under key 0. It must go before the loops below, which use each
    // entry's context.
    state_->contexts.erase(0);
    for (auto& [world, context] : state_->contexts) {
      v8::Local<v8::Context> local = context->context();
      const int world_id = world;
      NotifyObservers([&](RendererFrameObserver& o) {
        o.WillReleaseScriptContext(local, world_id);
      });
    }
    for (auto& [world, context] : state_->contexts)
      ContextFrames().erase(context.get());
    state_ = std::make_unique<Document>();
    page_view_->DetachDocument(document_.get());
    CloseChildFrames();
    document_->Shut();
    document_ = DomDocument::Create(url);
    // Points the kept context at the new document; script globals set on the initial window
    // remain.
    main_world->ReplaceDocument(document_);
    state_->contexts[0] = std::move(main_world);
  } else {
    ReleaseDocument();
    opaque_security_token_.Reset();
    remote_opener_proxy_.Reset();
    opened_window_proxies_.clear();
    document_ = DomDocument::Create(url);
  }
  // From here on, load tokens and posted tasks of the previous document no longer match.
  ++document_sequence_;
  initial_empty_ = false;
  // Set only now, because ReusesInitialWindow above compares the new origin with the previous
  // document's.
  document_origin_ = origin;
  state_->navigation_id = navigation_id;
  state_->url = url;
  state_->origin = origin;
  // The body waits until the document's contexts are set up (and longer
  // when an observer freezes the loader).
  state_->body_queued = true;
  ApplyCommittedHistory();
  NotifyObservers(
      [&](RendererFrameObserver& o) { o.DidCommitNavigation(url); });
  host_.Send<frame_host_channel::DidCommitNavigation>(
      DidCommitNavigationRecord{navigation_id, url, origin, http_status,
                                method});
  page_view_->AttachDocument(document_.get(), navigation_id);
  document_->set_frame_owner_client(this);
  document_->set_editing_observer(web_frame_->text_checker());
  NotifyObservers([](RendererFrameObserver& o) { o.DidClearWindowObject(); });
  v8::HandleScope scope(isolate_);
  // Makes the main world if no observer asked for it yet. StartScripts takes contexts[0] right
  // after this returns and needs it to exist.
  ScriptContextForWorld(0);
}

void RendererFrame::OnCommitNavigation(CommitNavigationRecord record) {
  v8::HandleScope handle_scope(isolate_);
  CanonicalUrl url(record.url);
  // Refused before anything is touched, so the current document stays as it was.
  if (!url.is_valid()) {
    control_.ReportBadMessage("commit of an invalid URL");
    return;
  }
  error_document_ = false;
  navigator_info_ = std::move(record.navigator);
  // Must be in place before CommitDocument, which calls ApplyCommittedHistory along the way.
  next_history_ = CommittedHistory{std::move(record.page_state),
                                  record.history_index, record.history_length,
                                  true};
  CommitDocument(record.navigation_id, url.spec(), record.origin,
                 record.http_status, record.method);
  InheritSrcdocBaseUrl();
  // Set after CommitDocument, which replaces `state_`; values stored earlier would be lost with
  // the old document.
  state_->charset = record.charset;
  if (record.subresource_loader.is_valid())
    state_->loader.Bind(std::move(record.subresource_loader));
  StartScripts(record.origin);
  state_->body = std::move(record.body);
  ContinueLoading();
}

// Starts or resumes the body, from a commit or from the task that releases a frozen loader. It
// does nothing while frozen, so both callers may call it without checking.
void RendererFrame::ContinueLoading() {
  if (state_->freeze_state != LoaderFreezeState::kNone)
    return;
  if (!state_->body_queued) {
    // A body frozen while it was being read goes on.
    if (state_->body_watcher)
      OnBodyReadable();
    return;
  }
  // Cleared first, so that a second call cannot start the same document twice.
  state_->body_queued = false;
  if (state_->has_error_document) {
    StartParsing(std::move(state_->error_document), "utf-8");
    return;
  }
  // Without a body an empty document is parsed, so that the ready states, DOMContentLoaded and
  // load still follow. A pipe that cannot be watched is treated the same way.
  if (!state_->body.is_valid()) {
    StartParsing(std::string(), state_->charset);
    return;
  }
  state_->body_watcher = std::make_unique<ipc::DataPipeWatcher>();
  if (!state_->body_watcher->Watch(
          state_->body, BindRepeating(&RendererFrame::OnBodyReadable,
                                      weak_factory_.GetWeakPtr()))) {
    LOG(ERROR) << "Cannot watch the body of " << state_->url;
    StartParsing(std::string(), state_->charset);
    return;
  }
  // Reads at once, since data may already be waiting. OnBodyReadable arms the watcher if the pipe
  // has not ended.
  OnBodyReadable();
}

void RendererFrame::OnCommitFailedNavigation(
    CommitFailedNavigationRecord record) {
  v8::HandleScope handle_scope(isolate_);
  CanonicalUrl url(record.url);
  // Network errors are negative here, so zero or more is not a failure and the message is refused.
  if (!url.is_valid() || record.net_error >= 0) {
    control_.ReportBadMessage("failed commit without a URL or an error");
    return;
  }
  // The error document has an opaque origin, and no history state.
  error_document_ = true;
  navigator_info_ = std::move(record.navigator);
  next_history_ = CommittedHistory();
  CommitDocument(record.navigation_id, url.spec(), "null", 0, "GET");
  StartScripts("null");
  // Like the other per-document values, these are set after CommitDocument has made the new state
  // and before ContinueLoading reads them.
  state_->has_error_document = true;
  state_->error_document = ErrorDocument(url.spec(), record.net_error);
  ContinueLoading();
}

void RendererFrame::OnBodyReadable() {
  v8::HandleScope handle_scope(isolate_);
  if (state_->freeze_state != LoaderFreezeState::kNone)
    return;  // read on when released (ContinueLoading)
  // Parsing waits for the whole body. Until the producer closes, bytes collect in `body_bytes`,
  // and the watcher has to be armed again after each round.
  if (!DrainPipe(state_->body, &state_->body_bytes)) {
    state_->body_watcher->Arm();
    return;
  }
  // The watcher goes before the pipe end it watches is closed.
  state_->body_watcher.reset();
  state_->body.Close();
  StartParsing(std::move(state_->body_bytes), state_->charset);
}

// Works out the charset by the response's label first and the <meta> second, as DecodeBody does,
// so that scripts are given the document's choice. It is empty if neither names a known charset.
void RendererFrame::StartParsing(std::string bytes,
                                 const std::string& charset) {
  std::string document_charset = CanonicalCharsetName(charset);
  if (document_charset.empty())
    document_charset = CanonicalCharsetName(SniffMetaCharset(bytes));
  // Scripts can be met as soon as Run starts, so they need the charset before that.
  if (state_->scripts)
    state_->scripts->set_document_charset(document_charset);
  std::string text = DecodeBody(bytes, charset);
  // Stored before Run, because callbacks during the run may pause the replay or reach it through
  // `state_`.
  state_->replay = std::make_unique<HtmlReplay>(document_, text, this);
  state_->replay->Run();
}

// Reacts once per document, to the first element placed directly under it. A doctype or comment
// there does not count, nor do elements further down.
void RendererFrame::DidInsertNode(HtmlReplay* replay, DomNode* node) {
  if (state_->element_created || !node->IsElement() ||
      node->parent() != document_.get()) {
    return;
  }
  // Set before anyone is told, so that nodes inserted by observers or by the client's scripts do
  // not bring a second notice.
  state_->element_created = true;
  NotifyObservers(
      [](RendererFrameObserver& o) { o.OnDocumentElementCreated(); });
  if (client_)
    client_->RunScriptsAtDocumentStart(this);
}

// Called when an element's end has been reached, so a title or an inline script has its full text
// by now. A title is sent on at once and does not wait for the end of parsing.
void RendererFrame::DidFinishElement(HtmlReplay* replay, DomElement* element) {
  if (element->HasTagName("title")) {
    CheckTitleAndErrors();
    return;
  }
  if (!element->HasTagName("script") || !state_->scripts)
    return;
  if (!web_preferences_.javascript_enabled ||
      !AllowsContentUse(WebContentUse::kScript)) {
    return;  // neither fetched nor run
  }
  // An inline classic script runs within this call, at its place in the
  // document: its lines are the document's.
  inline_script_ = {element, std::max(replay->finished_element_text_line(), 1),
                    replay->finished_element_text_column()};
  // True means the parser must not go past this script yet; it stays paused until ResumeParser.
  const bool blocks = state_->scripts->OnScriptElement(element);
  // The position holds for this call alone. A script that runs later must not inherit it.
  inline_script_ = {};
  if (blocks)
    replay->Pause();
}

// Needs the main world and the new state that CommitDocument leaves behind. The runner gets
// pointers into `state_`, and so belongs to this document only.
void RendererFrame::StartScripts(const std::string& origin) {
  state_->scripts = std::make_unique<ScriptRunner>(
      isolate_, static_cast<ScriptRunnerClient*>(this),
      state_->contexts[0].get(), state_->url, origin, &state_->loader);
  state_->scripts->set_web_security_enabled(web_security_enabled_);
  if (web_preferences_.javascript_enabled && document_) {
    state_->inserted_scripts = std::make_unique<DomInsertedScripts>(
        isolate_, document_.get(), state_->scripts.get());
  }
}

void RendererFrame::RunClassicScript(DomElement* element,
                                     const std::string& source,
                                     const std::string& url) {
  // A script run from within another (one it inserted) gives the current
  // script back when it ends.
  scoped_refptr<DomElement> outer(document_->current_script());
  document_->set_current_script(element);
  const bool inline_here = inline_script_.element == element;
  RunScriptInContext(state_->contexts[0].get(), source, url,
                     inline_here ? inline_script_.line : 1,
                     inline_here ? inline_script_.column : 1);
  document_->set_current_script(outer.get());
}

void RendererFrame::FireScriptEvent(DomElement* element, const char* type) {
  FireSimpleEvent(element, type, false);
}

void RendererFrame::DidRunScript() {
  CheckTitleAndErrors();
}

void RendererFrame::AddScriptConsoleError(std::string text,
                                          int line,
                                          std::string source) {
  AddConsoleMessage(ConsoleMessageLevel::kError, std::move(text), line,
                    std::move(source));
}

std::string RendererFrame::ScriptBaseUrl() const {
  return GetBaseUrl().spec();
}

// There may be no replay yet, in which case there is nothing to resume.
void RendererFrame::ResumeParser() {
  if (state_->replay)
    state_->replay->Resume();
}

// While parsing goes on there is no need to try: DidRunDeferredScripts makes an attempt itself
// once the document is done.
void RendererFrame::DidSettleScriptLoad() {
  if (state_->parsing_done)
    MaybeFinishLoad();
}

// Parsing is over, but DOMContentLoaded still waits for the deferred scripts. Without a runner
// there are none, and the next step is taken directly.
void RendererFrame::DidFinishReplay(HtmlReplay* replay) {
  state_->parsing_done = true;
  // Deferred and module scripts run in an interactive document.
  document_->set_ready_state(DomReadyState::kInteractive);
  if (state_->scripts)
    state_->scripts->OnParsingFinished();
  else
    DidRunDeferredScripts();
}

// Fires DOMContentLoaded and then tells the host, the observers and the client, in that order.
// `content_loaded` makes this happen once per document.
void RendererFrame::DidRunDeferredScripts() {
  const uint64_t sequence = document_sequence_;
  if (state_->content_loaded)
    return;
  state_->content_loaded = true;
  document_->set_ready_state(DomReadyState::kInteractive);
  FireSimpleEvent(document_.get(), "DOMContentLoaded", false);
  // A listener may have caused a new commit. `state_` then belongs to another document, and going
  // on would report this one's progress under the wrong navigation.
  if (sequence != document_sequence_)
    return;
  CheckTitleAndErrors();
  // Copied, so that the messages below name this document even if a callback replaces `state_`.
  const int64_t navigation_id = state_->navigation_id;
  host_.Send<frame_host_channel::DocumentReady>(FrameLoadRecord{navigation_id});
  StartPageMetadataReports();
  NotifyObservers([](RendererFrameObserver& o) { o.DidFinishDocument(); });
  if (client_)
    client_->RunScriptsAtDocumentEnd(this);
  // The client's scripts can end the document just as listeners can, so the check is repeated.
  if (sequence != document_sequence_)
    return;
  MaybeReportVisuallyNonEmpty();
  NotifyObservers([](RendererFrameObserver& o) {
    o.DidMeaningfulLayout(MeaningfulLayoutKind::kFinishedParsing);
  });
  host_.Send<frame_host_channel::DidMeaningfulLayout>(MeaningfulLayoutRecord{
      navigation_id, MeaningfulLayoutKind::kFinishedParsing});
  // If no script or hold is outstanding, the load finishes right here; otherwise whichever settles
  // last tries again.
  MaybeFinishLoad();
}

// Reports at most once per document. A body without visible content leaves the flag unset, so a
// later call can still report it.
void RendererFrame::MaybeReportVisuallyNonEmpty() {
  if (state_->reported_visually_non_empty)
    return;
  DomElement* body = document_->body();
  if (!body || !HasVisibleContent(body))
    return;
  state_->reported_visually_non_empty = true;
  NotifyObservers([](RendererFrameObserver& o) {
    o.DidMeaningfulLayout(MeaningfulLayoutKind::kVisuallyNonEmpty);
  });
  host_.Send<frame_host_channel::DidMeaningfulLayout>(MeaningfulLayoutRecord{
      state_->navigation_id, MeaningfulLayoutKind::kVisuallyNonEmpty});
}

// Tried whenever something that may hold up the load has settled. It goes on only if
// DOMContentLoaded has been handled, no holds are left and no scripts are pending, so the order in
// which these settle does not matter.
void RendererFrame::MaybeFinishLoad() {
  if (!state_->content_loaded || state_->load_done ||
      state_->pending_loads > 0 ||
      (state_->scripts && state_->scripts->HasPendingScripts())) {
    return;
  }
  // Set before any event fires, because a load listener that gives back a hold would come through
  // here again.
  state_->load_done = true;
  const uint64_t sequence = document_sequence_;
  document_->set_ready_state(DomReadyState::kComplete);
  // The load event is aimed at the window, so there is no target node.
  FireSimpleEvent(nullptr, "load", true);
  if (sequence != document_sequence_)
    return;
  FirePageShow();
  if (sequence != document_sequence_)
    return;
  CheckTitleAndErrors();
  // Kept for the two messages below, as observers called in between may change `state_`.
  const int64_t navigation_id = state_->navigation_id;
  NotifyObservers([](RendererFrameObserver& o) { o.DidFinishLoad(); });
  host_.Send<frame_host_channel::DidFinishLoad>(FrameLoadRecord{navigation_id});
  NotifyObservers([](RendererFrameObserver& o) {
    o.DidMeaningfulLayout(MeaningfulLayoutKind::kFinishedLoading);
  });
  host_.Send<frame_host_channel::DidMeaningfulLayout>(MeaningfulLayoutRecord{
      navigation_id, MeaningfulLayoutKind::kFinishedLoading});
  if (client_)
    client_->RunScriptsAtDocumentIdle(this);
  ReleaseParentLoad();
}

// Sends a trusted event that cannot be cancelled; of these events only DOMContentLoaded bubbles.
// Listeners may replace the document, so a caller that goes on afterwards has to compare
// `document_sequence_` first.
void RendererFrame::FireSimpleEvent(DomNode* target,
                                    const char* type,
                                    bool at_window) {
  v8::HandleScope scope(isolate_);
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kEvent,
                       /*bubbles=*/std::string_view(type) == "DOMContentLoaded",
                       /*cancelable=*/false, /*trusted=*/true);
  bool not_prevented = true;
  // Holds a reference through the dispatch, since a listener may cause a commit that replaces
  // `document_`.
  scoped_refptr<DomDocument> document = document_;
  DispatchDomEvent(document.get(), at_window ? nullptr : target, event.get(),
                   &not_prevented);
  isolate_->PerformMicrotaskCheckpoint();
}

// Called after the points where script or parsing may have changed the title, and sends it only if
// it differs from the last one sent. The initial empty document is skipped, as it has no committed
// navigation to report under.
void RendererFrame::CheckTitleAndErrors() {
  if (initial_empty_)
    return;
  std::string title = document_->Title();
  if (title == state_->sent_title)
    return;
  state_->sent_title = title;
  host_.Send<frame_host_channel::UpdateTitle>(
      FrameTitleRecord{state_->navigation_id, title});
}

}  // namespace engine
