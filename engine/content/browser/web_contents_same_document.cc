// Web contents: navigations inside the committed document and the page's own
// history moves.
#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/same_document_navigation.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/content/interfaces/page_state.h"
#include "engine/net/net_errors.h"

namespace engine {

// The renderer counts history.length against the same most.
static_assert(NavigationHistory::kDefaultMaxEntryCount ==
              size_t{kMaxSessionHistoryEntries});

// Starts a history move that stays inside the main frame's document: the navigation is queued, the
// watchers are told, and the host is then asked to commit it. It stays in
// same_document_navigations_ until DidCommitSameDocumentNavigation or AbortSameDocumentNavigations
// takes it out. A null return means that the host was not asked to commit.
NavigationHandle* WebContents::StartSameDocumentHistoryMove(
    const EntryNavigationParams& params) {
  RenderFrameHostImpl* host = root_->current_frame_host();
  auto move = std::make_unique<SameDocumentNavigation>(
      host, params.url, /*renderer_initiated=*/false, params.transition,
      params.entry_id);
  SameDocumentNavigation* started = move.get();
  // Kept by value because a watcher may cause the navigation to be dropped, leaving `started`
  // dangling; the lookup below therefore goes by id.
  const int64_t id = started->GetNavigationId();
  same_document_navigations_.push_back(std::move(move));
  navigation_started_ = true;
  WeakPtr<WebContents> alive = GetWeakPtr();
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidStartNavigation(started);
  if (!alive)
    return nullptr;
  auto it = std::find_if(same_document_navigations_.begin(),
                         same_document_navigations_.end(),
                         [id](const auto& navigation) {
                           return navigation->GetNavigationId() == id;
                         });
  // The order of these tests matters: a watcher may have made the frame change hosts, so `host` is
  // compared by address before it is called.
  if (it == same_document_navigations_.end() ||
      root_->current_frame_host() != host || !host->CanNavigateInDocument()) {
    return nullptr;
  }
  int index = 0;
  int length = 1;
  GetHistoryPositionForCommit(params.entry_id, false, &index, &length);
  host->CommitSameDocumentNavigation(started, params.page_state, index, length);
  return started;
}

// Finishes a navigation that the renderer has already carried out. A non-zero id names a move
// queued by StartSameDocumentHistoryMove; 0 means that the renderer began it, so its start and
// finish are both reported from here. For the main frame, the history is updated before the
// watchers hear of the finish.
void WebContents::DidCommitSameDocumentNavigation(RenderFrameHostImpl* frame,
                                                  int64_t navigation_id,
                                                  const CanonicalUrl& url,
                                                  std::string page_state,
                                                  bool should_replace_entry) {
  std::unique_ptr<SameDocumentNavigation> navigation;
  WeakPtr<WebContents> alive = GetWeakPtr();
  if (navigation_id != 0) {
    auto it = std::find_if(same_document_navigations_.begin(),
                           same_document_navigations_.end(),
                           [navigation_id](const auto& move) {
                             return move->GetNavigationId() == navigation_id;
                           });
    if (it == same_document_navigations_.end())
      return;  // the frame host checked it was sent; the contents dropped it
    // Ownership moves to this call before any watcher runs, so an abort from inside a notification
    // can't find the navigation and finish it a second time.
    navigation = std::move(*it);
    same_document_navigations_.erase(it);
    navigation->set_url(url);
  } else {
    navigation = std::make_unique<SameDocumentNavigation>(
        frame, url, /*renderer_initiated=*/true, kPageTransitionLink, 0);
    for (WebContentsWatcher& watcher : watchers_)
      watcher.DidStartNavigation(navigation.get());
    if (!alive)
      return;
  }

  if (!navigation->IsInMainFrame()) {
    // A sub-frame's document moved: the page's entries (the main frame's)
    // stay as they are.
    navigation->MarkCommitted();
    for (WebContentsWatcher& watcher : watchers_)
      watcher.DidFinishNavigation(navigation.get());
    return;
  }
  // What a same-document commit keeps of the entry it leaves or moves to.
  const NavigationEntry* kept =
      navigation->entry_id() != 0
          ? history_->GetEntryWithUniqueId(navigation->entry_id())
          : nullptr;
  // Reached for renderer-started navigations, whose entry id is 0, and for moves whose entry is no
  // longer in the history.
  if (!kept)
    kept = history_->GetLastCommittedEntry();
  NavigationCommitParams commit;
  commit.entry_id = navigation->entry_id();
  commit.url = url;
  commit.transition = navigation->GetPageTransition();
  commit.is_same_document = true;
  commit.should_replace_entry = should_replace_entry;
  commit.page_state = std::move(page_state);
  if (kept) {
    commit.referrer = kept->referrer();
    commit.http_status_code = kept->http_status_code();
    // POST data is carried over only for a history move; a renderer-started navigation takes just
    // the referrer and status code from the current entry.
    if (navigation->entry_id() != 0) {
      commit.is_post = kept->has_post_data();
      commit.post_data = kept->post_data();
      commit.post_content_type = kept->post_content_type();
    }
  }
  history_->CommitNavigation(commit);
  // Committing can end in the contents being destroyed, and watchers_ would go with it.
  if (!alive)
    return;
  navigation->MarkCommitted();
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidFinishNavigation(navigation.get());
}

// Ends the queued moves of one frame host in two passes: they are first taken out of the list,
// then reported. Watchers may start or abort moves while being told, which would invalidate an
// iterator into the shared list.
void WebContents::AbortSameDocumentNavigations(
    const RenderFrameHostImpl* frame) {
  std::vector<std::unique_ptr<SameDocumentNavigation>> aborted;
  for (auto it = same_document_navigations_.begin();
       it != same_document_navigations_.end();) {
    if ((*it)->frame_host() == frame) {
      aborted.push_back(std::move(*it));
      it = same_document_navigations_.erase(it);
    } else {
      ++it;
    }
  }
  WeakPtr<WebContents> alive = GetWeakPtr();
  for (auto& navigation : aborted) {
    navigation->MarkAborted(kNetErrorAborted);
    // Read again for each navigation, since watchers told of the previous one may have changed it.
    // A pending entry with another id belongs to a different navigation and is kept.
    NavigationEntry* pending = history_->GetPendingEntry();
    if (pending && pending->unique_id() == navigation->entry_id())
      history_->DiscardNonCommittedEntries();
    for (WebContentsWatcher& watcher : watchers_)
      watcher.DidFinishNavigation(navigation.get());
    // The navigations left in `aborted` are then destroyed unreported.
    if (!alive)
      return;
  }
}

// While a navigation is starting, the call posts itself again and repeats the check when the task
// runs, so it can be put off more than once. The weak pointer drops the move if the contents goes
// first.
void WebContents::GoToOffsetFromRenderer(int offset) {
  if (history_->IsStartingNavigation()) {
    // Asked from inside a navigation's start (a watcher ran page script):
    // the move waits until that is over.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](WeakPtr<WebContents> contents, int offset) {
                         if (contents)
                           contents->GoToOffsetFromRenderer(offset);
                       },
                       GetWeakPtr(), offset));
    return;
  }
  // Out of range does nothing, as history.go(100) does in a short history.
  history_->GoToOffset(offset);
}

// Works out, without changing the history, the index and length it will have after the commit. An
// entry already in the history comes first, even when should_replace_entry is set, and both
// outputs are written on every path.
void WebContents::GetHistoryPositionForCommit(int32_t entry_id,
                                              bool should_replace_entry,
                                              int* index,
                                              int* length) const {
  const int count = history_->GetEntryCount();
  const int existing =
      history_->GetIndexOfEntry(history_->GetEntryWithUniqueId(entry_id));
  if (existing != -1) {
    *index = existing;
    *length = count;
    return;
  }
  // With three entries, the last at index 2 and room for more, a new entry gives index 3 and
  // length 4. If the maximum is 3, min(3, 2) gives index 2 and length 3.
  const int last = history_->GetLastCommittedEntryIndex();
  const NavigationEntry* current = history_->GetLastCommittedEntry();
  // The initial entry is replaced by the first real commit, so neither the index nor the length
  // grows.
  if (should_replace_entry || (current && current->is_initial_entry())) {
    *index = last;
    *length = count;
    return;
  }
  // A new entry after the current one; forward entries go, and the oldest
  // past the maximum.
  *index =
      std::min(last + 1, static_cast<int>(history_->max_entry_count()) - 1);
  *length = *index + 1;
}

}  // namespace engine
