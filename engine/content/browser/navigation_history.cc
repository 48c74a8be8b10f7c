// NavigationHistory: index bookkeeping first, delegate calls last, and nothing
// read of the history once a delegate call may have destroyed it.
#include "engine/content/browser/navigation_history.h"

#include <algorithm>
#include <utility>

#include "engine/base/check.h"

namespace engine {

namespace {

// Keeps a page's entries together with a last committed and a pending position, and turns loads,
// moves and reloads into navigations. Each of these drops the old pending state, sets up a new
// pending entry, copies it into parameters with FillEntryParams and hands them to the delegate
// through NavigateToPendingEntry. The list itself stays as it was until CommitNavigation matches
// the reported entry id against the pending entry or the list and then settles, adds or replaces
// an entry. Restore fills an unused history, whose selected entry LoadIfNecessary loads later.
constexpr char kAboutBlankUrl[] = "about:blank";
constexpr char kDataScheme[] = "data";

}  // namespace

EntryNavigationParams::EntryNavigationParams() = default;
EntryNavigationParams::EntryNavigationParams(const EntryNavigationParams&) =
    default;
EntryNavigationParams& EntryNavigationParams::operator=(
    const EntryNavigationParams&) = default;
EntryNavigationParams::~EntryNavigationParams() = default;

NavigationCommitParams::NavigationCommitParams() = default;
NavigationCommitParams::NavigationCommitParams(const NavigationCommitParams&) =
    default;
NavigationCommitParams& NavigationCommitParams::operator=(
    const NavigationCommitParams&) = default;
NavigationCommitParams::~NavigationCommitParams() = default;

NavigationLoadParams::NavigationLoadParams() = default;
NavigationLoadParams::NavigationLoadParams(const CanonicalUrl& url)
    : url(url) {}
NavigationLoadParams::NavigationLoadParams(const NavigationLoadParams&) =
    default;
NavigationLoadParams& NavigationLoadParams::operator=(
    const NavigationLoadParams&) = default;
NavigationLoadParams::~NavigationLoadParams() = default;

NavigationHistory::NavigationHistory(NavigationHistoryDelegate* delegate,
                                     size_t max_entry_count)
    : delegate_(delegate), max_entry_count_(max_entry_count) {
  // The delegate is called without a null test from here on, and a maximum of 0 would leave no
  // room for the last committed entry.
  CHECK(delegate_);
  CHECK_GE(max_entry_count_, 1u);
  auto initial =
      std::make_unique<NavigationEntry>(CanonicalUrl(kAboutBlankUrl));
  initial->is_initial_entry_ = true;
  initial->transition_ = kPageTransitionTyped;
  // The counters start at 0 and are incremented before use, so the initial entry gets unique id 1
  // and document number 1.
  Adopt(initial.get());
  entries_.push_back(std::move(initial));
  last_committed_index_ = 0;
}

NavigationHistory::~NavigationHistory() = default;

NavigationEntry* NavigationHistory::GetEntryAtIndex(int index) const {
  if (index < 0 || index >= GetEntryCount())
    return nullptr;
  return entries_[index].get();
}

NavigationEntry* NavigationHistory::GetEntryWithUniqueId(
    int32_t unique_id) const {
  // 0 means "no entry" in commit parameters, so it is answered before the search.
  if (unique_id == 0)
    return nullptr;
  for (const auto& entry : entries_) {
    if (entry->unique_id() == unique_id)
      return entry.get();
  }
  return nullptr;
}

// Compares addresses only and never reads through the argument, so null or a pointer to a deleted
// entry is harmless to pass in.
int NavigationHistory::GetIndexOfEntry(const NavigationEntry* entry) const {
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (entries_[i].get() == entry)
      return i;
  }
  return -1;
}

NavigationEntry* NavigationHistory::GetLastCommittedEntry() const {
  return GetEntryAtIndex(last_committed_index_);
}

NavigationEntry* NavigationHistory::GetPendingEntry() const {
  // A new entry held apart goes with a pending index of -1, so it has to be looked at first; with
  // neither, the index lookup below turns -1 into null.
  if (pending_new_entry_)
    return pending_new_entry_.get();
  return GetEntryAtIndex(pending_index_);
}

// Moves count from here, so repeated ones add up: with entry 3 committed and a move to 2 pending,
// GoBack starts looking at 1. A pending new entry has no index and counts from the last committed
// one.
int NavigationHistory::GetCurrentEntryIndex() const {
  return pending_index_ != -1 ? pending_index_ : last_committed_index_;
}

// Fills in only what is still 0, so a pending entry keeps its id when it joins the list. Restore
// relies on this by zeroing both numbers first.
void NavigationHistory::Adopt(NavigationEntry* entry) {
  if (entry->unique_id_ == 0)
    entry->unique_id_ = NextUniqueId();
  if (entry->document_sequence_ == 0)
    entry->document_sequence_ = NextDocumentSequence();
}

Time NavigationHistory::NextTimestamp() {
  // Strictly increasing, so commit order reads from the timestamps even when
  // the wall clock stands still or steps back.
  Time now = Time::Now();
  // With a last timestamp of 100 microseconds and a clock reading 98, the result is 101.
  if (now <= last_timestamp_)
    now = last_timestamp_ + TimeDelta::FromMicroseconds(1);
  last_timestamp_ = now;
  return now;
}

void NavigationHistory::FillEntryParams(const NavigationEntry& entry,
                                        EntryNavigationParams* params) const {
  params->entry_id = entry.unique_id();
  params->url = entry.url();
  params->referrer = entry.referrer();
  params->transition = entry.transition();
  // Needs both the flag and a body: an entry that kept only the flag leaves method, body and
  // content type at their defaults.
  if (entry.has_post_data() && entry.post_data()) {
    params->method = "POST";
    params->post_data = entry.post_data();
    params->post_content_type = entry.post_content_type();
  }
  params->base_url_for_data_url = entry.base_url_for_data_url();
  params->is_overriding_user_agent = entry.is_overriding_user_agent();
  params->restore_kind = entry.restore_kind();
  params->page_state = entry.page_state();
  // The count as the list stands now, which suits moves and reloads; LoadUrl overwrites it because
  // its commit changes the list.
  params->history_length = GetEntryCount();
}

NavigationHandle* NavigationHistory::LoadUrl(
    const NavigationLoadParams& params) {
  // Tested before anything is touched, so a refused load leaves the pending entry alone. A nested
  // call from inside the delegate would otherwise delete the entry whose navigation is just being
  // started.
  if (starting_navigation_ || !params.url.is_valid() ||
      !PageTransitionIsValid(params.transition)) {
    return nullptr;
  }
  DiscardNonCommittedEntries();

  auto entry = std::make_unique<NavigationEntry>(params.url);
  Adopt(entry.get());
  entry->set_referrer(params.referrer);
  entry->set_transition(params.transition);
  // A kHttpPost load sets the flag even without a body, while a kData load counts as a POST only
  // when it brings one.
  bool is_post = params.load_type == LoadType::kHttpPost ||
                 (params.load_type == LoadType::kData && params.post_data);
  entry->set_has_post_data(is_post);
  if (is_post)
    entry->set_post_data(params.post_data);
  if (params.load_type == LoadType::kData && params.url.SchemeIs(kDataScheme)) {
    entry->set_base_url_for_data_url(params.base_url_for_data_url);
  }
  bool override_user_agent = false;
  switch (params.override_user_agent) {
    case UserAgentOverrideOption::kInherit: {
      // The last committed entry decides, not the pending one, which has been discarded above.
      const NavigationEntry* current = GetLastCommittedEntry();
      override_user_agent = current && current->is_overriding_user_agent();
      break;
    }
    case UserAgentOverrideOption::kDoNotOverride:
      break;
    case UserAgentOverrideOption::kOverride:
      override_user_agent = true;
      break;
  }
  entry->set_is_overriding_user_agent(override_user_agent);

  EntryNavigationParams navigation;
  FillEntryParams(*entry, &navigation);
  navigation.extra_headers = params.extra_headers;
  navigation.reload_kind = params.reload_kind;
  // The new entry follows the last committed one (or takes the initial
  // entry's place); the oldest goes past the maximum.
  const NavigationEntry* current = GetLastCommittedEntry();
  // With entry 2 of six committed, the commit drops the three forward entries and adds one, so the
  // length is 4. With 50 entries, the last one committed and a maximum of 50, min(51, 50) gives
  // 50.
  navigation.history_length =
      current && current->is_initial_entry()
          ? 1
          : std::min(last_committed_index_ + 2,
                     static_cast<int>(max_entry_count_));
  pending_new_entry_ = std::move(entry);
  pending_index_ = -1;
  return NavigateToPendingEntry(navigation);
}

// The pending entry must be in place before this runs, since the delegate may look it up or even
// commit during the call. Callers touch no member afterwards, because the history may be gone by
// then.
NavigationHandle* NavigationHistory::NavigateToPendingEntry(
    const EntryNavigationParams& params) {
  // Copied now for comparison after the call, when the pending entry may be another one or none.
  int32_t entry_id = params.entry_id;
  WeakPtr<NavigationHistory> alive = weak_factory_.GetWeakPtr();
  starting_navigation_ = true;
  NavigationHandle* handle = delegate_->NavigateToEntry(params);
  // The delegate may have destroyed the history, so not even the flag below may be written before
  // this test.
  if (!alive)
    return nullptr;
  starting_navigation_ = false;
  // Nothing started: the entry must not look as if it were loading. (A
  // navigation that already committed took the pending entry with it.)
  NavigationEntry* pending = GetPendingEntry();
  // The id is compared so that only the entry this call was for is dropped.
  if (!handle && pending && pending->unique_id() == entry_id)
    DiscardNonCommittedEntries();
  return handle;
}

// The bounds are tested before the first access, so callers may pass one step beyond either end:
// from entry 0, GoBack passes -1 and gets -1 back. An initial index is itself a candidate.
int NavigationHistory::FindUnskippedEntry(int from, int step) const {
  for (int i = from; i >= 0 && i < GetEntryCount(); i += step) {
    if (!entries_[i]->should_skip_on_back_forward())
      return i;
  }
  return -1;
}

bool NavigationHistory::CanGoBack() const {
  return FindUnskippedEntry(GetCurrentEntryIndex() - 1, -1) != -1;
}

bool NavigationHistory::CanGoForward() const {
  return FindUnskippedEntry(GetCurrentEntryIndex() + 1, 1) != -1;
}

// Skip marks play no part here, unlike in CanGoBack and CanGoForward: an offset counts every
// entry.
bool NavigationHistory::CanGoToOffset(int offset) const {
  // In 64 bits: the offset comes from script and may be any int.
  int64_t target = int64_t{GetCurrentEntryIndex()} + offset;
  return target >= 0 && target < GetEntryCount();
}

bool NavigationHistory::GoBack() {
  int target = FindUnskippedEntry(GetCurrentEntryIndex() - 1, -1);
  return target != -1 && NavigateToIndex(target);
}

bool NavigationHistory::GoForward() {
  int target = FindUnskippedEntry(GetCurrentEntryIndex() + 1, 1);
  return target != -1 && NavigateToIndex(target);
}

bool NavigationHistory::GoToOffset(int offset) {
  if (!CanGoToOffset(offset))
    return false;
  // The sum cannot overflow, as CanGoToOffset has just shown it to be a valid index.
  return NavigateToIndex(GetCurrentEntryIndex() + offset);
}

bool NavigationHistory::GoToIndex(int index) {
  return NavigateToIndex(index);
}

bool NavigationHistory::NavigateToIndex(int index) {
  if (starting_navigation_ || index < 0 || index >= GetEntryCount())
    return false;
  // The document of this entry is normally already showing, so the move becomes a reload; after
  // Restore it has not been loaded yet and gets its first load instead.
  if (index == last_committed_index_) {
    if (needs_reload_)
      return LoadIfNecessary();
    return Reload(ReloadKind::kNormal, /*check_for_repost=*/true);
  }
  DiscardNonCommittedEntries();
  pending_index_ = index;
  const NavigationEntry& entry = *entries_[index];
  EntryNavigationParams navigation;
  FillEntryParams(entry, &navigation);
  // Adds the back-forward bit to the entry's own transition, which keeps how it was first reached.
  navigation.transition = entry.transition() | kPageTransitionForwardBack;
  navigation.is_history_navigation = true;
  // Counted from the last committed entry, not from a pending one: with 4 committed, a move to 1
  // gives -3 even if 2 was pending before.
  navigation.history_offset = index - last_committed_index_;
  const NavigationEntry* current = GetLastCommittedEntry();
  // After Restore the selected entry counts as committed but its document is not loaded, so a move
  // away from it must be a full load.
  navigation.is_same_document =
      current && !needs_reload_ &&
      current->document_sequence_number() == entry.document_sequence_number();
  // The handle is ignored: true means the navigation was asked for, even if the delegate started
  // none.
  NavigateToPendingEntry(navigation);
  return true;
}

bool NavigationHistory::Reload(ReloadKind kind, bool check_for_repost) {
  if (kind == ReloadKind::kNone || starting_navigation_)
    return false;
  const NavigationEntry* entry = GetLastCommittedEntry();
  if (!entry || entry->is_initial_entry())
    return false;
  if (check_for_repost && entry->has_post_data()) {
    // Has to come before the kind is stored, because discarding also clears a waiting reload.
    DiscardNonCommittedEntries();
    pending_reload_ = kind;
    delegate_->RequestRepostConfirmation();
    return true;
  }
  return StartReload(kind);
}

bool NavigationHistory::ContinuePendingReload() {
  if (pending_reload_ == ReloadKind::kNone || starting_navigation_)
    return false;
  ReloadKind kind = pending_reload_;
  // Cleared before anything else, so one answer starts at most one reload.
  pending_reload_ = ReloadKind::kNone;
  const NavigationEntry* entry = GetLastCommittedEntry();
  if (!entry || entry->is_initial_entry())
    return false;
  return StartReload(kind);
}

bool NavigationHistory::StartReload(ReloadKind kind) {
  DiscardNonCommittedEntries();
  pending_index_ = last_committed_index_;
  const NavigationEntry& entry = *entries_[last_committed_index_];
  EntryNavigationParams navigation;
  FillEntryParams(entry, &navigation);
  navigation.transition = kPageTransitionReload;
  navigation.reload_kind = kind;
  // This reload also does the load that Restore left outstanding, so LoadIfNecessary must not
  // repeat it.
  needs_reload_ = false;
  NavigateToPendingEntry(navigation);
  return true;
}

void NavigationHistory::DiscardNonCommittedEntries() {
  pending_new_entry_.reset();
  pending_index_ = -1;
  pending_reload_ = ReloadKind::kNone;
}

// Tells the delegate nothing; callers report the removal once the indices are settled.
void NavigationHistory::RemoveEntries(int index, int count) {
  CHECK(index >= 0 && count >= 0 && index + count <= GetEntryCount());
  if (count == 0)
    return;
  CHECK(last_committed_index_ < index || last_committed_index_ >= index + count)
      << "the last committed entry is never removed";
  entries_.erase(entries_.begin() + index, entries_.begin() + index + count);
  // Removing two entries at 0 with entry 4 committed leaves that same entry at index 2.
  if (last_committed_index_ >= index + count)
    last_committed_index_ -= count;
  if (pending_index_ >= index + count) {
    pending_index_ -= count;
  } else if (pending_index_ >= index) {
    pending_index_ = -1;
  }
}

bool NavigationHistory::RemoveEntryAtIndex(int index) {
  if (index < 0 || index >= GetEntryCount() || index == last_committed_index_ ||
      index == pending_index_) {
    return false;
  }
  RemoveEntries(index, 1);
  delegate_->NotifyEntriesPruned(EntriesPrunedDetails{index, 1});
  return true;
}

// A pending reload of the last committed entry is allowed, since RemoveEntries shifts both indices
// alike; a pending new entry is outside the list and unaffected.
bool NavigationHistory::CanPruneAllButLastCommitted() const {
  return last_committed_index_ >= 0 &&
         (pending_index_ == -1 || pending_index_ == last_committed_index_);
}

bool NavigationHistory::PruneAllButLastCommitted() {
  if (!CanPruneAllButLastCommitted())
    return false;
  std::vector<EntriesPrunedDetails> pruned;
  // The later entries go first, which leaves the last committed index unchanged for the second
  // step. With five entries and 2 committed, the ranges are {3, 2} and {0, 2}, each valid for the
  // list at the time of its removal.
  int after = GetEntryCount() - last_committed_index_ - 1;
  if (after > 0) {
    pruned.push_back({last_committed_index_ + 1, after});
    RemoveEntries(last_committed_index_ + 1, after);
  }
  int before = last_committed_index_;
  if (before > 0) {
    pruned.push_back({0, before});
    RemoveEntries(0, before);
  }
  // Both removals are finished by now, so a delegate that reads the history sees the final list;
  // the loop stops if a call destroys it.
  WeakPtr<NavigationHistory> alive = weak_factory_.GetWeakPtr();
  for (const EntriesPrunedDetails& details : pruned) {
    if (!alive)
      break;
    delegate_->NotifyEntriesPruned(details);
  }
  return true;
}

bool NavigationHistory::Restore(
    int selected_index,
    RestoreKind kind,
    std::vector<std::unique_ptr<NavigationEntry>> entries) {
  bool only_initial = entries_.size() == 1 && entries_[0]->is_initial_entry();
  if (!only_initial || starting_navigation_ || entries.empty() ||
      selected_index < 0 ||
      selected_index >= static_cast<int>(entries.size()) ||
      kind == RestoreKind::kNotRestored) {
    return false;
  }
  // All entries are checked before the first change, so a refusal leaves the history as it was.
  for (const auto& entry : entries) {
    if (!entry)
      return false;
  }
  // Keep the newest entries around the selected one.
  while (entries.size() > max_entry_count_) {
    // Five entries with 1 selected and a maximum of 3: the first is erased and the selection
    // becomes 0, then the last is dropped, leaving the old entries 1 to 3.
    if (selected_index > 0) {
      entries.erase(entries.begin());
      --selected_index;
    } else {
      entries.pop_back();
    }
  }
  DiscardNonCommittedEntries();
  for (auto& entry : entries) {
    // Entries from elsewhere get this history's identities.
    entry->unique_id_ = 0;
    // Each entry gets its own number from Adopt, so restored entries never count as sharing a
    // document, even if they did before.
    entry->document_sequence_ = 0;
    entry->is_initial_entry_ = false;
    entry->restore_kind_ = kind;
    Adopt(entry.get());
  }
  // Deletes the initial entry, so pointers to it end here.
  entries_ = std::move(entries);
  last_committed_index_ = selected_index;
  needs_reload_ = true;
  return true;
}

bool NavigationHistory::LoadIfNecessary() {
  if (!needs_reload_ || starting_navigation_)
    return false;
  // Cleared before the delegate is called, so the load is asked for once.
  needs_reload_ = false;
  DiscardNonCommittedEntries();
  pending_index_ = last_committed_index_;
  const NavigationEntry& entry = *entries_[last_committed_index_];
  EntryNavigationParams navigation;
  FillEntryParams(entry, &navigation);
  navigation.transition = kPageTransitionReload;
  navigation.is_history_navigation = true;
  // Entries from the current session keep the default reload kind.
  if (entry.restore_kind() == RestoreKind::kRestored)
    navigation.reload_kind = ReloadKind::kNormal;
  NavigateToPendingEntry(navigation);
  return true;
}

CommitType NavigationHistory::CommitNavigation(
    const NavigationCommitParams& params) {
  int previous_index = last_committed_index_;
  NavigationEntry* previous = GetLastCommittedEntry();
  // Read now, because the initial entry may be deleted or lose its flag further down, while the
  // details still need the answer.
  const bool replacing_initial = previous && previous->is_initial_entry();
  NavigationEntry* pending = GetPendingEntry();
  const bool is_pending = params.entry_id != 0 && pending &&
                          pending->unique_id() == params.entry_id;

  // The list entry the navigation was started for, when it is one.
  int existing_index = -1;
  if (is_pending) {
    // Stays -1 for a pending new entry, which then takes the last branch below.
    existing_index = pending_index_;
  } else if (params.entry_id != 0) {
    // An entry removed since the navigation started is not found and leaves -1; the commit is then
    // handled like one the page started.
    existing_index = GetIndexOfEntry(GetEntryWithUniqueId(params.entry_id));
  }

  CommitType type;
  NavigationEntry* committed = nullptr;
  std::vector<EntriesPrunedDetails> pruned;
  if (existing_index != -1) {
    type = CommitType::kExistingEntry;
    committed = entries_[existing_index].get();
    if (is_pending)
      DiscardNonCommittedEntries();
    last_committed_index_ = existing_index;
  } else if (!is_pending && !params.did_create_new_entry && previous &&
             !params.should_replace_entry) {
    // The page loaded its document again in place.
    type = CommitType::kSameEntry;
    committed = previous;
    // A fresh number parts this entry from others that shared the old document, so moving to them
    // loads again.
    if (!params.is_same_document)
      committed->document_sequence_ = NextDocumentSequence();
  } else {
    std::unique_ptr<NavigationEntry> entry;
    if (is_pending) {
      entry = std::move(pending_new_entry_);
      DiscardNonCommittedEntries();
    } else {
      entry = std::make_unique<NavigationEntry>(params.url);
      Adopt(entry.get());
    }
    // Sharing the number is what lets a later move between the two entries go without a load. The
    // title and user-agent choice belong to the document and carry over too.
    if (params.is_same_document && previous) {
      entry->document_sequence_ = previous->document_sequence_number();
      entry->set_title(previous->title());
      entry->set_is_overriding_user_agent(previous->is_overriding_user_agent());
    }
    committed = entry.get();
    if (previous && (params.should_replace_entry || replacing_initial)) {
      // Taking the initial entry's place is reported as a new entry, even when the page asked for
      // a replacement.
      type = params.should_replace_entry && !replacing_initial
                 ? CommitType::kReplacedEntry
                 : CommitType::kNewEntry;
      // A pending move to the replaced entry no longer has its entry.
      if (pending_index_ == last_committed_index_)
        DiscardNonCommittedEntries();
      entries_[last_committed_index_] = std::move(entry);
    } else {
      type = CommitType::kNewEntry;
      int forward = GetEntryCount() - last_committed_index_ - 1;
      if (forward > 0) {
        pruned.push_back({last_committed_index_ + 1, forward});
        RemoveEntries(last_committed_index_ + 1, forward);
      }
      entries_.push_back(std::move(entry));
      // Set before the oldest entry is removed, as RemoveEntries refuses a range holding the last
      // committed index. With a maximum of 3 and entry 2 committed, the index becomes 3, then 2
      // again, and the previous index drops to 1.
      last_committed_index_ = GetEntryCount() - 1;
      if (entries_.size() > max_entry_count_) {
        pruned.push_back({0, 1});
        RemoveEntries(0, 1);
        --previous_index;
      }
    }
  }

  committed->set_url(params.url);
  committed->set_referrer(params.referrer);
  committed->set_transition(PageTransitionIsValid(params.transition)
                                ? params.transition
                                : uint32_t{kPageTransitionLink});
  committed->set_http_status_code(params.http_status_code);
  committed->set_has_post_data(params.is_post);
  // Written even when the commit was no POST, so an entry committed again does not keep an old
  // body.
  committed->set_post_data(
      params.is_post ? PostDataKeptInEntry(params.post_data) : nullptr);
  committed->set_post_content_type(params.is_post ? params.post_content_type
                                                  : std::string());
  committed->set_page_state(params.page_state);
  committed->set_timestamp(NextTimestamp());
  committed->is_initial_entry_ = false;
  needs_reload_ = false;
  // A repost question asked about the entry that was current is moot.
  pending_reload_ = ReloadKind::kNone;

  EntryCommittedDetails details;
  details.type = type;
  details.entry = committed;
  details.entry_index = last_committed_index_;
  // The initial entry was never a real visit, so it is reported as no previous entry.
  details.previous_entry_index = replacing_initial ? -1 : previous_index;
  details.is_same_document = params.is_same_document;

  WeakPtr<NavigationHistory> alive = weak_factory_.GetWeakPtr();
  for (const EntriesPrunedDetails& pruned_details : pruned) {
    delegate_->NotifyEntriesPruned(pruned_details);
    // The local copy of the type can still be returned after the history is gone.
    if (!alive)
      return type;
  }
  delegate_->NotifyEntryCommitted(details);
  return type;
}

// The lookup supplies the index for the delegate and turns away entries outside the list,
// including a pending new one.
bool NavigationHistory::NotifyEntryChanged(const NavigationEntry* entry) {
  int index = GetIndexOfEntry(entry);
  if (index == -1)
    return false;
  delegate_->NotifyEntryChanged(*entry, index);
  return true;
}

}  // namespace engine
