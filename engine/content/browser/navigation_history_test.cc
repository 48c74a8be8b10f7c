// The history's index rules under loads, moves, commits of every kind,
// removal and pruning; reloads with the repost question; restore; and a
// delegate that re-enters or destroys the history.
#include "engine/content/browser/navigation_history.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/test/test_navigation_handle.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// "https://h.test/a" -> "a"; keeps "#frag"; about:blank as it is.
std::string ShortName(const CanonicalUrl& url) {
  // The initial entry's about:blank takes this path, so it shows in Describe with its full spec.
  if (!url.SchemeIs("https"))
    return url.spec();
  std::string name(url.path().substr(1));
  // Without the fragment, "a" and "a#1" would read alike and the same-document rows of the table
  // could not tell their entries apart.
  if (url.has_ref())
    name += "#" + std::string(url.ref());
  return name;
}

// The inverse of ShortName: a name may carry a fragment, so Url("a#1") differs from Url("a") only
// in its ref.
CanonicalUrl Url(const std::string& name) {
  return CanonicalUrl("https://h.test/" + name);
}

// The fixture is the history's delegate itself. It loads nothing: it records what the history asks
// for and reports, and a test plays the navigation's outcome by calling CommitStarted for a
// browser load or PageCommit for one the page began. The three during_ hooks let a test act from
// inside a delegate call.
class HistoryTest : public ::testing::Test, public NavigationHistoryDelegate {
 protected:
  // Called from the constructor's body, when the vectors and hooks that the delegate methods write
  // to already exist.
  HistoryTest() { MakeHistory(NavigationHistory::kDefaultMaxEntryCount); }

  // Swaps in a new history but leaves the recorded calls alone. A test that runs several cases has
  // to clear started_ and the counters it compares by itself.
  void MakeHistory(size_t max_entries) {
    history_ = std::make_unique<NavigationHistory>(this, max_entries);
  }

  // NavigationHistoryDelegate:
  NavigationHandle* NavigateToEntry(
      const EntryNavigationParams& params) override {
    // Copied before the hook runs, so a request counts in started_ even when the hook destroys the
    // history or calls back into it.
    started_.push_back(params);
    // Sampled while the history's call is still on the stack. LoadUrlDescribesTheRequest expects
    // true here and false once LoadUrl has returned.
    starting_seen_ = history_ && history_->IsStartingNavigation();
    // The hook may reset history_, so nothing after this point may touch it.
    if (during_navigate_)
      during_navigate_();
    // The handle belongs to the fixture and not to the history, so the pointer stays valid when
    // the history is replaced or destroyed. Null reports that no navigation started.
    return start_navigations_ ? &handle_ : nullptr;
  }
  void NotifyEntryCommitted(const EntryCommittedDetails& details) override {
    // The copy keeps the raw `entry` pointer, which is good only until the history next changes.
    // Compare the pointer for the newest record alone; the type and indices of older ones can be
    // read at any time.
    committed_.push_back(details);
    if (during_commit_)
      during_commit_();
  }
  void NotifyEntriesPruned(const EntriesPrunedDetails& details) override {
    pruned_.push_back(details);
    if (during_prune_)
      during_prune_();
  }
  void NotifyEntryChanged(const NavigationEntry& entry, int index) override {
    // Only the index is kept: holding the entry would leave a reference to something the history
    // may drop later.
    changed_.push_back(index);
  }
  // Counts the question and leaves it open. A test gives the answer later through
  // ContinuePendingReload or CancelPendingReload.
  void RequestRepostConfirmation() override { ++repost_questions_; }

  // "a b [c]": entries oldest first, the last committed one in brackets, a
  // '*' before the pending entry of the list and "+x" after the list for a
  // pending new entry.
  std::string Describe() const {
    // Built from the public getters alone, so one string checks the order of entries, the last
    // committed index and the pending state together. With a and b committed and a move back to a
    // under way it reads "*a [b]"; a pending load of c instead gives "a [b] +c".
    std::string out;
    for (int i = 0; i < history_->GetEntryCount(); ++i) {
      if (!out.empty())
        out += " ";
      // The star goes outside the brackets, so a pending reload of the last committed entry reads
      // "*[a]".
      if (i == history_->GetPendingEntryIndex())
        out += "*";
      std::string name = ShortName(history_->GetEntryAtIndex(i)->url());
      out +=
          i == history_->GetLastCommittedEntryIndex() ? "[" + name + "]" : name;
    }
    // A pending entry with index -1 is a new one that has no place in the list yet. A pending move
    // has an index and was already starred in the loop.
    if (history_->GetPendingEntryIndex() == -1 && history_->GetPendingEntry())
      out += " +" + ShortName(history_->GetPendingEntry()->url());
    return out;
  }

  // Commits what was started last, as its navigation request would.
  CommitType CommitStarted() {
    // A reference into started_: the next NavigateToEntry may reallocate the vector, so everything
    // needed is copied into `commit` before the history is called.
    const EntryNavigationParams& started = started_.back();
    NavigationCommitParams commit;
    // The id is what ties this commit to the pending entry. PageCommit leaves it unset, and that
    // is why a pending load outlives a page's own commit.
    commit.entry_id = started.entry_id;
    commit.url = started.url;
    commit.transition = started.transition;
    // Taken from the method and not from the body, so a reload that went out as GET commits as a
    // plain page.
    commit.is_post = started.method == "POST";
    commit.post_data = started.post_data;
    commit.post_content_type = started.post_content_type;
    commit.is_same_document = started.is_same_document;
    commit.http_status_code = 200;
    // Derived from the URL, so entries with different URLs get different states and a test can
    // tell whose state a later move sends.
    commit.page_state = "state of " + ShortName(started.url);
    // Moves and reloads land on an entry that is already in the list; a plain load makes a new
    // one. With true for a back move, the commit would claim a new entry where the target should
    // become the last committed one.
    commit.did_create_new_entry = !started.is_history_navigation &&
                                  started.reload_kind == ReloadKind::kNone;
    return history_->CommitNavigation(commit);
  }

  // Returns a valid address-bar load by value. Tests that need a POST, another transition or extra
  // headers change the copy before passing it to LoadUrl.
  NavigationLoadParams Load(const std::string& name) {
    NavigationLoadParams params(Url(name));
    params.transition = kPageTransitionTyped | kPageTransitionFromAddressBar;
    return params;
  }

  void LoadAndCommit(const std::string& name) {
    // A failed ASSERT leaves this helper only and the calling test goes on. It does keep
    // CommitStarted from committing an older request a second time.
    ASSERT_TRUE(history_->LoadUrl(Load(name)));
    CommitStarted();
  }

  // A navigation the page started, committing without a pending entry.
  CommitType PageCommit(const std::string& name,
                        bool same_document,
                        bool replace,
                        bool new_entry = true) {
    // With no entry id set, the commit belongs to no pending entry. The flags then choose the
    // outcome: by default a new entry after the last committed one, with `replace` a new one in
    // its place, and with `new_entry` false the last committed entry loaded again.
    NavigationCommitParams commit;
    commit.url = Url(name);
    commit.is_same_document = same_document;
    commit.should_replace_entry = replace;
    commit.did_create_new_entry = new_entry;
    commit.http_status_code = 200;
    return history_->CommitNavigation(commit);
  }

  // Declared before history_ and so destroyed after it, which keeps the handle alive for as long
  // as the history exists.
  test::TestNavigationHandle handle_{CanonicalUrl("https://h.test/")};
  std::unique_ptr<NavigationHistory> history_;
  bool start_navigations_ = true;
  bool starting_seen_ = false;
  std::vector<EntryNavigationParams> started_;
  std::vector<EntryCommittedDetails> committed_;
  std::vector<EntriesPrunedDetails> pruned_;
  std::vector<int> changed_;
  // Never reset by MakeHistory; ReloadAsksBeforeSendingAFormAgain sets it back to 0 for each case.
  int repost_questions_ = 0;
  std::function<void()> during_navigate_;
  std::function<void()> during_commit_;
  std::function<void()> during_prune_;
};

// A history is never without a last committed entry: it begins with one initial entry, so the
// count is 1 and not 0 before anything loads.
TEST_F(HistoryTest, StartsWithTheInitialEntryCommitted) {
  EXPECT_EQ(Describe(), "[about:blank]");
  EXPECT_EQ(history_->GetEntryCount(), 1);
  EXPECT_TRUE(history_->GetLastCommittedEntry()->is_initial_entry());
  EXPECT_FALSE(history_->CanGoBack());
  EXPECT_FALSE(history_->CanGoForward());
  // Offset 0 stands for the current entry, so it is in range even here, where neither back nor
  // forward has a target.
  EXPECT_TRUE(history_->CanGoToOffset(0));
  EXPECT_TRUE(history_->CanPruneAllButLastCommitted());
  // Nothing to reload yet.
  EXPECT_FALSE(history_->Reload(ReloadKind::kNormal, false));
  // The refusal must come before the delegate is asked, not from a navigation that failed to
  // start.
  EXPECT_TRUE(started_.empty());
}

// Each case runs its steps from a fresh history; after every step the history
// must read as `expected` (see Describe) and the step must answer `result`.
TEST_F(HistoryTest, IndexRulesTable) {
  enum Op {
    kLoad,      // LoadUrl and commit it.
    kLoadOnly,  // LoadUrl, leave it pending.
    kCommit,    // Commit what was started last.
    kBack,
    kForward,
    kToIndex,
    kToOffset,
    kReload,
    kPageNew,      // The page navigated to another document.
    kPageReplace,  // The page replaced its entry with another document.
    kSameDocNew,   // A fragment or pushState.
    kSameDocReplace,
    kRemove,
    kPrune,
    kDiscard,
  };
  // One row of a case. The steps of a case build on each other, so a wrong state early on makes
  // the later rows fail as well; the first failing step is the one to look at.
  struct Step {
    Op op;
    // Parsed with std::stoi for kToIndex, kToOffset and kRemove, which throws when the text is not
    // a number. Steps such as kBack, kCommit or kPrune don't read it.
    std::string name;  // The URL name, or the index or offset.
    // Steps that produce no answer (kCommit, kDiscard and the four page commits) leave the local
    // result at true, so their rows have to say true.
    bool result;
    std::string expected;
  };
  struct Case {
    const char* title;
    std::vector<Step> steps;
  };
  // clang-format off
  const Case kCases[] = {
      {"the first commit replaces the initial entry", {
          {kLoad, "a", true, "[a]"},
          {kLoad, "b", true, "a [b]"}}},
      {"back and forward move the pending index, the commit the last committed", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kLoad, "c", true, "a b [c]"},
          {kBack, "", true, "a *b [c]"}, {kCommit, "", true, "a [b] c"},
          {kBack, "", true, "*a [b] c"}, {kCommit, "", true, "[a] b c"},
          {kForward, "", true, "[a] *b c"}, {kCommit, "", true, "a [b] c"},
          {kToIndex, "2", true, "a [b] *c"}, {kCommit, "", true, "a b [c]"}}},
      {"moves go from the pending index while one is pending", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kLoad, "c", true, "a b [c]"},
          {kBack, "", true, "a *b [c]"}, {kBack, "", true, "*a b [c]"},
          {kCommit, "", true, "[a] b c"}}},
      {"a new load after going back drops the forward entries", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kLoad, "c", true, "a b [c]"},
          {kToOffset, "-2", true, "*a b [c]"}, {kCommit, "", true, "[a] b c"},
          {kLoad, "d", true, "a [d]"}}},
      {"back past the start, forward past the end and wild indices do nothing", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kForward, "", false, "a [b]"},
          {kToOffset, "1", false, "a [b]"}, {kToOffset, "-2", false, "a [b]"},
          {kToIndex, "-1", false, "a [b]"}, {kToIndex, "2", false, "a [b]"},
          {kBack, "", true, "*a [b]"}, {kCommit, "", true, "[a] b"},
          {kBack, "", false, "[a] b"}}},
      {"a pending load is replaced by the next one", {
          {kLoad, "a", true, "[a]"},
          {kLoadOnly, "b", true, "[a] +b"}, {kLoadOnly, "c", true, "[a] +c"},
          {kBack, "", false, "[a] +c"},
          {kCommit, "", true, "a [c]"}}},
      {"a page's own commit keeps a pending browser load", {
          {kLoad, "a", true, "[a]"}, {kLoadOnly, "b", true, "[a] +b"},
          {kPageNew, "x", true, "a [x] +b"},
          {kCommit, "", true, "a x [b]"}}},
      {"replacing keeps the count", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kPageReplace, "x", true, "a [x]"},
          {kBack, "", true, "*a [x]"}}},
      {"same-document entries add and replace like others", {
          {kLoad, "a", true, "[a]"},
          {kSameDocNew, "a#1", true, "a [a#1]"},
          {kSameDocReplace, "a#2", true, "a [a#2]"},
          {kBack, "", true, "*a [a#2]"}, {kCommit, "", true, "[a] a#2"}}},
      {"going to the current index reloads it", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kToOffset, "0", true, "a *[b]"}, {kCommit, "", true, "a [b]"},
          {kToIndex, "1", true, "a *[b]"}}},
      {"reload pends on the last committed entry and drops a pending load", {
          {kLoad, "a", true, "[a]"}, {kLoadOnly, "b", true, "[a] +b"},
          {kReload, "", true, "*[a]"}, {kCommit, "", true, "[a]"}}},
      {"removal refuses the last committed and the pending entry", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kLoad, "c", true, "a b [c]"}, {kBack, "", true, "a *b [c]"},
          {kRemove, "2", false, "a *b [c]"}, {kRemove, "1", false, "a *b [c]"},
          {kRemove, "3", false, "a *b [c]"}, {kRemove, "-1", false, "a *b [c]"},
          {kRemove, "0", true, "*b [c]"},
          {kCommit, "", true, "[b] c"}}},
      {"pruning keeps the last committed entry and a pending load", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kLoad, "c", true, "a b [c]"}, {kBack, "", true, "a *b [c]"},
          {kPrune, "", false, "a *b [c]"},
          {kCommit, "", true, "a [b] c"},
          {kLoadOnly, "d", true, "a [b] c +d"},
          {kPrune, "", true, "[b] +d"},
          {kCommit, "", true, "b [d]"}}},
      {"discarding drops the pending entry only", {
          {kLoad, "a", true, "[a]"}, {kLoad, "b", true, "a [b]"},
          {kBack, "", true, "*a [b]"},
          {kDiscard, "", true, "a [b]"}}},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    MakeHistory(NavigationHistory::kDefaultMaxEntryCount);
    // The requests belong to the previous case's history. Clearing them keeps a kCommit from
    // naming an entry id of a history that is gone.
    started_.clear();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      bool result = true;
      switch (step.op) {
        case kLoad:
          // The load's answer is a handle; null, meaning refused or not started, counts as false.
          result = history_->LoadUrl(Load(step.name)) != nullptr;
          CommitStarted();
          break;
        case kLoadOnly:
          result = history_->LoadUrl(Load(step.name)) != nullptr;
          break;
        case kCommit:
          // Commits the newest request, even if page commits came in between, because those add
          // nothing to started_. With b pending, "[a] +b" becomes "a [x] +b" after the page goes
          // to x, and this step then commits b to give "a x [b]".
          CommitStarted();
          break;
        case kBack:
          // Asked before the move, since GoBack changes the index it is counted from. From "a *b
          // [c]" the pending index 1 is the base, so back leads to a; the last committed index 2
          // would lead to b again.
          EXPECT_EQ(history_->CanGoBack(), step.result);
          result = history_->GoBack();
          break;
        case kForward:
          EXPECT_EQ(history_->CanGoForward(), step.result);
          result = history_->GoForward();
          break;
        case kToIndex:
          result = history_->GoToIndex(std::stoi(step.name));
          break;
        case kToOffset:
          // The query and the move must agree for the same offset, both in range and out of it.
          EXPECT_EQ(history_->CanGoToOffset(std::stoi(step.name)), step.result);
          result = history_->GoToOffset(std::stoi(step.name));
          break;
        case kReload:
          // Asks for the repost check, but the table's loads are GETs, so the reload starts at
          // once and no question gets in the way.
          result = history_->Reload(ReloadKind::kNormal, true);
          break;
        case kPageNew:
          PageCommit(step.name, false, false);
          break;
        case kPageReplace:
          PageCommit(step.name, false, true);
          break;
        case kSameDocNew:
          PageCommit(step.name, true, false);
          break;
        case kSameDocReplace:
          PageCommit(step.name, true, true);
          break;
        case kRemove:
          result = history_->RemoveEntryAtIndex(std::stoi(step.name));
          break;
        case kPrune:
          // Pruning is refused while a move to a listed entry is pending, as that entry could be
          // among those removed. A pending new entry is outside the list and doesn't block it: "a
          // [b] c +d" prunes to "[b] +d".
          EXPECT_EQ(history_->CanPruneAllButLastCommitted(), step.result);
          result = history_->PruneAllButLastCommitted();
          break;
        case kDiscard:
          history_->DiscardNonCommittedEntries();
          break;
      }
      EXPECT_EQ(result, step.result);
      // Compared after refused steps too, which shows that a false answer left both the list and
      // the pending entry untouched.
      EXPECT_EQ(Describe(), step.expected);
    }
  }
}

// Collects an expectation next to each commit and compares them in one go at the end, so an extra
// or a missing notification shows up as a size mismatch.
TEST_F(HistoryTest, CommitDetailsNameTheKindAndBothIndices) {
  struct Expected {
    CommitType type;
    int index;
    int previous;
    bool same_document;
  };
  std::vector<Expected> expected;

  LoadAndCommit("a");  // Replaces the initial entry: no previous entry.
  expected.push_back({CommitType::kNewEntry, 0, -1, false});
  LoadAndCommit("b");
  expected.push_back({CommitType::kNewEntry, 1, 0, false});
  // A same-document commit still adds an entry: it is kNewEntry like a full load, and only the
  // flag tells them apart.
  PageCommit("b#x", true, false);
  expected.push_back({CommitType::kNewEntry, 2, 1, true});
  // The replacement sits in the old entry's slot, so both indices are 2.
  PageCommit("y", false, true);
  expected.push_back({CommitType::kReplacedEntry, 2, 2, false});
  // No pending entry is named and no new entry is claimed, which makes this the page's own reload:
  // kSameEntry.
  PageCommit("y", false, false, /*new_entry=*/false);
  expected.push_back({CommitType::kSameEntry, 2, 2, false});
  // The previous index is the last committed one, 2, and not the pending index, which has been 1
  // since the move began.
  history_->GoBack();
  CommitStarted();
  expected.push_back({CommitType::kExistingEntry, 1, 2, false});
  // A reload through the history has a pending entry, so its commit reports kExistingEntry with
  // equal indices, unlike the page's own reload above.
  history_->Reload(ReloadKind::kBypassingCache, false);
  EXPECT_EQ(started_.back().reload_kind, ReloadKind::kBypassingCache);
  EXPECT_EQ(PageTransitionCoreType(started_.back().transition),
            uint32_t{kPageTransitionReload});
  CommitStarted();
  expected.push_back({CommitType::kExistingEntry, 1, 1, false});

  // An ASSERT, because the loop below indexes both vectors by the expected size.
  ASSERT_EQ(committed_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("commit " + std::to_string(i));
    EXPECT_EQ(committed_[i].type, expected[i].type);
    EXPECT_EQ(committed_[i].entry_index, expected[i].index);
    EXPECT_EQ(committed_[i].previous_entry_index, expected[i].previous);
    EXPECT_EQ(committed_[i].is_same_document, expected[i].same_document);
  }
  // Only the newest record's pointer is compared, since earlier ones expired with the next change
  // to the history.
  EXPECT_EQ(committed_.back().entry, history_->GetLastCommittedEntry());
  // No step had forward entries to drop.
  EXPECT_TRUE(pruned_.empty());
}

// The commit has the last word: it differs from the load in URL and transition, and the entry must
// end up with the commit's values while keeping the id it had as the pending entry.
TEST_F(HistoryTest, CommitFillsTheEntry) {
  NavigationLoadParams load = Load("form");
  load.load_type = LoadType::kHttpPost;
  load.post_data = MakeRefCounted<UploadBody>();
  // Makes the pending entry for "form", whose id is then passed back in the commit below.
  history_->LoadUrl(load);
  NavigationCommitParams commit;
  commit.entry_id = started_.back().entry_id;
  commit.url = Url("redirected");
  commit.transition = kPageTransitionFormSubmit;
  commit.http_status_code = 201;
  commit.is_post = true;
  commit.post_data = load.post_data;
  commit.page_state = "saved";
  history_->CommitNavigation(commit);

  const NavigationEntry* entry = history_->GetLastCommittedEntry();
  EXPECT_EQ(entry->unique_id(), started_.back().entry_id);
  EXPECT_EQ(ShortName(entry->url()), "redirected");
  // The virtual URL follows the redirect as well; otherwise it would still read "form".
  EXPECT_EQ(ShortName(entry->virtual_url()), "redirected");
  EXPECT_EQ(entry->transition(), uint32_t{kPageTransitionFormSubmit});
  EXPECT_EQ(entry->http_status_code(), 201);
  EXPECT_TRUE(entry->has_post_data());
  EXPECT_EQ(entry->post_data(), load.post_data);
  EXPECT_EQ(entry->page_state(), "saved");
  EXPECT_FALSE(entry->timestamp().is_null());
  EXPECT_FALSE(entry->is_initial_entry());

  // An invalid transition from the commit reads as a link.
  commit.entry_id = 0;
  // The commit is taken in spite of this value, with the transition mapped to a link. LoadUrl is
  // stricter: BadLoadsChangeNothing expects it to refuse a bad transition outright.
  commit.transition = 0x00000100;
  commit.is_post = false;
  history_->CommitNavigation(commit);
  EXPECT_EQ(history_->GetLastCommittedEntry()->transition(),
            uint32_t{kPageTransitionLink});
  // The commit still carries the body of the earlier POST. With is_post false the entry must not
  // take it, or a reload could send the form.
  EXPECT_FALSE(history_->GetLastCommittedEntry()->post_data());
}

TEST_F(HistoryTest, IdsAreUniqueAndStableAndTimestampsIncrease) {
  for (const char* name : {"a", "b", "c", "d"})
    LoadAndCommit(name);
  std::vector<int32_t> ids;
  for (int i = 0; i < history_->GetEntryCount(); ++i) {
    const NavigationEntry* entry = history_->GetEntryAtIndex(i);
    EXPECT_NE(entry->unique_id(), 0);
    // Compares each id with those of all the earlier entries, so two equal ids are caught even
    // when they are not neighbours.
    for (int32_t id : ids)
      EXPECT_NE(entry->unique_id(), id);
    ids.push_back(entry->unique_id());
    if (i > 0) {
      // Strictly greater: two entries with equal timestamps would fail, so commits in quick
      // succession still have to get distinct, rising times.
      EXPECT_GT(entry->timestamp(),
                history_->GetEntryAtIndex(i - 1)->timestamp());
    }
    EXPECT_EQ(history_->GetEntryWithUniqueId(entry->unique_id()), entry);
  }
  // Removal shifts the indices and leaves the ids alone: b moves to index 0 with its own id. Three
  // entries remain, so index 3 below is one past the end.
  history_->RemoveEntryAtIndex(0);
  EXPECT_EQ(history_->GetEntryAtIndex(0)->unique_id(), ids[1]);
  EXPECT_EQ(history_->GetEntryWithUniqueId(ids[0]), nullptr);
  EXPECT_EQ(history_->GetEntryWithUniqueId(0), nullptr);
  EXPECT_EQ(history_->GetEntryAtIndex(-1), nullptr);
  EXPECT_EQ(history_->GetEntryAtIndex(3), nullptr);
}

TEST_F(HistoryTest, TheOldestEntriesArePrunedAtTheMaximum) {
  // A maximum of 3 lets the fourth load reach the limit.
  MakeHistory(3);
  for (const char* name : {"a", "b", "c"})
    LoadAndCommit(name);
  EXPECT_TRUE(pruned_.empty());
  // Appending d would make four entries, so a, the oldest, goes and the others move down by one.
  LoadAndCommit("d");
  EXPECT_EQ(Describe(), "b c [d]");
  ASSERT_EQ(pruned_.size(), 1u);
  EXPECT_EQ(pruned_[0].index, 0);
  EXPECT_EQ(pruned_[0].count, 1);
  // The commit's previous index is where c is now.
  EXPECT_EQ(committed_.back().previous_entry_index, 1);
  EXPECT_EQ(committed_.back().entry_index, 2);

  // The next load keeps the count at the maximum.
  history_->LoadUrl(Load("next"));
  // Adding "next" to the three entries would make four, but one is pruned at the commit, so the
  // renderer is told 3.
  EXPECT_EQ(started_.back().history_length, 3);
  // Clears the pending load, so that the moves below start from a list with nothing pending.
  history_->DiscardNonCommittedEntries();

  // A pending move to the pruned entry is dropped, one to another follows it.
  history_->GoToIndex(0);
  EXPECT_EQ(Describe(), "*b c [d]");
  // e makes four entries and pushes out b, the very entry the move was going to. A pending index
  // left at 0 would now point to c.
  PageCommit("e", false, false);
  EXPECT_EQ(Describe(), "c d [e]");
  EXPECT_EQ(history_->GetPendingEntry(), nullptr);
  // Index 1 is d in "c d [e]". Committing f removes c and d slides to 0, so the pending index must
  // drop from 1 to 0 to stay on d.
  history_->GoToIndex(1);
  PageCommit("f", false, false);
  EXPECT_EQ(Describe(), "*d e [f]");

  history_->DiscardNonCommittedEntries();
  // From "d e [f]" back to e. The load of g then removes f first, leaving two entries, and g makes
  // three: the maximum is met without pruning d.
  history_->GoBack();
  CommitStarted();
  LoadAndCommit("g");  // Drops f (forward), then nothing more is needed.
  EXPECT_EQ(Describe(), "d e [g]");
  EXPECT_EQ(pruned_.back().index, 2);
  EXPECT_EQ(pruned_.back().count, 1);
}

TEST_F(HistoryTest, PruneAndRemoveNotifyWhatWentAway) {
  for (const char* name : {"a", "b", "c", "d", "e"})
    LoadAndCommit(name);
  // Puts the last committed entry in the middle, at c, so that there are entries to prune on both
  // sides.
  history_->GoToIndex(2);
  CommitStarted();
  // Entries after the removed one shift down, so the last committed index goes from 2 to 1 and
  // must still name c. A single removal is reported through the same notification as pruning.
  ASSERT_TRUE(history_->RemoveEntryAtIndex(0));
  EXPECT_EQ(Describe(), "b [c] d e");
  ASSERT_TRUE(history_->PruneAllButLastCommitted());
  EXPECT_EQ(Describe(), "[c]");
  ASSERT_EQ(pruned_.size(), 3u);
  EXPECT_EQ(pruned_[0].index, 0);
  EXPECT_EQ(pruned_[0].count, 1);
  // Forward entries first (at their index then), then the older ones.
  EXPECT_EQ(pruned_[1].index, 2);
  EXPECT_EQ(pruned_[1].count, 2);
  EXPECT_EQ(pruned_[2].index, 0);
  EXPECT_EQ(pruned_[2].count, 1);
  // Nothing left to prune: it still succeeds and notifies nothing.
  EXPECT_TRUE(history_->PruneAllButLastCommitted());
  EXPECT_EQ(pruned_.size(), 3u);
}

TEST_F(HistoryTest, SameDocumentMovesNeedNoLoad) {
  LoadAndCommit("a");
  // The same-document flag, not the similar URL, is what makes this entry share a's document.
  PageCommit("a#1", true, false);
  PageCommit("a#2", true, false);
  LoadAndCommit("b");
  struct Case {
    int index;
    bool same_document;
  };
  // From b (index 3); a, a#1 and a#2 share one document. Each move commits,
  // so the next starts from the entry it reached.
  const Case kCases[] = {
      {1, false}, {0, true}, {2, true}, {3, false}, {0, false}};
  // The offsets of the five moves are -2, -1, +2, +1 and -3. The move from a to a#2 passes over
  // a#1 and still needs no load, so sharing a document is not limited to neighbours.
  for (const Case& c : kCases) {
    SCOPED_TRACE("to " + std::to_string(c.index));
    ASSERT_TRUE(history_->GoToIndex(c.index));
    EXPECT_EQ(started_.back().is_same_document, c.same_document);
    EXPECT_TRUE(started_.back().is_history_navigation);
    EXPECT_NE(started_.back().transition & kPageTransitionForwardBack, 0u);
    // Read before CommitStarted, while the last committed index still names the entry the move
    // leaves.
    EXPECT_EQ(started_.back().history_offset,
              c.index - history_->GetLastCommittedEntryIndex());
    // A move adds no entry, so the length stays at 4 wherever it goes.
    EXPECT_EQ(started_.back().history_length, 4);
    // The state stored by the target's earlier commit has to travel with the request, as the
    // renderer restores the document from it.
    EXPECT_EQ(started_.back().page_state,
              history_->GetEntryAtIndex(c.index)->page_state());
    CommitStarted();
  }
  // A same-document entry keeps its document's title.
  history_->GetLastCommittedEntry()->set_title(u"Page A");
  // Sent without a title: the new entry takes the one set on a, because the document has not
  // changed.
  PageCommit("a#3", true, false);
  EXPECT_EQ(history_->GetLastCommittedEntry()->title(), u"Page A");
  // Another document's entry must not inherit "Page A".
  PageCommit("c", false, false);
  EXPECT_EQ(history_->GetLastCommittedEntry()->title(), u"");
}

TEST_F(HistoryTest, BackAndForwardPassOverSkippedEntries) {
  for (const char* name : {"a", "b", "c", "d"})
    LoadAndCommit(name);
  // Marks c and b, which leaves a as the only back target from d.
  history_->GetEntryAtIndex(2)->set_should_skip_on_back_forward(true);
  history_->GetEntryAtIndex(1)->set_should_skip_on_back_forward(true);
  ASSERT_TRUE(history_->GoBack());
  // Back from index 3 passes over 2 and 1 and reaches 0 in a single move.
  EXPECT_EQ(history_->GetPendingEntryIndex(), 0);
  CommitStarted();
  ASSERT_TRUE(history_->GoForward());
  EXPECT_EQ(history_->GetPendingEntryIndex(), 3);
  // Drops the pending move to d, which makes a (index 0) the starting point again for the checks
  // below.
  history_->DiscardNonCommittedEntries();
  // Now each forward entry is marked, so there is nothing to land on: forward is refused and
  // doesn't fall back to a skipped entry.
  history_->GetEntryAtIndex(3)->set_should_skip_on_back_forward(true);
  EXPECT_FALSE(history_->CanGoForward());
  EXPECT_FALSE(history_->GoForward());
  // Offsets and indices still reach skipped entries.
  EXPECT_TRUE(history_->CanGoToOffset(1));
  // Counts list positions, skipped or not: 0 + 2 is c.
  EXPECT_TRUE(history_->GoToOffset(2));
  EXPECT_EQ(history_->GetPendingEntryIndex(), 2);
}

// Signed overflow is undefined in C++, so the range check must not depend on a sum that wraps.
TEST_F(HistoryTest, OffsetsAtTheIntegerLimitsAreOutOfRange) {
  LoadAndCommit("a");
  LoadAndCommit("b");
  // The current index is 1, so INT_MAX + 1 does not fit in an int, while INT_MAX - 1 + 1 just fits
  // and is merely out of range. The negative pair tests the other end.
  for (int offset : {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1}) {
    EXPECT_FALSE(history_->CanGoToOffset(offset)) << offset;
    EXPECT_FALSE(history_->GoToOffset(offset)) << offset;
  }
  history_->GoBack();  // Current index 0: INT_MIN + 0 must not wrap.
  EXPECT_FALSE(history_->CanGoToOffset(INT_MIN));
  EXPECT_TRUE(history_->CanGoToOffset(1));
}

TEST_F(HistoryTest, ReloadAsksBeforeSendingAFormAgain) {
  // started_at_once and asked exclude each other: a reload either goes out immediately or waits
  // for the user's answer.
  struct Case {
    const char* title;
    bool post;
    bool check;
    bool started_at_once;
    bool asked;
  };
  const Case kCases[] = {
      {"plain page, checked", false, true, true, false},
      {"plain page, unchecked", false, false, true, false},
      {"form result, checked", true, true, false, true},
      {"form result, unchecked", true, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    MakeHistory(NavigationHistory::kDefaultMaxEntryCount);
    started_.clear();
    repost_questions_ = 0;
    NavigationLoadParams load = Load("page");
    if (c.post) {
      load.load_type = LoadType::kHttpPost;
      load.post_data = MakeRefCounted<UploadBody>();
    }
    history_->LoadUrl(load);
    CommitStarted();
    // Without the POST flag on the entry, the form cases would pass or fail for the wrong reason.
    ASSERT_EQ(history_->GetLastCommittedEntry()->has_post_data(), c.post);

    // True in the asked case too: the answer says that the reload was accepted, not that a
    // navigation has started.
    EXPECT_TRUE(history_->Reload(ReloadKind::kNormal, c.check));
    // The original load counts as one request, so 2 means the reload went out and 1 that it is
    // waiting.
    EXPECT_EQ(started_.size(), c.started_at_once ? 2u : 1u);
    EXPECT_EQ(repost_questions_, c.asked ? 1 : 0);
    EXPECT_EQ(history_->HasPendingReload(), c.asked);
    if (c.started_at_once) {
      EXPECT_EQ(started_.back().method, c.post ? "POST" : "GET");
      // Compares the pointers: the very same body goes out again, and for the plain page both are
      // null.
      EXPECT_EQ(started_.back().post_data, load.post_data);
    }
  }
}

// A committed POST's entry keeps the body (and its Content-Type) when it
// can be sent again: bytes up to the limit and file ranges, not a stream
// (read once) nor more bytes. An entry left with the flag alone reloads
// with GET.
TEST_F(HistoryTest, APostEntryKeepsWhatItCanSendAgain) {
  // `fill` builds the body before the load, and `kept` tells whether the committed entry holds on
  // to it. The cases differ in the kind of content and, for bytes, in the total size.
  struct Case {
    const char* title;
    std::function<void(UploadBody*)> fill;
    bool kept;
  };
  const Case kCases[] = {
      {"form bytes",
       [](UploadBody* b) {
         b->AppendBytes({'a', '=', '1'});
       },
       true},
      {"bytes at the limit",
       [](UploadBody* b) {
         // Limit minus one, plus one more byte, is exactly the limit, which is still kept.
         // Splitting the bytes over two appends shows that the total counts and not the size of
         // each piece.
         b->AppendBytes(std::vector<uint8_t>(kMaxKeptPostDataBytes - 1, 'a'));
         b->AppendBytes({'b'});
       },
       true},
      {"bytes past the limit",
       [](UploadBody* b) {
         // One byte over the limit. Either piece alone would be within it, so a check made piece
         // by piece would wrongly keep this body.
         b->AppendBytes(std::vector<uint8_t>(kMaxKeptPostDataBytes, 'a'));
         b->AppendBytes({'b'});
       },
       false},
      {"a file range",
       [](UploadBody* b) {
         b->AppendFileRange(NativePath("/tmp/upload"), 0, 10, Time());
       },
       true},
      {"a stream",
       [](UploadBody* b) {
         b->AppendChunkedDataPipe(ipc::PendingRemote<ChunkedDataPipeGetter>());
       },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    MakeHistory(NavigationHistory::kDefaultMaxEntryCount);
    started_.clear();
    NavigationLoadParams load = Load("form");
    load.load_type = LoadType::kHttpPost;
    load.post_data = MakeRefCounted<UploadBody>();
    c.fill(load.post_data.get());
    ASSERT_TRUE(history_->LoadUrl(load));
    // The first load sends whatever it was given.
    EXPECT_EQ(started_.back().post_data, load.post_data);
    // The load parameters set no content type here, so it is written into the recorded request,
    // from which CommitStarted copies it to the commit.
    started_.back().post_content_type = "application/x-www-form-urlencoded";
    CommitStarted();
    const NavigationEntry* entry = history_->GetLastCommittedEntry();
    // The flag records that the page came from a POST and stays set even when the body was not
    // kept.
    EXPECT_TRUE(entry->has_post_data());
    // Null when the body was dropped. Otherwise the entry shares the same object instead of
    // holding a copy.
    EXPECT_EQ(entry->post_data(), c.kept ? load.post_data : nullptr);
    // Stored whether or not the body is kept; the reload below sends it only together with a body.
    EXPECT_EQ(entry->post_content_type(), "application/x-www-form-urlencoded");
    // Unchecked, so the request goes out at once and can be examined without answering the repost
    // question.
    ASSERT_TRUE(history_->Reload(ReloadKind::kNormal, false));
    EXPECT_EQ(started_.back().method, c.kept ? "POST" : "GET");
    EXPECT_EQ(started_.back().post_data, c.kept ? load.post_data : nullptr);
    EXPECT_EQ(started_.back().post_content_type,
              c.kept ? "application/x-www-form-urlencoded" : "");
  }
}

TEST_F(HistoryTest, RepostAnswerContinuesOrCancelsTheReload) {
  NavigationLoadParams load = Load("form");
  load.load_type = LoadType::kHttpPost;
  load.post_data = MakeRefCounted<UploadBody>();
  history_->LoadUrl(load);
  CommitStarted();

  // Cancelled: nothing is loaded, and a late continue does nothing.
  history_->Reload(ReloadKind::kNormal, true);
  // Drops the waiting reload altogether, which is why the continue that follows finds nothing to
  // resume.
  history_->CancelPendingReload();
  EXPECT_FALSE(history_->ContinuePendingReload());
  EXPECT_EQ(started_.size(), 1u);

  // Continued: the form goes again with the kind first asked for.
  history_->Reload(ReloadKind::kBypassingCache, true);
  // The kind isn't passed again, so the history must have remembered kBypassingCache while the
  // question was open.
  ASSERT_TRUE(history_->ContinuePendingReload());
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_.back().method, "POST");
  EXPECT_EQ(started_.back().reload_kind, ReloadKind::kBypassingCache);
  EXPECT_FALSE(history_->HasPendingReload());
  // Commits the repeated form, so its entry still counts as a POST and the next checked reload
  // asks again.
  CommitStarted();

  // A navigation or commit meanwhile makes the question moot.
  history_->Reload(ReloadKind::kNormal, true);
  // The load drops the waiting reload. Otherwise a late "yes" would send the form and displace the
  // page the user has since gone to.
  history_->LoadUrl(Load("elsewhere"));
  EXPECT_FALSE(history_->ContinuePendingReload());
  CommitStarted();
  // The three requests are the form, its continued reload and "elsewhere"; the outdated answer
  // added none.
  EXPECT_EQ(started_.size(), 3u);
}

TEST_F(HistoryTest, RefusedReloads) {
  EXPECT_FALSE(history_->Reload(ReloadKind::kNormal, true));  // Initial entry.
  LoadAndCommit("a");
  // kNone means no reload, so it is refused as an argument even though the entry itself could be
  // reloaded.
  EXPECT_FALSE(history_->Reload(ReloadKind::kNone, false));
  EXPECT_EQ(started_.size(), 1u);
}

TEST_F(HistoryTest, LoadUrlDescribesTheRequest) {
  NavigationLoadParams load = Load("x");
  load.referrer = {Url("from"), ReferrerPolicy::kOrigin};
  load.extra_headers = "X-One: 1\r\nX-Two: 2";
  load.override_user_agent = UserAgentOverrideOption::kOverride;
  load.reload_kind = ReloadKind::kBypassingCache;
  ASSERT_EQ(history_->LoadUrl(load), &handle_);
  // A reference into started_, so use it only until the next LoadUrl, which appends and may move
  // the elements. The later checks call started_.back() afresh for that reason.
  const EntryNavigationParams& started = started_.back();
  // The id ties the request to the pending entry, and it is what the commit has to bring back.
  EXPECT_EQ(started.entry_id, history_->GetPendingEntry()->unique_id());
  EXPECT_EQ(started.url, Url("x"));
  EXPECT_EQ(started.referrer, load.referrer);
  EXPECT_EQ(started.transition, load.transition);
  EXPECT_EQ(started.method, "GET");
  EXPECT_EQ(started.extra_headers, load.extra_headers);
  EXPECT_EQ(started.reload_kind, ReloadKind::kBypassingCache);
  EXPECT_TRUE(started.is_overriding_user_agent);
  EXPECT_FALSE(started.is_history_navigation);
  EXPECT_EQ(started.history_offset, 0);
  EXPECT_EQ(started.history_length, 1);  // It takes the initial entry's place.
  EXPECT_TRUE(starting_seen_);
  EXPECT_FALSE(history_->IsStartingNavigation());
  // Makes x the current entry, which the inheritance check below needs.
  CommitStarted();

  // The user-agent choice is inherited from the current entry.
  history_->LoadUrl(Load("y"));
  EXPECT_TRUE(started_.back().is_overriding_user_agent);
  // x took the initial entry's place and y comes after it: two entries once y commits.
  EXPECT_EQ(started_.back().history_length, 2);
  NavigationLoadParams plain = Load("z");
  // An explicit choice wins over the one x would hand down.
  plain.override_user_agent = UserAgentOverrideOption::kDoNotOverride;
  history_->LoadUrl(plain);
  EXPECT_FALSE(started_.back().is_overriding_user_agent);
}

TEST_F(HistoryTest, DataLoadsKeepTheirBaseUrlAndBody) {
  // The load type and the body decide the method together: a data load with a body is a POST,
  // while a default load with a body still goes out as GET.
  struct Case {
    const char* url;
    LoadType type;
    bool with_body;
    const char* method;
    bool keeps_base;
  };
  const Case kCases[] = {
      {"data:text/html,hi", LoadType::kData, false, "GET", true},
      {"data:text/html,hi", LoadType::kData, true, "POST", true},
      // A base URL only means something for a data: URL.
      {"https://h.test/a", LoadType::kData, false, "GET", false},
      {"https://h.test/a", LoadType::kHttpPost, true, "POST", false},
      {"https://h.test/a", LoadType::kDefault, true, "GET", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    NavigationLoadParams load{CanonicalUrl(c.url)};
    load.load_type = c.type;
    load.base_url_for_data_url = Url("base/");
    if (c.with_body)
      load.post_data = MakeRefCounted<UploadBody>();
    // The history is shared by the cases and nothing commits, so each load just replaces the
    // pending one before it.
    ASSERT_TRUE(history_->LoadUrl(load));
    EXPECT_EQ(started_.back().method, c.method);
    // Every case sets a base URL on the load, so an empty one in the request means that the
    // history left it out.
    EXPECT_EQ(started_.back().base_url_for_data_url.is_empty(), !c.keeps_base);
  }
}

TEST_F(HistoryTest, BadLoadsChangeNothing) {
  LoadAndCommit("a");
  // Leaves a load pending, so the test can also see that a refused load doesn't discard it.
  history_->LoadUrl(Load("pending"));
  std::string before = Describe();
  size_t started = started_.size();

  NavigationLoadParams empty;
  EXPECT_EQ(history_->LoadUrl(empty), nullptr);
  // Text that doesn't parse gives an invalid URL, which is refused just like the empty one above.
  EXPECT_EQ(history_->LoadUrl(NavigationLoadParams(CanonicalUrl("not a url"))),
            nullptr);
  NavigationLoadParams bad_transition = Load("b");
  bad_transition.transition = 11;
  EXPECT_EQ(history_->LoadUrl(bad_transition), nullptr);
  bad_transition.transition = 0x00400001;
  EXPECT_EQ(history_->LoadUrl(bad_transition), nullptr);

  EXPECT_EQ(Describe(), before);
  // The refusals must come before the delegate is called.
  EXPECT_EQ(started_.size(), started);
}

TEST_F(HistoryTest, ANavigationThatDidNotStartLeavesNothingPending) {
  LoadAndCommit("a");
  LoadAndCommit("b");
  // From here on NavigateToEntry records the request but returns null.
  start_navigations_ = false;
  EXPECT_EQ(history_->LoadUrl(Load("c")), nullptr);
  EXPECT_EQ(Describe(), "a [b]");
  // The target was in range, so GoBack answers true even though nothing started. LoadUrl returns
  // the handle itself and can only answer null.
  EXPECT_TRUE(history_->GoBack());
  EXPECT_EQ(Describe(), "a [b]");
  // The failed move left b current, so back still leads to a.
  EXPECT_TRUE(history_->CanGoBack());
}

TEST_F(HistoryTest, CallsWhileANavigationStartsAreRefused) {
  LoadAndCommit("a");
  LoadAndCommit("b");
  std::vector<bool> answers;
  during_navigate_ = [this, &answers] {
    during_navigate_ = nullptr;
    answers.push_back(history_->LoadUrl(Load("inner")) != nullptr);
    answers.push_back(history_->GoBack());
    answers.push_back(history_->GoToIndex(0));
    answers.push_back(history_->Reload(ReloadKind::kNormal, false));
  };
  // The hook runs inside this call and tries four more navigations. Were one of them accepted, it
  // would replace the pending entry that the outer load is still working with.
  ASSERT_TRUE(history_->LoadUrl(Load("outer")));
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(Describe(), "a [b] +outer");
  // a, b and outer: the refused calls never reached the delegate.
  EXPECT_EQ(started_.size(), 3u);
}

// The contents (and its history) may go away inside any delegate call; the
// sanitizer build shows a read of the freed history.
TEST_F(HistoryTest, DelegateDestroyingTheHistory) {
  struct Case {
    const char* title;
    // Which delegate call destroys the history.
    std::function<void()>* hook;
    std::function<void()> act;
  };
  const Case kCases[] = {
      {"while a load starts", &during_navigate_,
       [this] { EXPECT_FALSE(history_->LoadUrl(Load("x"))); }},
      {"while a move starts", &during_navigate_,
       [this] { EXPECT_TRUE(history_->GoBack()); }},
      {"while a reload starts", &during_navigate_,
       [this] { EXPECT_TRUE(history_->Reload(ReloadKind::kNormal, false)); }},
      {"on the commit", &during_commit_,
       [this] { PageCommit("x", false, false); }},
      {"on the pruning before a commit", &during_prune_,
       [this] {
         // Going back leaves b as a forward entry, so the page's commit has to prune it first. The
         // history is destroyed in that notification, before the commit is reported.
         history_->GoBack();
         CommitStarted();
         PageCommit("x", false, false);
       }},
      {"on a pruning", &during_prune_,
       [this] {
         history_->GoBack();
         CommitStarted();
         // Only the forward entry b is there to prune, and the answer must be worked out without
         // reading the history after the notification.
         EXPECT_TRUE(history_->PruneAllButLastCommitted());
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    MakeHistory(NavigationHistory::kDefaultMaxEntryCount);
    // Disarms the hook of the previous case; left in place it could destroy the new history during
    // the setup loads.
    during_navigate_ = during_commit_ = during_prune_ = nullptr;
    LoadAndCommit("a");
    LoadAndCommit("b");
    *c.hook = [this] { history_.reset(); };
    // Destroyed inside a load, LoadUrl answers null although the delegate returned a handle; a
    // move or a reload still answers true.
    c.act();
    EXPECT_FALSE(history_);
  }
  during_navigate_ = during_commit_ = during_prune_ = nullptr;
}

TEST_F(HistoryTest, RestoreRefusals) {
  // Makes a fresh list for each call, because Restore takes ownership of the entries it is given.
  auto entries = [](int count) {
    std::vector<std::unique_ptr<NavigationEntry>> list;
    for (int i = 0; i < count; ++i)
      list.push_back(std::make_unique<NavigationEntry>(Url("r")));
    return list;
  };
  // An empty list has no entry to select, so even index 0 is out of range.
  EXPECT_FALSE(history_->Restore(0, RestoreKind::kRestored, entries(0)));
  EXPECT_FALSE(history_->Restore(-1, RestoreKind::kRestored, entries(2)));
  EXPECT_FALSE(history_->Restore(2, RestoreKind::kRestored, entries(2)));
  // Restored entries need a kind that says how they were restored, so kNotRestored is refused.
  EXPECT_FALSE(history_->Restore(0, RestoreKind::kNotRestored, entries(2)));
  auto with_null = entries(2);
  with_null.push_back(nullptr);
  EXPECT_FALSE(
      history_->Restore(0, RestoreKind::kRestored, std::move(with_null)));
  EXPECT_EQ(Describe(), "[about:blank]");

  // Once something has committed, the history is no longer in its initial state and a restore
  // would overwrite real entries.
  LoadAndCommit("a");
  EXPECT_FALSE(history_->Restore(0, RestoreKind::kRestored, entries(2)));
  EXPECT_EQ(Describe(), "[a]");
}

TEST_F(HistoryTest, RestoreThenLoadTheSelectedEntry) {
  std::vector<std::unique_ptr<NavigationEntry>> entries;
  for (const char* name : {"r0", "r1", "r2"}) {
    auto entry = std::make_unique<NavigationEntry>(Url(name));
    entry->set_title(u"title");
    entry->set_page_state(std::string("state ") + name);
    entries.push_back(std::move(entry));
  }
  // A load that is pending but not committed doesn't prevent the restore; it is dropped by it, as
  // the next Describe shows.
  history_->LoadUrl(Load("pending"));
  size_t started = started_.size();
  ASSERT_TRUE(history_->Restore(1, RestoreKind::kRestored, std::move(entries)));
  EXPECT_EQ(Describe(), "r0 [r1] r2");
  EXPECT_TRUE(history_->NeedsReload());
  // Restoring only fills the list. The page is loaded later, when LoadIfNecessary is called.
  EXPECT_EQ(started_.size(), started);
  for (int i = 0; i < 3; ++i) {
    // The entries were built outside the history, yet each needs a nonzero id so that a commit can
    // name it.
    EXPECT_NE(history_->GetEntryAtIndex(i)->unique_id(), 0);
    EXPECT_EQ(history_->GetEntryAtIndex(i)->restore_kind(),
              RestoreKind::kRestored);
  }
  // Restoring is possible once only.
  EXPECT_FALSE(history_->Restore(0, RestoreKind::kRestored, [] {
    std::vector<std::unique_ptr<NavigationEntry>> more;
    more.push_back(std::make_unique<NavigationEntry>(Url("z")));
    return more;
  }()));

  ASSERT_TRUE(history_->LoadIfNecessary());
  const EntryNavigationParams& load = started_.back();
  EXPECT_EQ(load.url, Url("r1"));
  EXPECT_EQ(load.page_state, "state r1");
  // The request combines two roles: it is a history move, so the saved page state goes along and
  // the commit lands on the existing entry, and it also has a reload's kind and transition.
  EXPECT_TRUE(load.is_history_navigation);
  EXPECT_FALSE(load.is_same_document);
  EXPECT_EQ(load.restore_kind, RestoreKind::kRestored);
  EXPECT_EQ(load.reload_kind, ReloadKind::kNormal);
  EXPECT_EQ(PageTransitionCoreType(load.transition),
            uint32_t{kPageTransitionReload});
  // The first load is still under way, so a second call must not start another.
  EXPECT_FALSE(history_->LoadIfNecessary());
  EXPECT_EQ(CommitStarted(), CommitType::kExistingEntry);
  EXPECT_EQ(Describe(), "r0 [r1] r2");
  EXPECT_FALSE(history_->NeedsReload());

  // Moving away from a restored entry is an ordinary load, not same-document.
  history_->GoBack();
  EXPECT_FALSE(started_.back().is_same_document);
}

TEST_F(HistoryTest, RestoreOfTooManyEntriesKeepsTheSelectedOne) {
  struct Case {
    // The history holds at most 3, so two of the five entries must go. With 1 selected, e0 goes
    // first; e1 is then the oldest and has to stay, so e4 goes next, leaving "[e1] e2 e3".
    int count;
    int selected;
    std::string expected;
  };
  const Case kCases[] = {
      {5, 4, "e2 e3 [e4]"},
      {5, 0, "[e0] e1 e2"},
      // The oldest go first, then, once the selected one is the oldest, the
      // newest.
      {5, 2, "[e2] e3 e4"},
      {5, 1, "[e1] e2 e3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    MakeHistory(3);
    std::vector<std::unique_ptr<NavigationEntry>> entries;
    for (int i = 0; i < c.count; ++i)
      entries.push_back(
          std::make_unique<NavigationEntry>(Url("e" + std::to_string(i))));
    ASSERT_TRUE(history_->Restore(c.selected, RestoreKind::kCurrentSession,
                                  std::move(entries)));
    EXPECT_EQ(Describe(), c.expected);
  }
}

TEST_F(HistoryTest, ChangedEntriesAreReportedWithTheirIndex) {
  LoadAndCommit("a");
  LoadAndCommit("b");
  NavigationEntry* entry = history_->GetEntryAtIndex(0);
  entry->set_title(u"A");
  // The index is looked up from the entry: a is reported at 0 although b is the last committed
  // one.
  EXPECT_TRUE(history_->NotifyEntryChanged(entry));
  history_->LoadUrl(Load("c"));
  // A pending new entry is not in the list and has no index to report, so the delegate isn't told.
  EXPECT_FALSE(history_->NotifyEntryChanged(history_->GetPendingEntry()));
  EXPECT_FALSE(history_->NotifyEntryChanged(nullptr));
  // One notification from three calls: the two refused ones must not reach the delegate.
  EXPECT_EQ(changed_, (std::vector<int>{0}));
}

}  // namespace
}  // namespace engine
