// Tests of the feature lists (parsing, precedence, the process instance and its
// replacement) and of field trials forced from a string.
#include "engine/base/feature_list.h"

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/field_trial.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks how FeatureList parses its two lists, which override wins, and how the process's instance
// is installed, taken down and replaced, also while another thread queries it. A second fixture
// checks trials that FieldTrialList creates from a string. The parsing tests are tables: each row
// gives the input and the names that must exist afterwards, and the loop also probes names that
// must not. Both classes keep static state, so the fixtures reset it around each test. These
// constants supply one feature for each default state.
constexpr Feature kOnByDefault{"OnByDefault", FeatureState::kEnabledByDefault};
constexpr Feature kOffByDefault{"OffByDefault",
                                FeatureState::kDisabledByDefault};

// SetInstance CHECKs that the slot is empty, so a list left behind by one test would end the
// process in the next one that installs its own.
class FeatureListTest : public ::testing::Test {
 protected:
  void SetUp() override { FeatureList::ClearInstanceForTesting(); }
  void TearDown() override { FeatureList::ClearInstanceForTesting(); }
};

TEST_F(FeatureListTest, ParsesEnableAndDisableLists) {
  struct Case {
    const char* enable;
    const char* disable;
    bool accepted;
    // Expected override per name; names not listed must not be overridden.
    std::map<std::string, bool> overrides;
  } cases[] = {
      {"", "", true, {}},
      // The runtime appends its own entries after a comma, even to an empty
      // list.
      {",Added",
       ",Fixed1,Fixed2",
       true,
       {{"Added", true}, {"Fixed1", false}, {"Fixed2", false}}},
      {"A,,B,", "", true, {{"A", true}, {"B", true}}},
      {" A ,\tB ", " C", true, {{"A", true}, {"B", true}, {"C", false}}},
      {",", ",,", true, {}},
      {"Name_with-all.Chars09", "", true, {{"Name_with-all.Chars09", true}}},
      // Named in both: the explicit enable wins, whichever list repeats it.
      {"A,A", "A,B,B", true, {{"A", true}, {"B", false}}},
      // Malformed entries reject the whole call.
      {"A<Trial", "", false, {}},
      {"A:param/value", "", false, {}},
      {"Two Words", "", false, {}},
      {"A", "B*", false, {}},
      {"Caf\xc3\xa9", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("enable \"") + c.enable + "\" disable \"" +
                 c.disable + "\"");
    // A fresh, uninstalled list for each row, because InitializeFromCommandLine may succeed only
    // once per object.
    FeatureList list;
    EXPECT_EQ(list.InitializeFromCommandLine(c.enable, c.disable), c.accepted);
    for (const auto& [name, enabled] : c.overrides)
      EXPECT_EQ(list.GetOverrideState(name), enabled) << name;
    // Rejected rows have no expected overrides, so this loop then requires each probed name to be
    // unset. For enable "A" and disable "B*", that shows the valid A was not applied either.
    for (const char* other :
         {"A", "B", "C", "Added", "Fixed1", "Fixed2", "Trial", "Z"}) {
      if (!c.overrides.count(other)) {
        EXPECT_EQ(list.GetOverrideState(other), std::nullopt) << other;
      }
    }
  }
}

// Covers overrides that reverse a default, overrides that merely repeat it, and a name in the
// wrong case, which must match no feature and so leave both defaults standing.
TEST_F(FeatureListTest, OverridesBeatDefaults) {
  struct Case {
    const char* enable;
    const char* disable;
    bool on_by_default_enabled;
    bool off_by_default_enabled;
  } cases[] = {
      {"", "", true, false},
      {"OffByDefault", "OnByDefault", false, true},
      {"OnByDefault", "", true, false},
      {"", "OffByDefault", true, false},
      {"onbydefault", "", true, false},  // names are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enable) + " / " + c.disable);
    ASSERT_TRUE(FeatureList::InitializeInstance(c.enable, c.disable));
    EXPECT_EQ(FeatureList::IsEnabled(kOnByDefault), c.on_by_default_enabled);
    EXPECT_EQ(FeatureList::IsEnabled(kOffByDefault), c.off_by_default_enabled);
    // Must happen within the loop, or the next row's InitializeInstance would fail the CHECK for
    // an empty slot.
    FeatureList::ClearInstanceForTesting();
  }
}

// The main process builds its list, takes it down and builds it again from
// switches that changed in between.
TEST_F(FeatureListTest, InstanceIsTornDownAndSetUpAgain) {
  // With no instance installed, IsEnabled answers from the feature's default and no override is
  // reported.
  EXPECT_EQ(FeatureList::GetInstance(), nullptr);
  EXPECT_TRUE(FeatureList::IsEnabled(kOnByDefault));
  EXPECT_EQ(FeatureList::GetStateIfOverridden("OnByDefault"), std::nullopt);

  // The leading comma makes an empty entry, which is skipped, so only OnByDefault is disabled.
  ASSERT_TRUE(FeatureList::InitializeInstance("", ",OnByDefault"));
  // Held as a raw pointer across the clear below, which retires the list instead of freeing it.
  FeatureList* first = FeatureList::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(FeatureList::IsEnabled(kOnByDefault));
  EXPECT_EQ(FeatureList::GetStateIfOverridden("OnByDefault"), false);

  FeatureList::ClearInstanceForTesting();
  EXPECT_EQ(FeatureList::GetInstance(), nullptr);
  EXPECT_TRUE(FeatureList::IsEnabled(kOnByDefault));
  // Whoever still holds the old instance may go on reading it.
  EXPECT_EQ(first->GetOverrideState("OnByDefault"), false);

  // OnByDefault is named in both lists and must come out enabled, since enables are applied first.
  ASSERT_TRUE(FeatureList::InitializeInstance("OnByDefault,OffByDefault",
                                              ",OnByDefault"));
  EXPECT_TRUE(FeatureList::IsEnabled(kOnByDefault));
  EXPECT_TRUE(FeatureList::IsEnabled(kOffByDefault));
  EXPECT_EQ(FeatureList::GetStateIfOverridden("OffByDefault"), true);

  // A rejected string installs nothing and keeps nothing half-applied.
  FeatureList::ClearInstanceForTesting();
  // "OffByDefault" is valid by itself, but the space in "Bad Name" rejects the whole call, so the
  // feature keeps its default.
  EXPECT_FALSE(FeatureList::InitializeInstance("OffByDefault", "Bad Name"));
  EXPECT_EQ(FeatureList::GetInstance(), nullptr);
  EXPECT_FALSE(FeatureList::IsEnabled(kOffByDefault));
}

// Readers on other threads keep querying while the main thread replaces the
// instance.
TEST_F(FeatureListTest, QueriesDuringReplacementStayValid) {
  ASSERT_TRUE(FeatureList::InitializeInstance("OffByDefault", ""));
  std::atomic<bool> stop{false};
  std::atomic<int> queries{0};
  // Clearing and installing are separate steps in this test, so the reader may find no instance
  // between them. That is why the pointer is tested for null and no answer is asserted: the point
  // is that a list fetched just before a clear can still be read.
  std::thread reader([&] {
    while (!stop.load()) {
      FeatureList::IsEnabled(kOffByDefault);
      if (FeatureList* list = FeatureList::GetInstance())
        list->GetOverrideState("OffByDefault");
      ++queries;
    }
  });
  // The last round has i = 49, which is odd, so the final list enables OffByDefault; the check
  // after the join relies on this.
  for (int i = 0; i < 50; ++i) {
    FeatureList::ClearInstanceForTesting();
    ASSERT_TRUE(
        FeatureList::InitializeInstance(i % 2 ? "OffByDefault" : "", ""));
  }
  // The loop above can finish before the reader thread is first scheduled. Waiting for one query
  // ensures that the reader ran at all.
  while (queries.load() == 0)
    std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_TRUE(FeatureList::IsEnabled(kOffByDefault));
}

// The main process's road: its second list replaces the first in one step.
TEST_F(FeatureListTest, ReplacedInstanceIsNeverMissing) {
  ASSERT_TRUE(FeatureList::InitializeInstance("", ",OnByDefault"));
  FeatureList* first = FeatureList::GetInstance();
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0};
  std::atomic<int> queries{0};
  // Unlike in the previous test, an absent instance is an error here, because ReplaceInstance
  // swaps the lists in one step. Misses are counted in an atomic and judged after the join.
  std::thread reader([&] {
    while (!stop.load()) {
      if (!FeatureList::GetInstance())
        ++missing;
      ++queries;
    }
  });
  // Each round's list disables OnByDefault, and odd rounds also enable OffByDefault. Round 49
  // comes last, which gives the final state checked after the join.
  for (int i = 0; i < 50; ++i) {
    std::unique_ptr<FeatureList> next = FeatureList::CreateFromCommandLine(
        i % 2 ? "OffByDefault" : "", ",OnByDefault");
    ASSERT_NE(next, nullptr);
    FeatureList::ReplaceInstance(std::move(next));
  }
  while (queries.load() == 0)
    std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_FALSE(FeatureList::IsEnabled(kOnByDefault));
  EXPECT_TRUE(FeatureList::IsEnabled(kOffByDefault));
  // The first list stays readable for whoever still holds it.
  EXPECT_EQ(first->GetOverrideState("OnByDefault"), false);
  // The last replacement enables OffByDefault, so nullopt here shows that `first` still has its
  // own contents.
  EXPECT_EQ(first->GetOverrideState("OffByDefault"), std::nullopt);

  // Replacing when nothing is installed installs; a rejected string builds
  // nothing.
  FeatureList::ClearInstanceForTesting();
  // The slot is empty at this point, so this takes the path where there is no old list to retire.
  FeatureList::ReplaceInstance(FeatureList::CreateFromCommandLine("", ""));
  EXPECT_NE(FeatureList::GetInstance(), nullptr);
  EXPECT_EQ(FeatureList::CreateFromCommandLine("Bad Name", ""), nullptr);
}

// Each death statement runs in a child process, so the instance it installs does not reach this
// one. The "threadsafe" style starts that child by running the test binary again, instead of
// continuing from a plain fork; earlier tests in this binary start threads.
TEST(FeatureListDeathTest, MisuseIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FeatureList::ClearInstanceForTesting();
        FeatureList::InitializeInstance("", "");
        FeatureList::InitializeInstance("", "");
      },
      "a feature list is already installed");
  // Empty lists still count as an initialisation: the first call succeeds and sets initialized_,
  // so the second one hits the CHECK.
  EXPECT_DEATH(
      {
        FeatureList list;
        list.InitializeFromCommandLine("", "");
        list.InitializeFromCommandLine("", "");
      },
      "initialised once");
}

// Trials live in static state as well, so they are dropped before and after each test.
class FieldTrialListTest : public ::testing::Test {
 protected:
  void SetUp() override { FieldTrialList::ResetForTesting(); }
  void TearDown() override { FieldTrialList::ResetForTesting(); }
};

TEST_F(FieldTrialListTest, CreatesTrialsFromString) {
  // A trials string alternates trial and group names separated by slashes, and the final slash may
  // be left out. "Trial1/GroupA/Trial2/" is refused because Trial2 has no group. Repeating a trial
  // with the same group is accepted, while a different group for it is a conflict.
  struct Case {
    const char* existing;  // applied first, must succeed
    const char* trials;
    bool accepted;
    std::map<std::string, std::string>
        groups;  // every trial that must exist afterwards
  } cases[] = {
      {"", "", true, {}},
      {"",
       "Trial1/GroupA/Trial2/GroupB/",
       true,
       {{"Trial1", "GroupA"}, {"Trial2", "GroupB"}}},
      {"",
       "Trial1/GroupA/Trial2/GroupB",
       true,
       {{"Trial1", "GroupA"}, {"Trial2", "GroupB"}}},
      {"", "T/G/T/G/", true, {{"T", "G"}}},
      {"", "With space/Group 1/", true, {{"With space", "Group 1"}}},
      // Malformed: nothing is created.
      {"", "Trial1/GroupA/Trial2/", false, {}},
      {"", "Trial1/", false, {}},
      {"", "/", false, {}},
      {"", "Trial1//", false, {}},
      {"", "/GroupA/", false, {}},
      {"", "Trial1/GroupA//", false, {}},
      {"", "Trial1/GroupA//Trial2/GroupB/", false, {}},
      {"", "Trial1/GroupA/Trial1/GroupB/", false, {}},
      // Against trials that exist already.
      {"Trial1/GroupA/",
       "Trial1/GroupA/Trial2/GroupB/",
       true,
       {{"Trial1", "GroupA"}, {"Trial2", "GroupB"}}},
      {"Trial1/GroupA/",
       "Trial2/GroupB/Trial1/GroupC/",
       false,
       {{"Trial1", "GroupA"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.existing) + " then " + c.trials);
    // Without a reset for each row, trials from earlier rows would count as existing and could
    // cause conflicts the row does not intend.
    FieldTrialList::ResetForTesting();
    ASSERT_TRUE(FieldTrialList::CreateTrialsFromString(c.existing));
    // In the last row only the second pair conflicts, with Trial1 already in GroupA. Trial2 must
    // still be absent afterwards, so a refused string creates none of its trials, not even those
    // before the conflict.
    EXPECT_EQ(FieldTrialList::CreateTrialsFromString(c.trials), c.accepted);
    for (const auto& [trial, group] : c.groups) {
      EXPECT_TRUE(FieldTrialList::TrialExists(trial)) << trial;
      EXPECT_EQ(FieldTrialList::FindFullName(trial), group) << trial;
    }
    // Probes a group name and the empty name too, so that a group mistaken for a trial, or an
    // empty entry taken as one, is noticed. For a trial that does not exist, FindFullName must
    // give the empty string.
    for (const char* other :
         {"Trial1", "Trial2", "T", "GroupA", "With space", ""}) {
      if (!c.groups.count(other)) {
        EXPECT_FALSE(FieldTrialList::TrialExists(other)) << other;
        EXPECT_EQ(FieldTrialList::FindFullName(other), "") << other;
      }
    }
  }
}

}  // namespace
}  // namespace engine
