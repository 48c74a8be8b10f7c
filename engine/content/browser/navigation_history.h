// NavigationHistory: a page's list of visited entries with its last committed
// and pending positions, the moves through it, and how commits change it.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_HISTORY_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_history_delegate.h"
#include "engine/content/browser/navigation_load_params.h"

namespace engine {

class NavigationHandle;

// What the main frame's commit reports, as the navigation request read it
// from the renderer's DidCommitNavigation and its own state. The request has
// validated the renderer's fields (the URL is one the frame may commit, the
// transition is valid) before the history sees them; a transition that is
// not valid anyway is stored as a link.
struct NavigationCommitParams {
  NavigationCommitParams();
  NavigationCommitParams(const NavigationCommitParams&);
  NavigationCommitParams& operator=(const NavigationCommitParams&);
  ~NavigationCommitParams();

  // The entry the navigation was started for (EntryNavigationParams'
  // entry_id); 0 for a navigation the page started.
  int32_t entry_id = 0;
  CanonicalUrl url;
  Referrer referrer;
  uint32_t transition = kPageTransitionLink;
  int32_t http_status_code = 0;
  bool is_post = false;
  scoped_refptr<UploadBody> post_data;
  std::string post_content_type;
  std::string page_state;
  bool is_same_document = false;
  // A page-started navigation that made a history entry (rather than
  // reloading its document in place).
  bool did_create_new_entry = true;
  // Replace the last committed entry (location.replace, history.replaceState,
  // a client redirect).
  bool should_replace_entry = false;
};

// Owned by its web contents. Indices run from 0 (oldest) to
// GetEntryCount() - 1. A new history holds the initial entry (about:blank,
// committed, is_initial_entry()); the first commit replaces it.
//
// Invariants: the last committed index is always a valid index (the initial
// entry's, a committed one's, or Restore's selected one); the pending entry
// is either an entry of the list (pending index >= 0) or a new entry held
// apart (pending index -1).
// The count never exceeds max_entry_count(): a new entry past it drops the
// oldest. UI thread.
class NavigationHistory {
 public:
  static constexpr size_t kDefaultMaxEntryCount = 50;

  // `delegate` (not owned) outlives the history. `max_entry_count` >= 1.
  explicit NavigationHistory(NavigationHistoryDelegate* delegate,
                             size_t max_entry_count = kDefaultMaxEntryCount);
  NavigationHistory(const NavigationHistory&) = delete;
  NavigationHistory& operator=(const NavigationHistory&) = delete;
  ~NavigationHistory();

  size_t max_entry_count() const { return max_entry_count_; }

  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  // Null when `index` is out of range.
  NavigationEntry* GetEntryAtIndex(int index) const;
  NavigationEntry* GetEntryWithUniqueId(int32_t unique_id) const;
  // -1 when `entry` is not in the list.
  int GetIndexOfEntry(const NavigationEntry* entry) const;

  int GetLastCommittedEntryIndex() const { return last_committed_index_; }
  NavigationEntry* GetLastCommittedEntry() const;
  // The pending entry's index, -1 when it is a new entry or there is none.
  int GetPendingEntryIndex() const { return pending_index_; }
  // Null when no navigation to an entry is under way.
  NavigationEntry* GetPendingEntry() const;
  // The pending index when there is one, else the last committed index.
  int GetCurrentEntryIndex() const;

  // True while a navigation is being started (inside
  // NavigationHistoryDelegate::NavigateToEntry). Loads and moves asked for
  // meanwhile are refused.
  bool IsStartingNavigation() const { return starting_navigation_; }

  // Makes a pending entry for `params` (dropping any pending entry) and
  // starts the navigation. Null, with nothing changed, for an invalid URL,
  // an invalid transition or a call while a navigation is being started;
  // null also when the delegate started none.
  NavigationHandle* LoadUrl(const NavigationLoadParams& params);

  // Back and forward pass over entries marked to be skipped.
  bool CanGoBack() const;
  bool CanGoForward() const;
  // The entry at current + offset exists.
  bool CanGoToOffset(int offset) const;
  // Each is a no-op answering false when its move is impossible (out of
  // range, nothing there, or a navigation is being started); true when the
  // navigation was asked for.
  bool GoBack();
  bool GoForward();
  // An offset of 0 is a reload that checks for a repost.
  bool GoToOffset(int offset);
  bool GoToIndex(int index);

  // Loads the last committed entry again. With `check_for_repost` and an
  // entry loaded by POST, asks the delegate first and waits for
  // ContinuePendingReload or CancelPendingReload. False, and nothing done,
  // for ReloadKind::kNone, when there is nothing to reload (no committed
  // entry, only the initial entry) or while a navigation is being started.
  bool Reload(ReloadKind kind, bool check_for_repost);
  // A reload waits for the user's answer about sending its form again.
  bool HasPendingReload() const { return pending_reload_ != ReloadKind::kNone; }
  // The user agreed: reloads with the form. False when no reload waits.
  bool ContinuePendingReload();
  void CancelPendingReload() { pending_reload_ = ReloadKind::kNone; }

  // Drops the pending entry (a new one is deleted) and any waiting reload.
  void DiscardNonCommittedEntries();

  // Removes the entry at `index`; refuses (false) an index out of range, the
  // last committed entry and the pending entry.
  bool RemoveEntryAtIndex(int index);

  // Only the last committed entry is left (and a pending new entry); false
  // when there is no last committed entry or a move to another entry is
  // pending.
  bool CanPruneAllButLastCommitted() const;
  bool PruneAllButLastCommitted();

  // Replaces a history that has committed nothing yet (only the initial
  // entry) with `entries`, `selected_index` becoming the last committed one,
  // to be loaded by LoadIfNecessary. Entries past max_entry_count() are
  // dropped, oldest first, keeping the selected one. False, with nothing
  // changed, when the history has committed, `entries` is empty or holds a
  // null, or `selected_index` is out of range.
  bool Restore(int selected_index,
               RestoreKind kind,
               std::vector<std::unique_ptr<NavigationEntry>> entries);
  // After Restore: loads the selected entry (once). False when nothing needs
  // loading.
  bool LoadIfNecessary();
  bool NeedsReload() const { return needs_reload_; }

  // Applies a main-frame commit. The entry named by `params.entry_id`
  // (pending, or still in the list) commits in place; a page-started one
  // adds, replaces or reloads the last committed entry as `params` say.
  // Returns the kind; the delegate hears of pruned entries, then of the
  // commit.
  CommitType CommitNavigation(const NavigationCommitParams& params);

  // Tells the delegate that fields of `entry`, an entry of the list, were
  // changed by the caller. False when it is not in the list.
  bool NotifyEntryChanged(const NavigationEntry* entry);

 private:
  int32_t NextUniqueId() { return ++last_unique_id_; }
  int64_t NextDocumentSequence() { return ++last_document_sequence_; }
  // Gives the entry an id and a document unless it has them.
  void Adopt(NavigationEntry* entry);
  Time NextTimestamp();

  // Starts the navigation to the pending entry as `params` describe it.
  // Clears the pending entry again when none started.
  NavigationHandle* NavigateToPendingEntry(const EntryNavigationParams& params);
  bool NavigateToIndex(int index);
  bool StartReload(ReloadKind kind);
  // The nearest entry from `from` stepping by `step` that is not skipped;
  // -1 when none.
  int FindUnskippedEntry(int from, int step) const;
  void FillEntryParams(const NavigationEntry& entry,
                       EntryNavigationParams* params) const;
  // Removes [index, index + count) and keeps the indices pointing at the
  // same entries (a removed pending entry is dropped).
  void RemoveEntries(int index, int count);

  NavigationHistoryDelegate* const delegate_;
  const size_t max_entry_count_;
  std::vector<std::unique_ptr<NavigationEntry>> entries_;
  int last_committed_index_ = -1;
  int pending_index_ = -1;
  // The pending entry when it is not in the list.
  std::unique_ptr<NavigationEntry> pending_new_entry_;
  ReloadKind pending_reload_ = ReloadKind::kNone;
  bool needs_reload_ = false;
  bool starting_navigation_ = false;
  int32_t last_unique_id_ = 0;
  int64_t last_document_sequence_ = 0;
  Time last_timestamp_;
  WeakPtrFactory<NavigationHistory> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_HISTORY_H_
