// Web contents: a page, its frame tree, navigations and reports.
#include "engine/content/browser/web_contents.h"

#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/same_document_navigation.h"
#include "engine/content/browser/site_instance.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"

namespace engine {

// Runs one page: its frame tree, its navigations and the reports its watchers get. LoadUrl and
// Reload go through the history, which comes back through NavigateToEntry to start a
// NavigationRequest on the root node; a page's own navigations enter at BeginRendererNavigation.
// PrepareFrameForSite may set up a speculative frame in another renderer, and
// SwapToSpeculativeFrame makes it current. NotifyNavigationFinished then writes the commit to the
// history. The loading state ends there for a navigation that did not commit, and in
// NotifyLoadFinished for one that did.
void WebContents::TakeCommonCreateParams(const CreateParams& params) {
  hidden_ = params.initially_hidden;
  parent_view_ = params.parent_view;
  network_loader_factory_ = params.network_loader_factory;
  network_websocket_factory_ = params.network_websocket_factory;
  storage_partition_ = params.storage_partition;
}

// static
std::unique_ptr<WebContents> WebContents::Create(const CreateParams& params) {
  if (params.opener)
    return CreateBesideOpener(params);
  auto contents = std::make_unique<WebContents>();
  contents->TakeCommonCreateParams(params);
  contents->view_ = std::make_unique<RenderWidgetHostView>(
      contents.get(), params.initial_size, params.initially_hidden);
  contents->site_instance_ = SiteInstance::Create();
  contents->root_ = std::make_unique<FrameTreeNode>(contents.get());
  ContentClient* content = GetContentClient();
  if (content && content->browser()) {
    // The embedder changes the preferences before the main frame is created, while no renderer has
    // a page of these contents yet.
    content->browser()->OverrideWebPreferences(contents.get(),
                                               &contents->web_preferences_);
  }
  // The result is not looked at: the contents are returned even when no renderer could be had, and
  // NavigateToEntry tries again.
  contents->CreateMainFrame();
  return contents;
}

WebContents::WebContents() = default;

WebContents::~WebContents() {
  // Inner pages go first, while their outer frames still live.
  std::vector<InnerContents> inner = std::move(inner_contents_);
  // The list was moved out first, so anything that runs while the inner pages are destroyed finds
  // inner_contents_ empty rather than half torn down.
  inner.clear();
  TellRelatedWindowsOfEnd();
  // Watchers are told while the frame tree and the view still exist, so they can still look at the
  // page.
  for (WebContentsWatcher& watcher : watchers_)
    watcher.WebContentsDestroyed();
  // No watcher hears of moves the closing frames drop.
  same_document_navigations_.clear();
  // reset() clears the pointer before it deletes the tree, so methods called back by closing
  // frames see a null root_; their tests for it matter here.
  root_.reset();
  view_.reset();
  // This comes after the frames are gone. The pointers are not owned; RenderProcessHostDestroyed
  // takes out a host that ends earlier.
  for (RenderProcessHost* process : observed_processes_)
    process->RemoveObserver(this);
}

void WebContents::Observe(RenderProcessHost* process) {
  // Each process is listed and observed once, even when a later frame gets the same one, so the
  // single RemoveObserver in the destructor matches.
  if (std::find(observed_processes_.begin(), observed_processes_.end(),
                process) != observed_processes_.end()) {
    return;
  }
  observed_processes_.push_back(process);
  process->AddObserver(this);
}

void WebContents::AddWatcher(WebContentsWatcher* watcher) {
  watchers_.AddObserver(watcher);
}

void WebContents::RemoveWatcher(WebContentsWatcher* watcher) {
  watchers_.RemoveObserver(watcher);
}

// Gives the root node a new frame host, at creation or in place of a dead one. When no live
// process can be had it returns false before touching anything, so the existing host stays.
bool WebContents::CreateMainFrame() {
  RenderProcessHost* process = site_instance_->GetOrCreateProcess(this);
  if (!process || !process->IsAlive())
    return false;
  Observe(process);
  // The old host is held until the end of the method because the watchers are handed it in
  // RenderFrameHostChanged. It is null the first time.
  std::unique_ptr<RenderFrameHostImpl> old_host =
      root_->TakeCurrentFrameHost();
  root_->SetCurrentFrameHost(
      std::make_unique<RenderFrameHostImpl>(process, root_.get(), this,
                                            network_loader_factory_));
  RenderFrameHostImpl* host = root_->current_frame_host();
  host->CreatePage(hidden_);
  crashed_ = false;
  // Watchers hear that the frame was created before they hear that it is the current one.
  for (WebContentsWatcher& watcher : watchers_)
    watcher.RenderFrameCreated(host);
  for (WebContentsWatcher& watcher : watchers_)
    watcher.RenderFrameHostChanged(old_host.get(), host);
  return true;
}

bool WebContents::LoadUrl(const CanonicalUrl& url) {
  NavigationLoadParams params(url);
  params.transition = kPageTransitionTyped;
  return LoadUrlWithParams(params);
}

bool WebContents::LoadUrlWithParams(const NavigationLoadParams& params) {
  if (!root_ || !params.url.is_valid())
    return false;
  if (history_->IsStartingNavigation()) {
    // A watcher navigates from a report of the navigation being started:
    // the history takes the load once that start is over.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](WeakPtr<WebContents> contents,
                          const NavigationLoadParams& params) {
                         // The contents may be gone by the time the task runs; the weak pointer is
                         // then null and the load is dropped.
                         if (contents)
                           contents->LoadUrlWithParams(params);
                       },
                       GetWeakPtr(), params));
    // True means only that the load is queued; what comes of it is not reported to this caller.
    return true;
  }
  // The callback enters this same method again, so the flag is tested first to let that second
  // pass go on to the history instead of asking once more. True is returned while the answer is
  // awaited.
  if (!loading_after_before_unload_ &&
      AskBeforeUnloadThen(BindOnce(
          [](const NavigationLoadParams& params, WebContents* contents) {
            contents->LoadUrlWithParams(params);
          },
          params))) {
    return true;
  }
  // A navigation a throttle ended at once still started (its watchers
  // heard it start and finish), though the history gets no handle for it.
  navigation_started_ = false;
  NavigationHandle* handle = history_->LoadUrl(params);
  return handle || navigation_started_;
}

// Starts the load of a history entry in the main frame, or moves within the current document. Null
// can mean that nothing started or that the navigation ended during its start; LoadUrlWithParams
// tells the two apart by navigation_started_.
NavigationHandle* WebContents::NavigateToEntry(
    const EntryNavigationParams& params) {
  if (!root_ || !params.url.is_valid())
    return nullptr;
  RenderFrameHostImpl* host = root_->current_frame_host();
  // A page whose renderer has died gets a new one here, before the navigation needs a frame.
  if ((!host || !host->IsRenderFrameLive()) && !CreateMainFrame())
    return nullptr;
  // A move inside the committed document loads nothing; when the document
  // cannot take it (it is gone, or an error document) the entry loads anew.
  host = root_->current_frame_host();
  // The host was read again just above because CreateMainFrame may have replaced the earlier one.
  if (params.is_same_document && host && host->CanNavigateInDocument())
    return StartSameDocumentHistoryMove(params);
  // Kept for Reload, which loads this address again when the history has nothing to reload.
  loading_url_ = params.url;
  SetLoading(true);
  auto request = std::make_unique<NavigationRequest>(
      root_.get(), params.url, false, params.transition, params.entry_id,
      params.page_state);
  // An entry made by a POST sends its body again (a reload too, without
  // asking: the embedder may ask first through the history's repost
  // check).
  if (params.method == "POST" && params.post_data)
    request->SetPostBody(params.post_data, params.post_content_type);
  request->AddExtraHeaders(params.extra_headers);
  if (params.is_overriding_user_agent)
    request->SetUserAgent(user_agent_override_);
  // Ownership passes to the node below and the request may be destroyed during StartNavigation, so
  // this pointer is only compared there, not followed, until the node confirms it still holds the
  // request.
  NavigationRequest* navigation = request.get();
  // Set before the start, so that a request which ends inside StartNavigation still counts as
  // started.
  navigation_started_ = true;
  root_->StartNavigation(std::move(request));
  // It may have ended already (a throttle cancelled it at its start).
  return root_->navigation_request() == navigation ? navigation : nullptr;
}

// Starts a navigation the page asked for. It goes straight to the root node, without the history
// and without the before-unload question, and its request is given no entry id.
void WebContents::BeginRendererNavigation(
    const CanonicalUrl& url,
    bool should_replace_entry,
    scoped_refptr<UploadBody> post_body,
    std::string post_content_type,
    std::optional<std::string> object_url_document) {
  loading_url_ = url;
  SetLoading(true);
  auto request = std::make_unique<NavigationRequest>(root_.get(), url, true);
  request->set_should_replace_entry(should_replace_entry);
  // A page's own navigation keeps the override mode of its document's entry.
  const NavigationEntry* current =
      history_ ? history_->GetLastCommittedEntry() : nullptr;
  if (current && current->is_overriding_user_agent())
    request->SetUserAgent(user_agent_override_);
  if (post_body)
    request->SetPostBody(std::move(post_body), std::move(post_content_type));
  // The test is for presence, not content: an empty string is still set as the document.
  if (object_url_document)
    request->SetSrcdoc(std::move(*object_url_document));
  root_->StartNavigation(std::move(request));
}

bool WebContents::Reload() {
  if (!root_)
    return false;
  // As in LoadUrlWithParams, the callback runs this method again, and the flag keeps it from
  // asking twice.
  if (!loading_after_before_unload_ &&
      AskBeforeUnloadThen(
          BindOnce([](WebContents* contents) { contents->Reload(); }))) {
    return true;
  }
  if (history_->Reload(ReloadKind::kNormal, /*check_for_repost=*/false))
    return true;
  // Nothing committed yet: the first load starts again.
  if (loading_url_.is_empty())
    return false;
  return LoadUrl(loading_url_);
}

RenderFrameHost* WebContents::GetPrimaryMainFrame() const {
  return root_ ? root_->current_frame_host() : nullptr;
}

RenderFrameHost* WebContents::FindFrameByFrameTreeNodeId(
    int frame_tree_node_id) const {
  FrameTreeNode* node = FrameTreeNode::FromId(frame_tree_node_id);
  // The lookup by id is not limited to this page, so a node that belongs to other contents must be
  // turned away here.
  if (!root_ || !node || node->web_contents() != this)
    return nullptr;
  return node->current_frame_host();
}

RenderWidgetHost* WebContents::GetRenderWidgetHost() const {
  RenderFrameHostImpl* host = root_ ? root_->current_frame_host() : nullptr;
  return host ? host->GetRenderWidgetHost() : nullptr;
}

RenderProcessHost* WebContents::GetRenderProcessHost() const {
  RenderFrameHostImpl* host = root_ ? root_->current_frame_host() : nullptr;
  return host ? host->GetProcess() : nullptr;
}

void WebContents::WasShown() {
  hidden_ = false;
  if (view_)
    view_->Show();
}

void WebContents::WasHidden() {
  hidden_ = true;
  if (view_)
    view_->Hide();
}

void WebContents::WasOccluded() {
  // Occluded counts as hidden for frames created from now on, which get hidden_ in CreatePage. The
  // finer state is left to the view.
  hidden_ = true;
  if (view_)
    view_->WasOccluded();
}

PageVisibility WebContents::GetVisibility() const {
  // The view can tell occluded from hidden; hidden_ alone cannot, so it serves only when there is
  // no view.
  if (view_)
    return view_->GetVisibility();
  return hidden_ ? PageVisibility::kHidden : PageVisibility::kVisible;
}

void WebContents::Focus() {
  if (view_)
    view_->Focus();
}

void WebContents::IncrementCapturerCount() {
  ++capturer_count_;
}

void WebContents::DecrementCapturerCount() {
  // The count stops at zero, so a decrement without its increment is ignored rather than making it
  // negative.
  if (capturer_count_ > 0)
    --capturer_count_;
}

const CanonicalUrl& WebContents::GetLastCommittedUrl() const {
  // The method returns a reference, so the empty answer needs an object that outlives the call.
  static const CanonicalUrl kEmpty;
  RenderFrameHostImpl* host = root_ ? root_->current_frame_host() : nullptr;
  return host ? host->GetLastCommittedUrl() : kEmpty;
}

void WebContents::SetLoading(bool loading) {
  // Only a change is reported: a navigation that begins while another is loading gives no second
  // DidStartLoading.
  if (loading_ == loading)
    return;
  loading_ = loading;
  for (WebContentsWatcher& watcher : watchers_) {
    if (loading)
      watcher.DidStartLoading();
    else
      watcher.DidStopLoading();
  }
}

// Decides whether a navigation to the address needs another renderer. Afterwards there is either a
// speculative frame to commit in or none, which means the commit takes place in the current frame.
void WebContents::PrepareFrameForSite(const CanonicalUrl& url) {
  // A speculative frame left by an earlier navigation goes first, so every early return below
  // leaves none behind.
  DiscardSpeculativeFrame();
  RenderFrameHostImpl* current = root_->current_frame_host();
  if (!current || !current->IsRenderFrameLive() ||
      current->GetLastCommittedUrl().is_empty() ||
      current->GetLastCommittedUrl().SchemeIs("about") ||
      url.SchemeIs("about")) {
    // The first document, a document after about:blank, and about:blank
    // itself commit where they are.
    return;
  }
  const std::string site = SiteInstance::GetSiteForUrl(url);
  if (site.empty() ||
      site == SiteInstance::GetSiteForUrl(current->GetLastCommittedUrl())) {
    return;
  }
  ContentClient* content = GetContentClient();
  if (content && content->browser() &&
      content->browser()->IsSuitableProcessForSite(current->GetProcessId(),
                                                   site)) {
    return;  // the embedder keeps the page where it is
  }
  speculative_site_instance_ = SiteInstance::Create();
  RenderProcessHost* process = speculative_site_instance_->GetOrCreateProcess(this);
  if (!process || !process->IsAlive()) {
    speculative_site_instance_ = nullptr;
    return;  // the navigation commits in the current renderer instead
  }
  Observe(process);
  // The current frame stays in place beside this one, so the old page remains if the navigation
  // fails.
  root_->SetSpeculativeFrameHost(std::make_unique<RenderFrameHostImpl>(
      process, root_.get(), this, network_loader_factory_));
  RenderFrameHostImpl* host = root_->speculative_frame_host();
  host->CreatePage(hidden_);
  // RenderFrameHostChanged is not sent yet; it follows in SwapToSpeculativeFrame, if the frame
  // gets that far.
  for (WebContentsWatcher& watcher : watchers_)
    watcher.RenderFrameCreated(host);
}

void WebContents::SwapToSpeculativeFrame() {
  std::unique_ptr<RenderFrameHostImpl> speculative =
      root_->TakeSpeculativeFrameHost();
  // Without a speculative frame there is nothing to swap, and the current frame keeps its place.
  if (!speculative)
    return;
  std::unique_ptr<RenderFrameHostImpl> old_host = root_->TakeCurrentFrameHost();
  root_->SetCurrentFrameHost(std::move(speculative));
  // The site instance changes together with the host, so a later CreateMainFrame asks the new
  // instance for its process.
  site_instance_ = std::move(speculative_site_instance_);
  for (WebContentsWatcher& watcher : watchers_)
    watcher.RenderFrameHostChanged(old_host.get(), root_->current_frame_host());
  // The old host goes here; its renderer ends once it hosts nothing.
}

void WebContents::DiscardSpeculativeFrame() {
  if (!root_)
    return;
  // The returned host is not kept, so it is destroyed at once.
  root_->TakeSpeculativeFrameHost();
  speculative_site_instance_ = nullptr;
}

void WebContents::NotifyNavigationStarted(NavigationRequest* navigation) {
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidStartNavigation(navigation);
}

void WebContents::NotifyRedirected(NavigationRequest* navigation) {
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidRedirectNavigation(navigation);
}

void WebContents::NotifyReadyToCommit(NavigationRequest* navigation) {
  for (WebContentsWatcher& watcher : watchers_)
    watcher.ReadyToCommitNavigation(navigation);
}

void WebContents::NotifyNavigationFinished(NavigationRequest* navigation) {
  if (!navigation->IsInMainFrame()) {
    // A sub-frame's document: no history entry, no title, no loading state.
    for (WebContentsWatcher& watcher : watchers_)
      watcher.DidFinishNavigation(navigation);
    NotifySubFrameNavigationEnded(navigation);
    return;
  }
  // A commit is written to the history before the watchers are told, so they find the new entry
  // there. Without a commit, the pending entry is dropped only if it is this navigation's own: one
  // for entry 5 that ends while entry 7 is pending leaves 7 alone. An id of 0 stands for no entry.
  if (navigation->HasCommitted()) {
    site_instance_->SetSiteIfUnset(navigation->GetUrl());
    // The new document has no title until it reports one.
    title_.clear();
    NavigationCommitParams commit;
    commit.entry_id = navigation->entry_id();
    commit.url = navigation->GetUrl();
    commit.transition = navigation->GetPageTransition();
    // An error page is recorded with status 0, even if a response did arrive.
    commit.http_status_code =
        navigation->IsErrorPage() ? 0 : navigation->GetResponseCode();
    commit.page_state = navigation->page_state();
    commit.should_replace_entry = navigation->should_replace_entry();
    commit.is_post = navigation->method() == "POST";
    commit.post_data = navigation->post_body();
    commit.post_content_type = navigation->post_content_type();
    history_->CommitNavigation(commit);
    SendPageZoomLevel();
  } else if (NavigationEntry* pending = history_->GetPendingEntry();
             pending && navigation->entry_id() != 0 &&
             pending->unique_id() == navigation->entry_id()) {
    // The entry it was loading stays as it was.
    history_->DiscardNonCommittedEntries();
  }
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidFinishNavigation(navigation);
  // One replaced by a newer navigation leaves the loading state to it.
  NavigationRequest* running = root_ ? root_->navigation_request() : nullptr;
  // A committed navigation goes on loading until NotifyLoadFinished. One that did not commit ends
  // the loading state unless a different request is already running on the root node.
  if (!navigation->HasCommitted() && (!running || running == navigation))
    SetLoading(false);
}

void WebContents::NotifyDocumentReady(RenderFrameHostImpl* frame) {
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DOMContentLoaded(frame);
}

void WebContents::NotifyLoadFinished(RenderFrameHostImpl* frame,
                                     bool is_error_page,
                                     int net_error) {
  for (WebContentsWatcher& watcher : watchers_) {
    if (is_error_page)
      watcher.DidFailLoad(frame, frame->GetLastCommittedUrl(), net_error);
    else
      watcher.DidFinishLoad(frame, frame->GetLastCommittedUrl());
  }
  // A sub-frame that finishes does not end the page's loading, nor does the main frame while a
  // newer navigation is under way.
  if (frame->frame_tree_node()->IsMainFrame() && !root_->navigation_request())
    SetLoading(false);
}

void WebContents::NotifyTitle(RenderFrameHostImpl* frame,
                              const std::string& title) {
  // A repeated title is not reported again. As a commit clears title_, a new document with the
  // same title as the last is still reported, but an empty first title is not.
  if (!frame->frame_tree_node()->IsMainFrame() || title == title_)
    return;
  title_ = title;
  // The committed entry keeps its document's title (the history shows it).
  if (NavigationEntry* entry = history_->GetLastCommittedEntry())
    entry->set_title(UTF8ToUTF16(title_));
  for (WebContentsWatcher& watcher : watchers_)
    watcher.TitleWasSet(title_);
}

void WebContents::NotifyConsoleMessage(RenderFrameHostImpl* frame,
                                       const ConsoleMessageRecord& message) {
  for (WebContentsWatcher& watcher : watchers_) {
    watcher.OnConsoleMessage(frame, message.level, message.text, message.line,
                             message.source);
  }
}

// Sorts out whose renderer ended. The speculative frame is looked at first, since losing it costs
// only the navigation, while losing the current frame's renderer takes the page down.
void WebContents::RenderProcessExited(RenderProcessHost* host,
                                      const TerminationInfo& info) {
  if (!root_)
    return;
  RenderFrameHostImpl* speculative = root_->speculative_frame_host();
  if (speculative && speculative->GetProcessId() == host->GetId()) {
    // The new renderer ended before the commit: the navigation ends and the
    // page stays where it is.
    speculative->RenderProcessGone();
    // The navigation is aborted while the speculative frame still exists; the frame is discarded
    // after that.
    if (NavigationRequest* navigation = root_->navigation_request())
      navigation->Abort();
    DiscardSpeculativeFrame();
    return;
  }
  RenderFrameHostImpl* frame = root_->current_frame_host();
  // Processes stay observed after a swap, so the exit of one that neither frame uses arrives here
  // and changes nothing.
  if (!frame || frame->GetProcessId() != host->GetId())
    return;
  // Sub-frames share the page's renderer: they went with it.
  frame->DetachAllChildFrames();
  frame->RenderProcessGone();
  if (NavigationRequest* navigation = root_->navigation_request())
    navigation->Abort();
  // The dead host stays current and this flag stays set until CreateMainFrame puts a new host in
  // its place.
  crashed_ = true;
  crashed_status_ = info.status;
  // If the page was loading, watchers hear DidStopLoading before they hear that the renderer is
  // gone.
  SetLoading(false);
  for (WebContentsWatcher& watcher : watchers_)
    watcher.PrimaryMainFrameRenderProcessGone(info.status);
}

void WebContents::RenderProcessHostDestroyed(RenderProcessHost* host) {
  // The host is going away, so its pointer must leave the list, or the destructor would call
  // RemoveObserver on a destroyed object.
  observed_processes_.erase(std::remove(observed_processes_.begin(),
                                        observed_processes_.end(), host),
                            observed_processes_.end());
}

}  // namespace engine
