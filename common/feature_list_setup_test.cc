// The runtime's feature lists and field trials from the command line.
#include "common/feature_list_setup.h"

#include <string>
#include <vector>

#include "engine/base/command_line.h"
#include "engine/base/feature_list.h"
#include "engine/base/field_trial.h"
#include "engine/content/common/content_features.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

namespace features = engine::features;

// The command line, feature list and field trials are process-wide, so each test would otherwise
// inherit what the one before it installed.
class FeatureListSetupTest : public testing::Test {
 protected:
  void TearDown() override {
    // InitFeatureList expects no installed list, so the next test depends on this.
    engine::FeatureList::ClearInstanceForTesting();
    engine::FieldTrialList::ResetForTesting();
    engine::ProcessCommandLine::Reset();
  }

  void SetCommandLine(std::vector<const char*> argv) {
    // Dropping the old command line first lets one test set several in turn, as the field-trial
    // test does.
    engine::ProcessCommandLine::Reset();
    engine::ProcessCommandLine::Init(static_cast<int>(argv.size()),
                                     argv.data());
  }
};

TEST_F(FeatureListSetupTest, FixedOverridesFollowTheSwitchValues) {
  struct Case {
    std::string enable_switch, disable_switch, enable, disable;
  } const kCases[] = {
      // The comma goes in even before an empty list.
      {"", "", ",SharedArrayBuffer", ",SpareRendererProcess,BackForwardCache"},
      {"A,B", "C", "A,B,SharedArrayBuffer",
       "C,SpareRendererProcess,BackForwardCache"},
  };
  for (const Case& c : kCases) {
    FeatureListSwitches lists =
        ComputeFeatureListSwitches(c.enable_switch, c.disable_switch);
    EXPECT_EQ(lists.enable, c.enable);
    EXPECT_EQ(lists.disable, c.disable);
  }
}

TEST_F(FeatureListSetupTest, InstallsTheCommandLinesListsWithTheOverrides) {
  // Off by default, so a true answer below can only come from the switch.
  constexpr engine::Feature kOther{"OtherFeature",
                                   engine::FeatureState::kDisabledByDefault};
  // Each switch contradicts an override. The lists become
  // "OtherFeature,BackForwardCache,SharedArrayBuffer" to enable and
  // "SharedArrayBuffer,SpareRendererProcess,BackForwardCache" to disable, so two features stand in
  // both.
  SetCommandLine({"vornelle", "--enable-features=OtherFeature,BackForwardCache",
                  "--disable-features=SharedArrayBuffer"});
  InitFeatureList();
  EXPECT_TRUE(engine::FeatureList::IsEnabled(kOther));
  EXPECT_FALSE(engine::FeatureList::IsEnabled(features::kSpareRendererProcess));
  // Named in both lists: enabled, whichever list the runtime's override is
  // in.
  EXPECT_TRUE(engine::FeatureList::IsEnabled(features::kBackForwardCache));
  EXPECT_TRUE(engine::FeatureList::IsEnabled(features::kSharedArrayBuffer));
}

TEST_F(FeatureListSetupTest, MalformedListKeepsOnlyTheOverrides) {
  constexpr engine::Feature kOther{"OtherFeature",
                                   engine::FeatureState::kDisabledByDefault};
  // One bad entry rejects the whole switch: the valid OtherFeature beside it must stay off too.
  SetCommandLine({"vornelle", "--enable-features=OtherFeature,not a name"});
  InitFeatureList();
  // Stops the test here if nothing was installed, since the queries below need a list.
  ASSERT_NE(engine::FeatureList::GetInstance(), nullptr);
  EXPECT_FALSE(engine::FeatureList::IsEnabled(kOther));
  EXPECT_FALSE(engine::FeatureList::IsEnabled(features::kSpareRendererProcess));
  EXPECT_FALSE(engine::FeatureList::IsEnabled(features::kBackForwardCache));
  EXPECT_TRUE(engine::FeatureList::IsEnabled(features::kSharedArrayBuffer));
}

// The main process builds its list again once the application may have
// appended switches.
TEST_F(FeatureListSetupTest, ReinitTakesTheSwitchesAppendedSinceTheFirstList) {
  constexpr engine::Feature kOther{"OtherFeature",
                                   engine::FeatureState::kDisabledByDefault};
  SetCommandLine({"vornelle"});
  InitFeatureList();
  // Kept only to compare addresses; it must not be dereferenced once the list has been replaced.
  engine::FeatureList* first = engine::FeatureList::GetInstance();
  EXPECT_FALSE(engine::FeatureList::IsEnabled(kOther));
  engine::ProcessCommandLine::ForCurrentProcess()->AppendSwitchASCII(
      "enable-features", "OtherFeature");
  ReinitFeatureList();
  // The new list is built while the old one is still installed, so the two cannot share an address
  // and a difference proves the replacement.
  EXPECT_NE(engine::FeatureList::GetInstance(), first);
  EXPECT_TRUE(engine::FeatureList::IsEnabled(kOther));
  EXPECT_FALSE(engine::FeatureList::IsEnabled(features::kBackForwardCache));
  EXPECT_TRUE(engine::FeatureList::IsEnabled(features::kSharedArrayBuffer));
}

TEST_F(FeatureListSetupTest, FieldTrialsFromTheCommandLine) {
  SetCommandLine({"vornelle", "--force-fieldtrials=Trial/Group/"});
  InitFieldTrials();
  EXPECT_EQ(engine::FieldTrialList::FindFullName("Trial"), "Group");

  // Without this the trial from the first part would still exist and the check for its absence
  // would fail.
  engine::FieldTrialList::ResetForTesting();
  // "Lonely" has no group. The complete pair "Trial/Group" before it must not be created either:
  // the value is taken whole or not at all.
  SetCommandLine({"vornelle", "--force-fieldtrials=Trial/Group/Lonely"});
  InitFieldTrials();
  EXPECT_FALSE(engine::FieldTrialList::TrialExists("Trial"));

  // No reset is needed here, as the malformed value left no trial behind.
  SetCommandLine({"vornelle"});
  InitFieldTrials();
  EXPECT_FALSE(engine::FieldTrialList::TrialExists("Trial"));
}

}  // namespace
}  // namespace vornelle
