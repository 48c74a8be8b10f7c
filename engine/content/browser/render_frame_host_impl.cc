// A page's frame in its renderer: creation, commits, checked reports and
// sub-resource loads.
#include "engine/content/browser/render_frame_host_impl.h"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/named_threads.h"
#include "engine/content/browser/clipboard_host_impl.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/process_access_policy.h"
#include "engine/content/browser/render_frame_host_page_requests.h"
#include "engine/content/browser/render_frame_host_web_sockets.h"
#include "engine/content/browser/render_frame_host_page_resources.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/subresource_request_checks.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/local_url_loader_factories.h"

namespace engine {
namespace {

// Longest title and console text kept; longer ones are cut (a page may
// make them as long as it likes).
constexpr size_t kMaxReportedTextBytes = 1 << 20;

// Takes the text by value, so a caller that moves its string in pays for no copy, and text of
// exactly kMaxReportedTextBytes comes back whole. The limit counts bytes, not characters, so a cut
// text may end a few bytes below it.
std::string Cut(std::string text) {
  if (text.size() <= kMaxReportedTextBytes)
    return text;
  // Never inside a UTF-8 sequence: back off over continuation bytes.
  size_t size = kMaxReportedTextBytes;
  // text[size] is the first byte to be dropped. If a three-byte character starts at byte 1048575,
  // bytes 1048576 and 1048577 are its continuation bytes: the loop steps from 1048576 back to
  // 1048575, finds the lead byte there and stops, so the whole character goes. Text made only of
  // continuation bytes backs off to zero and comes out empty.
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
    --size;
  text.resize(size);
  return text;
}

}  // namespace

// The committed document's sub-resource loads: one receiver per commit, a
// loader per request, answered once the response head is in. File loads are
// checked against the process's grants on the IO thread. A cors-mode
// request carries the document's origin as the main process knows it (never
// one the renderer names) and goes without cookies to other origins unless
// the document asked for them.
class RenderFrameHostImpl::SubresourceLoads {
 public:
  SubresourceLoads(UrlOrigin document_origin,
                   scoped_refptr<UrlLoaderFactory> network_factory,
                   LoaderFactoryMap scheme_factories,
                   bool document_is_file,
                   std::string user_agent,
                   ipc::PendingReceiver<SubresourceLoaderChannel> receiver)
      : document_origin_(std::move(document_origin)),
        network_factory_(std::move(network_factory)),
        scheme_factories_(std::move(scheme_factories)),
        document_is_file_(document_is_file),
        user_agent_(std::move(user_agent)),
        receiver_(std::move(receiver)) {
    // Handlers hold weak pointers, so a message that arrives once this object is gone runs
    // nothing. Only the document's own channel gets BindWorkerLoader; the channels made for
    // workers do not.
    receiver_.On<subresource_loader_channel::Load>(BindRepeating(
        &SubresourceLoads::OnLoad, weak_factory_.GetWeakPtr()));
    receiver_.On<subresource_loader_channel::BindWorkerLoader>(BindRepeating(
        &SubresourceLoads::OnBindWorkerLoader, weak_factory_.GetWeakPtr()));
  }

 private:
  using Reply = ipc::ReplyCallback<SubresourceResponseRecord>;

  // One request in flight, acting as the client of its own loader. Its reply is run at most once,
  // by whichever comes first of a refused redirect, the response head or the completion. The
  // owner's map holds it until Done hands it to a task for deletion.
  class Load : public UrlLoaderClient {
   public:
    Load(SubresourceLoads* owner,
         int id,
         CanonicalUrl url,
         bool cors,
         bool origin_sent,
         Reply reply)
        : owner_(owner),
          id_(id),
          url_(std::move(url)),
          cors_(cors),
          origin_sent_(origin_sent),
          reply_(std::move(reply)) {}
    // Set after construction, since the factory needs this object as its client before it can
    // return the loader. It is owned here, so deleting the load also deletes its loader.
    std::unique_ptr<UrlLoader> loader;
    // A CORS preflight, which fails at a redirect.
    bool preflight = false;
    // A worker's script, which fails at a redirect to another origin before
    // anything is sent there.
    bool same_origin_only = false;

   private:
    void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                           const LoaderResponseHead&) override {
      // Network sub-resources follow network redirects; anything else (a
      // redirect to a file, a worker script's to another origin) fails.
      if (!redirect.new_url.SchemeIsHttpOrHttps() || preflight ||
          (same_origin_only && !owner_->document_origin_.IsSameOriginWith(
                                   UrlOrigin::Create(redirect.new_url)))) {
        // url_ has not been changed yet, so the answer names the URL that redirected, not the
        // refused target. The answer has to come before Done, which gives the load up for
        // deletion.
        Answer(kNetErrorUnsafeRedirect, LoaderResponseHead(), {});
        owner_->Done(id_);  // deletes this
        return;
      }
      // Kept up to date at each followed redirect, because Answer reports url_ as the response's
      // URL and the origin test below must look at the new target.
      url_ = redirect.new_url;
      redirected_ = true;
      FollowRedirectParams params;
      // A cors request that reaches another origin only by a redirect
      // carries the document's origin from there on.
      if (cors_ && !origin_sent_ &&
          !owner_->document_origin_.IsSameOriginWith(UrlOrigin::Create(url_))) {
        params.modified_headers.SetHeader("Origin",
                                          owner_->document_origin_.Serialize());
        // Remembered so that later redirects do not set the header again. It starts out true for a
        // cors request that was cross-origin from the beginning, whose header OnLoad has already
        // set.
        origin_sent_ = true;
      }
      loader->FollowRedirect(params);
    }
    void OnReceiveResponse(LoaderResponseHead head,
                           ipc::DataPipeConsumer body) override {
      // A body held in memory crosses in a pipe; without one the load fails.
      if (body.holds_bytes() && !body.MoveHeldBytesToPipe()) {
        // The load is not removed here. This spends the reply, so the later OnComplete has nothing
        // left to answer and only removes the load.
        Answer(kNetErrorInsufficientResources, LoaderResponseHead(), {});
        return;
      }
      Answer(kNetOk, head, std::move(body));
    }
    void OnUploadProgress(int64_t, int64_t) override {}
    // Ends every load that was not refused at a redirect. An error that comes after the head was
    // answered does not alter that answer, as the reply has been used by then.
    void OnComplete(const LoadCompletionStatus& status) override {
      if (reply_) {
        // A load that completes without a response head is a failure even when its status says 0,
        // so that case is reported as kNetErrorFailed instead of as a success with no body.
        Answer(status.error_code != 0 ? status.error_code : kNetErrorFailed,
               LoaderResponseHead(), {});
      }
      owner_->Done(id_);  // deletes this
    }
    void Answer(int error,
                const LoaderResponseHead& head,
                ipc::DataPipeConsumer body) {
      // Makes a second answer harmless: the first one moves reply_ away, and later calls stop
      // here.
      if (!reply_)
        return;
      SubresourceResponseRecord record;
      record.net_error = error;
      record.http_status = head.status_code;
      record.mime_type = head.mime_type;
      record.charset = head.charset;
      record.body = std::move(body);
      record.url = url_.spec();
      record.access_control_allow_origin =
          HeaderValue(head, "access-control-allow-origin");
      record.access_control_allow_credentials =
          HeaderValue(head, "access-control-allow-credentials");
      // The renderer gets each header line separately, in order and with repeats kept, besides the
      // two access-control fields joined above.
      for (const ResponseHeaderBlock::Line& line : head.headers.lines())
        record.headers.push_back({line.name, line.value});
      record.status_text = head.status_text;
      record.redirected = redirected_;
      std::move(reply_).Run(std::move(record));
    }
    // The values of the header's lines joined by ", ", as one field.
    static std::string HeaderValue(const LoaderResponseHead& head,
                                   std::string_view name) {
      std::string value;
      bool found = false;
      for (const ResponseHeaderBlock::Line& line : head.headers.lines()) {
        // The name passed in must be lower case, because only the header's side is folded, and
        // only for A to Z. "Access-Control-Allow-Origin" thus matches
        // "access-control-allow-origin", but a name given with capitals would match nothing.
        if (line.name.size() != name.size() ||
            !std::equal(line.name.begin(), line.name.end(), name.begin(),
                        [](char a, char b) {
                          return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
                        })) {
          continue;
        }
        // found, not an empty value, tells whether a line came before: lines with "a" and "b" give
        // "a, b", and an empty first line followed by "b" gives ", b". A header that is absent
        // gives the same empty string as one that is present but empty.
        if (found)
          value += ", ";
        value += line.value;
        found = true;
      }
      return value;
    }

    // Not owned. The owner holds this load in loads_, and the load uses it for the document's
    // origin and to report that it is done.
    SubresourceLoads* const owner_;
    const int id_;
    CanonicalUrl url_;
    const bool cors_;
    bool origin_sent_;
    bool redirected_ = false;
    Reply reply_;
  };

  // Handles requests from the document and from its workers alike. Each refusal answers the reply
  // with a net error and returns before a load is listed, so a refused request leaves nothing to
  // clean up. The checks run from the URL itself to the worker's origin, the scheme and then the
  // request's own fields.
  void OnLoad(SubresourceRequestRecord request, Reply reply) {
    CanonicalUrl url(request.url);
    SubresourceResponseRecord failed;
    if (!url.is_valid()) {
      failed.net_error = kNetErrorInvalidUrl;
      std::move(reply).Run(std::move(failed));
      return;
    }
    // A worker runs with its document's rights: its scripts come from the
    // document's origin (a file: document's from files).
    if (request.destination == SubresourceDestination::kWorker &&
        !document_origin_.IsSameOriginWith(UrlOrigin::Create(url)) &&
        !(url.SchemeIs("file") && document_is_file_)) {
      failed.net_error = kNetErrorAccessDenied;
      std::move(reply).Run(std::move(failed));
      return;
    }
    scoped_refptr<SingleThreadTaskRunner> io =
        GetTaskRunnerForRole(ThreadRole::kIO);
    scoped_refptr<UrlLoaderFactory> factory;
    // Registered factories are looked up first, so one registered for "data" or "http" takes the
    // place of the built-in choice. This is also the one way a file URL gets a factory: without a
    // "file" entry it ends in the access-denied branch below.
    auto registered = scheme_factories_.find(std::string(url.scheme()));
    if (registered != scheme_factories_.end()) {
      factory = registered->second;
    } else if (url.SchemeIs("data")) {
      factory = MakeRefCounted<DataUrlLoaderFactory>(io);
    } else if (url.SchemeIsHttpOrHttps()) {
      factory = network_factory_;
    } else if (url.SchemeIs("file")) {
      // Only documents given a file factory read local files.
      failed.net_error = kNetErrorAccessDenied;
      std::move(reply).Run(std::move(failed));
      return;
    }
    // Reached with no factory when the scheme is none of those above, or when the factory chosen
    // is itself null. A missing IO thread runner is refused with the same error.
    if (!factory || !io) {
      failed.net_error = kNetErrorUnknownUrlScheme;
      std::move(reply).Run(std::move(failed));
      return;
    }
    const bool cors = request.mode == SubresourceRequestMode::kCors;
    const bool cross_origin =
        !document_origin_.IsSameOriginWith(UrlOrigin::Create(url));
    // Zero means that the request may go on; any other value is the net error to answer with. It
    // runs before an id is taken and before the reply is moved into a load, since a refusal still
    // needs that reply.
    if (int refused = CheckSubresourceRequest(request, cross_origin)) {
      failed.net_error = refused;
      std::move(reply).Run(std::move(failed));
      return;
    }
    const int id = ++last_load_id_;
    auto load = std::make_unique<Load>(this, id, url, cors,
                                       cors && cross_origin, std::move(reply));
    // The map takes ownership below, so this plain pointer is kept for the remaining set-up. It
    // stays good even if the load finishes during the start, because Done deletes from a later
    // task and not at once.
    Load* started = load.get();
    started->preflight = request.preflight;
    started->same_origin_only =
        request.destination == SubresourceDestination::kWorker;
    // Listed before the loader is started: should the client be called while the factory is still
    // starting it, Done must be able to find the load by its id.
    loads_.emplace(id, std::move(load));
    ResourceRequestRecord record;
    record.url = url;
    // A cors request to the document's own origin gets no Origin header here and keeps the
    // record's default credentials mode. For another origin, kSameOrigin means that cookies are
    // left out; with other credentials values this code leaves the mode as it is.
    if (cors && cross_origin) {
      record.headers.SetHeader("Origin", document_origin_.Serialize());
      if (request.credentials == SubresourceCredentials::kSameOrigin)
        record.credentials_mode = CredentialsMode::kOmit;
    }
    record.destination =
        request.destination == SubresourceDestination::kScript
            ? RequestDestination::kScript
            : request.destination == SubresourceDestination::kWorker
                  ? RequestDestination::kWorker
                  : RequestDestination::kEmpty;
    // Has to come before the User-Agent test below, which looks at the headers already in the
    // record to see whether the script has set its own.
    ApplyScriptRequest(request, &record);
    // The user agent the document's navigation was overridden with, from
    // this process's record of it (a User-Agent a script set on its own
    // request stands; without an override the network's own goes).
    if (!user_agent_.empty() && !record.headers.GetHeader("User-Agent"))
      record.headers.SetHeader("User-Agent", user_agent_);
    started->loader = factory->CreateLoaderAndStart(id, kUrlLoadOptionNone,
                                                    std::move(record), started);
  }

  // A worker's importScripts: a worker script load like any other, whose
  // caller waits for the answer; other kinds of request are refused.
  void OnLoadImportedScript(SubresourceRequestRecord request, Reply reply) {
    if (request.destination != SubresourceDestination::kWorker) {
      SubresourceResponseRecord refused;
      refused.net_error = kNetErrorAccessDenied;
      std::move(reply).Run(std::move(refused));
      return;
    }
    OnLoad(std::move(request), std::move(reply));
  }

  // A worker's channel loads as the document does (it cannot bind more).
  void OnBindWorkerLoader(WorkerLoaderRecord record) {
    // A request without a usable pipe end, or one past the limit, is dropped without an answer;
    // the record goes out of scope here, and any end it holds with it. Channels that have
    // disconnected stop counting once their erase task has run.
    if (!record.loader.is_valid() ||
        worker_receivers_.size() >= kMaxWorkerLoaders) {
      return;
    }
    auto receiver = std::make_unique<ipc::Receiver<SubresourceLoaderChannel>>(
        std::move(record.loader));
    receiver->On<subresource_loader_channel::Load>(BindRepeating(
        &SubresourceLoads::OnLoad, weak_factory_.GetWeakPtr()));
    receiver->On<subresource_loader_channel::LoadImportedScript>(BindRepeating(
        &SubresourceLoads::OnLoadImportedScript, weak_factory_.GetWeakPtr()));
    // Ids are counted up and not reused, so an erase task that runs late cannot hit a channel
    // bound after the one it was posted for.
    const int id = ++last_worker_receiver_id_;
    // Dropped from a task: not inside the receiver's own call.
    receiver->set_disconnect_handler(BindOnce(
        [](WeakPtr<SubresourceLoads> loads, int id) {
          SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
              FROM_HERE, BindOnce(
                             [](WeakPtr<SubresourceLoads> loads, int id) {
                               if (loads)
                                 loads->worker_receivers_.erase(id);
                             },
                             loads, id));
        },
        weak_factory_.GetWeakPtr(), id));
    // The map keeps the receiver alive. Its handlers and disconnect handler were set before this,
    // so the channel is fully wired by the time this call returns.
    worker_receivers_.emplace(id, std::move(receiver));
  }

  // May be called more than once for an id: the entry is erased at the first call, and a later one
  // finds nothing and returns.
  void Done(int id) {
    // From the loader's own call: deleted from a task.
    auto it = loads_.find(id);
    if (it == loads_.end())
      return;
    // Only the pointer is moved out, so the entry must still be erased below. The caller is a
    // method of the load being given up, which is why it may go on to return but must not start
    // anything new.
    SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
        FROM_HERE, std::move(it->second));
    loads_.erase(it);
  }

  const UrlOrigin document_origin_;
  const scoped_refptr<UrlLoaderFactory> network_factory_;
  const LoaderFactoryMap scheme_factories_;
  // A file: document (given the file loader): its workers may run files.
  const bool document_is_file_;
  const std::string user_agent_;
  ipc::Receiver<SubresourceLoaderChannel> receiver_;
  // Channels of the document's dedicated workers.
  std::map<int, std::unique_ptr<ipc::Receiver<SubresourceLoaderChannel>>>
      worker_receivers_;
  int last_worker_receiver_id_ = 0;
  std::map<int, std::unique_ptr<Load>> loads_;
  int last_load_id_ = 0;
  // Declared last so that it is destroyed first: weak pointers held by handlers and posted tasks
  // go null before the maps and the receiver are torn down.
  WeakPtrFactory<SubresourceLoads> weak_factory_{this};
};

// Takes two routing ids from the process, one for the frame (given to the base class) and one for
// its page. The process is remembered by id and looked up at each use, not by pointer, because it
// may go away before the frame does.
RenderFrameHostImpl::RenderFrameHostImpl(
    RenderProcessHost* process,
    FrameTreeNode* node,
    WebContents* web_contents,
    scoped_refptr<UrlLoaderFactory> network_factory)
    : RenderFrameHost(process->GetId(),
                      process->AllocateRoutingId(),
                      web_contents),
      process_id_(process->GetId()),
      node_(node),
      network_factory_(std::move(network_factory)),
      page_routing_id_(process->AllocateRoutingId()),
      widget_(std::make_unique<RenderWidgetHost>(this)) {
  // Counted here and uncounted by RemoveFrame in the destructor; the two must stay paired.
  process->AddFrame();
}

// Work that others are waiting on is failed or answered first, while the frame's members still
// exist. ClosePage goes out only if the page was created and the process still runs, but
// RemoveFrame is called whenever the process object can be found, to balance the constructor's
// AddFrame.
RenderFrameHostImpl::~RenderFrameHostImpl() {
  FailPendingScripts("the frame went away before the script finished");
  AbortSameDocumentNavigations();
  AnswerPendingBeforeUnloads();
  subresources_.reset();
  if (RenderProcessHost* process = RenderProcessHost::FromId(process_id_)) {
    if (live_ && process->IsAlive()) {
      process->renderer_control().Send<renderer_control::ClosePage>(
          ClosePageRecord{page_routing_id_});
    }
    process->RemoveFrame();
  }
}

// Null both when the process object is gone and when it exists but its renderer is not running, so
// callers need one test before they send anything.
RenderProcessHost* RenderFrameHostImpl::GetProcess() const {
  RenderProcessHost* process = RenderProcessHost::FromId(process_id_);
  return process && process->IsAlive() ? process : nullptr;
}

// Builds the whole record, both pipes included, and sends it in one message. Without a running
// process it does nothing and live_ is left unchanged.
void RenderFrameHostImpl::CreatePage(bool hidden) {
  RenderProcessHost* process = GetProcess();
  if (!process)
    return;
  CreatePageRecord record;
  record.page_routing_id = page_routing_id_;
  record.main_frame_routing_id = GetRoutingId();
  record.frame_tree_node_id = node_->GetId();
  record.frame_token_high = GetGlobalFrameToken().high;
  record.frame_token_low = GetGlobalFrameToken().low;
  record.hidden = hidden;
  record.frame = control_.BindNewPipeAndPassReceiver();
  record.frame_host = host_channel_.BindNewPipeAndPassRemote();
  WebContents* contents = GetWebContents();
  RenderWidgetHostView* view =
      contents ? contents->GetRenderWidgetHostView() : nullptr;
  if (view)
    view->FillCreatePageRecord(&record);
  record.navigator = NavigatorInfoFor(nullptr);
  // Done before the message is sent, so the handlers are in place before the renderer can hold its
  // end of the host channel.
  RegisterHandlers();
  // live_ is the result of the send: if it fails, DidCreatePage returns at once and the destructor
  // will not ask for a page to be closed.
  live_ = process->renderer_control().Send<renderer_control::CreatePage>(
      std::move(record));
  DidCreatePage();
}

void RenderFrameHostImpl::DidCreatePage() {
  RenderProcessHost* process = GetProcess();
  if (!live_ || !process)
    return;
  WebContents* contents = GetWebContents();
  if (contents) {
    process->renderer_control().Send<renderer_control::UpdatePagePreferences>(
        UpdatePagePreferencesRecord{page_routing_id_,
                                    contents->GetWebPreferences()});
  }
  widget_->BindToRenderer(process->renderer_control(), page_routing_id_);
  // A sub-frame's page keeps the view's focus and size defaults (they are
  // the main frame's) but takes the page's visibility.
  RenderWidgetHostView* view =
      contents ? contents->GetRenderWidgetHostView() : nullptr;
  if (view && node_->IsMainFrame())
    view->DidCreatePage(this);
  else if (view)
    view->DidCreateSubFrame(this);
  SendScreenInfo();
}

// The handlers hold weak pointers, so a report that arrives after the frame is deleted is dropped.
// The context menu goes straight to the widget through the widget's own weak pointer. The helper
// calls add further groups of handlers to the same set-up.
void RenderFrameHostImpl::RegisterHandlers() {
  namespace m = frame_host_channel;
  auto weak = weak_factory_.GetWeakPtr();
  host_channel_.On<m::BeginNavigation>(
      BindRepeating(&RenderFrameHostImpl::OnBeginNavigation, weak));
  host_channel_.On<m::DidCommitNavigation>(
      BindRepeating(&RenderFrameHostImpl::OnDidCommitNavigation, weak));
  host_channel_.On<m::DocumentReady>(
      BindRepeating(&RenderFrameHostImpl::OnDocumentReady, weak));
  host_channel_.On<m::DidFinishLoad>(
      BindRepeating(&RenderFrameHostImpl::OnDidFinishLoad, weak));
  host_channel_.On<m::UpdateTitle>(
      BindRepeating(&RenderFrameHostImpl::OnUpdateTitle, weak));
  host_channel_.On<m::AddConsoleMessage>(
      BindRepeating(&RenderFrameHostImpl::OnAddConsoleMessage, weak));
  host_channel_.On<m::DidMeaningfulLayout>(
      BindRepeating(&RenderFrameHostImpl::OnDidMeaningfulLayout, weak));
  BindWindowRequests();
  BindStorageRequests();
  RegisterCloseHandlers();
  host_channel_.On<m::DidChangeBackgroundColor>(
      BindRepeating(&RenderFrameHostImpl::OnDidChangeBackgroundColor, weak));
  host_channel_.On<m::DidDamagePage>(
      BindRepeating(&RenderFrameHostImpl::OnDidDamagePage, weak));
  host_channel_.On<m::ShowContextMenu>(BindRepeating(
      &RenderWidgetHost::OnShowContextMenu, widget_->GetWeakPtr()));
  host_channel_.On<m::GetInterface>(
      BindRepeating(&RenderFrameHostImpl::OnGetInterface, weak));
  host_channel_.On<m::GetAssociatedInterface>(
      BindRepeating(&RenderFrameHostImpl::OnGetAssociatedInterface, weak));
  host_channel_.On<m::DidCommitSameDocumentNavigation>(BindRepeating(
      &RenderFrameHostImpl::OnDidCommitSameDocumentNavigation, weak));
  host_channel_.On<m::GoToHistoryOffset>(
      BindRepeating(&RenderFrameHostImpl::OnGoToHistoryOffset, weak));
  RegisterWindowHandlers();
  RegisterOpenUrlHandler();
  RegisterChildFrameHandlers();
  RegisterCommandHandlers();
}

// The frame object outlives its renderer. live_ is cleared first, so nothing that follows treats
// the page as still there; waiting callers are then answered, and the two pipes are closed last.
void RenderFrameHostImpl::RenderProcessGone() {
  live_ = false;
  FailPendingScripts("the renderer went away before the script finished");
  AbortSameDocumentNavigations();
  AnswerPendingBeforeUnloads();
  subresources_.reset();
  web_sockets_.reset();
  widget_->RenderProcessGone();
  control_.reset();
  host_channel_.reset();
}

// Sends the document to the renderer and notes it as pending. The committed_ fields still describe
// the old document until OnDidCommitNavigation hears back.
void RenderFrameHostImpl::CommitNavigation(NavigationRequest* navigation,
                                           const LoaderResponseHead& head,
                                           ipc::DataPipeConsumer body) {
  CommitNavigationRecord record;
  record.navigation_id = navigation->GetNavigationId();
  record.url = navigation->GetUrl().spec();
  record.origin = CommitOriginFor(navigation->GetUrl());
  record.http_status = head.status_code;
  record.mime_type = head.mime_type;
  record.charset = head.charset;
  record.body = std::move(body);
  record.page_state = navigation->page_state();
  if (auto* contents = node_->IsMainFrame() ? GetWebContents() : nullptr) {
    // Sub-frames skip this block and keep the record's own defaults. For the main frame, 0 and 1
    // describe a history with a single entry, should the call leave them as they are.
    int index = 0;
    int length = 1;
    contents->GetHistoryPositionForCommit(navigation->entry_id(),
                                          navigation->should_replace_entry(),
                                          &index, &length);
    record.history_index = index;
    record.history_length = length;
  }
  record.navigator = NavigatorInfoFor(navigation);
  auto [ours, theirs] = ipc::ScopedEndpoint::CreatePair();
  const CanonicalUrl& acting_url = DocumentUrlActedFor(navigation->GetUrl());
  // The origin, the scheme factories and the file flag all come from acting_url, so they cannot
  // disagree with each other. The assignment destroys the previous object, and with it the earlier
  // document's unfinished loads and worker channels.
  subresources_ = std::make_unique<SubresourceLoads>(
      UrlOrigin::Create(acting_url), network_factory_,
      SubresourceFactoriesFor(acting_url), acting_url.SchemeIs("file"),
      navigation->user_agent(),
      ipc::PendingReceiver<SubresourceLoaderChannel>(std::move(ours)));
  record.subresource_loader =
      ipc::PendingRemote<SubresourceLoaderChannel>(std::move(theirs));
  // Queued in the order sent, as OnDidCommitNavigation matches reports against the front. The URL
  // and user agent are kept here so that the commit can be recorded from this process's own
  // values.
  pending_commits_.push_back(PendingCommit{record.navigation_id,
                                           navigation->GetUrl(), false, 0,
                                           navigation->user_agent()});
  control_.Send<frame_control::CommitNavigation>(std::move(record));
}

LoaderFactoryMap RenderFrameHostImpl::SubresourceFactoriesFor(
    const CanonicalUrl& document_url) const {
  // The grant is looked up each time the policy is run, for the process id bound here, so a change
  // in the process's grants after the commit is taken into account.
  FileAccessPolicy policy = BindRepeating(
      [](int process_id, const NativePath& path) {
        return GetProcessAccessPolicy().CanReadFile(process_id, path);
      },
      process_id_);
  LoaderFactoryMap factories;
  if (document_url.SchemeIs("file")) {
    factories["file"] = MakeRefCounted<FileUrlLoaderFactory>(
        GetTaskRunnerForRole(ThreadRole::kIO), policy);
  }
  ContentClient* content = GetContentClient();
  if (content && content->browser()) {
    // Called last and given the map itself, so the embedder can add schemes or replace the "file"
    // entry made above.
    content->browser()->RegisterSubresourceLoaderFactories(
        process_id_, GetRoutingId(), policy, &factories);
  }
  return factories;
}

// An error page gets no sub-resource channel, and the previous document's is closed here. The
// pending entry is marked as an error, which later gives the document the origin "null" and passes
// net_error on to the load report.
void RenderFrameHostImpl::CommitFailedNavigation(NavigationRequest* navigation,
                                                 int net_error) {
  subresources_.reset();
  pending_commits_.push_back(PendingCommit{navigation->GetNavigationId(),
                                           navigation->GetUrl(), true,
                                           net_error});
  control_.Send<frame_control::CommitFailedNavigation>(
      CommitFailedNavigationRecord{navigation->GetNavigationId(),
                                   navigation->GetUrl().spec(), net_error,
                                   NavigatorInfoFor(navigation)});
}

// live_ is cleared before the report, so the destructor sends no ClosePage to a renderer that
// broke the rules. Callers return straight after this call and act no further on the message.
void RenderFrameHostImpl::BadMessage(const std::string& reason) {
  LOG(ERROR) << "Frame " << GetRoutingId() << ": " << reason;
  live_ = false;
  if (RenderProcessHost* process = GetProcess())
    process->ReportBadMessage(reason);
}

// committed_id_ is 0 until the first commit, so the first test keeps a report with id 0 from
// passing as one of a committed document.
bool RenderFrameHostImpl::IsCommittedDocument(int64_t navigation_id) const {
  // Reports of the committed document may still come while a newer commit
  // is on its way to the renderer; none come for it after its successor's.
  return committed_id_ != 0 && navigation_id == committed_id_;
}

// Requests that a well-behaved renderer would not send end in BadMessage. The test for a frame
// that has been replaced comes after those, and only drops the request, since it can happen in
// normal use.
void RenderFrameHostImpl::OnBeginNavigation(BeginNavigationRecord record) {
  CanonicalUrl url(record.url);
  if (!url.is_valid()) {
    BadMessage("a navigation to an invalid URL");
    return;
  }
  // A frame made for an opener is the exception: it may be navigated before it has committed any
  // document.
  if (committed_id_ == 0 && !made_for_opener_) {
    BadMessage("a navigation from a frame with no document");
    return;
  }
  if (url.SchemeIs("file") && !GetActingDocumentUrl().SchemeIs("file")) {
    // The renderer refuses this itself: only a forged message asks it.
    BadMessage("a navigation to a file from a document that is no file");
    return;
  }
  // Stays null unless CheckFormSubmission fills it in. It is then handed on, with the content type
  // and srcdoc, to either the sub-frame path or the page's.
  scoped_refptr<UploadBody> post_body;
  if (!CheckFormSubmission(url, record, &post_body))
    return;
  if (!CheckSrcdocNavigation(url, record))
    return;
  if (node_->current_frame_host() != this)
    return;  // a frame on its way out (the page moved to another renderer)
  if (!node_->IsMainFrame()) {
    BeginSubFrameNavigation(url, std::move(post_body),
                            std::move(record.content_type),
                            std::move(record.srcdoc));
    return;
  }
  if (auto* contents = GetWebContents()) {
    contents->BeginRendererNavigation(url, record.should_replace_entry,
                                      std::move(post_body),
                                      std::move(record.content_type),
                                      std::move(record.srcdoc));
  }
}

void RenderFrameHostImpl::OnDidCommitNavigation(
    DidCommitNavigationRecord record) {
  // Commits must be reported in the order they were sent. With 7 and 8 pending, a report of 8 is
  // refused, while 7 is accepted and makes 8 the next one expected.
  if (pending_commits_.empty() ||
      record.navigation_id != pending_commits_.front().navigation_id) {
    BadMessage("a commit of a navigation that was not sent");
    return;
  }
  PendingCommit commit = std::move(pending_commits_.front());
  pending_commits_.pop_front();
  // Both sides are compared as canonical URLs, so a different spelling of the same address is no
  // mismatch.
  if (CanonicalUrl(record.url) != commit.url) {
    BadMessage("a commit of another URL than the one sent");
    return;
  }
  // Moves sent for the document this commit replaces will not come (a
  // watcher hearing so may close the frame).
  auto alive = weak_factory_.GetWeakPtr();
  AbortSameDocumentNavigations();
  if (!alive)
    return;
  // The frames of the document this one replaces go with it.
  DetachAllChildFrames();
  if (!alive)
    return;
  // Activation and fullscreen belong to the document that had them.
  last_user_activation_ = TimeTicks();
  LeaveFullscreen();
  CloseWebSockets();
  // From here on the frame stands for the new document. Every value comes from the pending entry
  // this process stored, not from the renderer's record.
  committed_id_ = commit.navigation_id;
  committed_url_ = commit.url;
  committed_origin_ = commit.is_error
                          ? "null"
                          : CommitOriginFor(committed_url_);
  committed_is_error_ = commit.is_error;
  committed_error_ = commit.net_error;
  committed_user_agent_ = std::move(commit.user_agent);
  // Starts the report order again for the new document: ready once, then load finished once, and
  // each kind of layout once.
  document_ready_ = false;
  load_finished_ = false;
  meaningful_layouts_ = 0;
  RegisterForStorageEvents();
  // The node may already hold a newer navigation than the one that has just committed, so only a
  // request with the same id is told.
  NavigationRequest* navigation = node_->navigation_request();
  if (navigation && navigation->GetNavigationId() == committed_id_)
    navigation->DidCommit(this);
}

// Accepted once per commit. A second report, or one for any document but the committed one, is a
// bad message.
void RenderFrameHostImpl::OnDocumentReady(FrameLoadRecord record) {
  if (!IsCommittedDocument(record.navigation_id) || document_ready_) {
    BadMessage("DOMContentLoaded out of order");
    return;
  }
  document_ready_ = true;
  if (auto* contents = GetWebContents())
    contents->NotifyDocumentReady(this);
}

// Needs DocumentReady first and is accepted once per commit. An error page passes through the same
// steps, and its listeners learn of the failure from the two values passed on here.
void RenderFrameHostImpl::OnDidFinishLoad(FrameLoadRecord record) {
  if (!IsCommittedDocument(record.navigation_id) || !document_ready_ ||
      load_finished_) {
    BadMessage("load out of order");
    return;
  }
  load_finished_ = true;
  if (auto* contents = GetWebContents())
    contents->NotifyLoadFinished(this, committed_is_error_, committed_error_);
}

void RenderFrameHostImpl::OnUpdateTitle(FrameTitleRecord record) {
  if (!IsCommittedDocument(record.navigation_id)) {
    // A title of a document this frame no longer shows is dropped; one of a
    // document it never had is forged.
    if (record.navigation_id > committed_id_ || record.navigation_id <= 0)
      BadMessage("a title of a document that was not committed");
    return;
  }
  if (auto* contents = GetWebContents())
    contents->NotifyTitle(this, Cut(std::move(record.title)));
}

// Unlike the title, a message is passed on without a check of which document sent it, as the
// record is not compared with committed_id_. Text and source are cut separately, each to the full
// limit.
void RenderFrameHostImpl::OnAddConsoleMessage(ConsoleMessageRecord record) {
  record.text = Cut(std::move(record.text));
  record.source = Cut(std::move(record.source));
  if (auto* contents = GetWebContents())
    contents->NotifyConsoleMessage(this, record);
}

void RenderFrameHostImpl::OnDidMeaningfulLayout(MeaningfulLayoutRecord record) {
  const int bit = 1 << int(record.kind);
  if (!IsCommittedDocument(record.navigation_id) ||
      (meaningful_layouts_ & bit)) {
    BadMessage("a layout report out of order");
    return;
  }
  // One bit is kept per kind, so a kind of value 0 uses 1 and a kind of value 1 uses 2, and the
  // two do not block each other. Every kind is noted here, but only kVisuallyNonEmpty is passed on
  // to the page.
  meaningful_layouts_ |= bit;
  if (record.kind == MeaningfulLayoutKind::kVisuallyNonEmpty) {
    if (auto* contents = GetWebContents())
      contents->NotifyFirstVisuallyNonEmptyLayout(this);
  }
}

void RenderFrameHostImpl::OnDidChangeBackgroundColor(
    BackgroundColorRecord record) {
  // Tested before the document id, so a malformed colour is a bad message even when it comes from
  // an old document whose report would otherwise just be dropped.
  if (!IsWellFormedBackgroundColor(record)) {
    BadMessage("a background colour report that is no colour");
    return;
  }
  if (!IsCommittedDocument(record.navigation_id)) {
    // A colour of a document this frame no longer shows is dropped; one of
    // a document it never had is forged.
    if (record.navigation_id > committed_id_)
      BadMessage("a background colour of a document that was not committed");
    return;
  }
  WebContents* contents = GetWebContents();
  if (RenderWidgetHostView* view =
          contents ? contents->GetRenderWidgetHostView() : nullptr) {
    // A report without a colour is passed on as nullopt, so the view can tell it from a real
    // colour value.
    view->DidChangeBackgroundColor(
        this, record.navigation_id,
        record.has_color ? std::optional<ArgbColor>(record.color)
                         : std::nullopt);
  }
}

void RenderFrameHostImpl::OnGetInterface(InterfaceRequestRecord record) {
  BindInterfaceRequest(std::move(record), interface_binders_,
                       &ContentBrowserClient::RegisterFrameBinders);
}

void RenderFrameHostImpl::OnGetAssociatedInterface(
    InterfaceRequestRecord record) {
  BindInterfaceRequest(std::move(record), associated_interface_binders_,
                       &ContentBrowserClient::RegisterFrameAssociatedBinders);
}

// Shared by both kinds of interface request. binders refers to the frame's own member, so the map
// made at the first request is kept for later ones, and fill selects the embedder's matching
// registration method.
void RenderFrameHostImpl::BindInterfaceRequest(
    InterfaceRequestRecord record,
    std::unique_ptr<FrameInterfaceBinderMap>& binders,
    void (ContentBrowserClient::*fill)(RenderFrameHost*,
                                       FrameInterfaceBinderMap*)) {
  if (!FrameInterfaceBinderMap::IsValidName(record.name) ||
      !record.end.is_valid()) {
    BadMessage("an interface request without a name or an end");
    return;
  }
  if (!binders) {
    binders = std::make_unique<FrameInterfaceBinderMap>();
    ContentClient* content = GetContentClient();
    if (content && content->browser())
      (content->browser()->*fill)(this, binders.get());
    // binders was filled a moment ago and is not null, so it can equal interface_binders_ only
    // when it refers to that very member. This tells the plain map from the associated one without
    // another parameter.
    if (binders == interface_binders_) {
      AddClipboardBinder(binders.get());
      AddFileHostBinder(binders.get());
    } else {
      AddPageRequestsBinder(binders.get());
      AddWebSocketBinder(binders.get());
      AddPageResourcesBinder(binders.get());
    }
  }
  // An interface the frame is not given: its end closes here.
  binders->TryBind(this, record.name, std::move(record.end));
}

}  // namespace engine
