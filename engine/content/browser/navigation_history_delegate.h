// NavigationHistoryDelegate: what a NavigationHistory asks of the contents
// that owns it, and what it tells it.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_HISTORY_DELEGATE_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_HISTORY_DELEGATE_H_

#include <cstdint>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_load_params.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/referrer.h"
#include "engine/net/upload_body.h"

namespace engine {

class NavigationHandle;

// A navigation of the main frame to the history's pending entry: what the
// navigation request is built from.
struct EntryNavigationParams {
  EntryNavigationParams();
  EntryNavigationParams(const EntryNavigationParams&);
  EntryNavigationParams& operator=(const EntryNavigationParams&);
  ~EntryNavigationParams();

  // The pending entry's unique id; the commit names it back.
  int32_t entry_id = 0;
  CanonicalUrl url;
  Referrer referrer;
  uint32_t transition = kPageTransitionLink;
  // "GET" or "POST".
  std::string method = "GET";
  // A POST's body and its Content-Type (may be empty).
  scoped_refptr<UploadBody> post_data;
  std::string post_content_type;
  std::string extra_headers;
  CanonicalUrl base_url_for_data_url;
  ReloadKind reload_kind = ReloadKind::kNone;
  bool is_overriding_user_agent = false;
  RestoreKind restore_kind = RestoreKind::kNotRestored;
  // A move to an existing entry (back, forward, an index, a restore).
  bool is_history_navigation = false;
  // Target index minus the last committed index (0 for new entries and
  // reloads), and the number of entries once this navigation commits: the
  // renderer's view of its history.
  int history_offset = 0;
  int history_length = 0;
  // Both entries show one document, so no load is needed.
  bool is_same_document = false;
  // The entry's saved document state, for history moves and reloads.
  std::string page_state;
};

enum class CommitType : int32_t {
  // Added after the last committed entry (forward entries dropped).
  kNewEntry = 0,
  // An entry already in the list became the last committed (back, forward,
  // an index, a reload of it).
  kExistingEntry = 1,
  // The last committed entry loaded again in place, not by the history (a
  // page's own reload).
  kSameEntry = 2,
  // The last committed entry was replaced by a new one.
  kReplacedEntry = 3,
  kMaxValue = kReplacedEntry,
};

struct EntryCommittedDetails {
  CommitType type = CommitType::kNewEntry;
  // Not owned; valid until the history changes next.
  const NavigationEntry* entry = nullptr;
  int entry_index = -1;
  // The last committed index before this commit; -1 when there was none.
  int previous_entry_index = -1;
  bool is_same_document = false;
};

// Entries removed from the list: `count` of them that started at `index`.
struct EntriesPrunedDetails {
  int index = 0;
  int count = 0;
};

// Implemented by the web contents. Each call may destroy the history (page
// script runs inside some of them); the history reads nothing of itself
// afterwards. UI thread.
class NavigationHistoryDelegate {
 public:
  virtual ~NavigationHistoryDelegate() = default;

  // Starts the navigation `params` describe. The handle of the navigation
  // started (owned by the contents), or null when none started.
  virtual NavigationHandle* NavigateToEntry(
      const EntryNavigationParams& params) = 0;

  virtual void NotifyEntryCommitted(const EntryCommittedDetails& details) = 0;
  virtual void NotifyEntriesPruned(const EntriesPrunedDetails& details) = 0;
  // An entry's own fields changed (its title, its page state).
  virtual void NotifyEntryChanged(const NavigationEntry& entry, int index) = 0;

  // A reload would send a form again: ask the user, then call
  // NavigationHistory::ContinuePendingReload or CancelPendingReload.
  virtual void RequestRepostConfirmation() = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_HISTORY_DELEGATE_H_
