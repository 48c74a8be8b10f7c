// The runtime's feature list and field-trial set-up.
#include "common/feature_list_setup.h"

#include <memory>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/base/feature_list.h"
#include "engine/base/field_trial.h"
#include "engine/base/logging.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/common/content_features.h"

namespace vornelle {

// Combines the command line's feature lists with fixed overrides, installs the result for the
// process, and creates the field trials the command line forces. Both the first installation and
// the later replacement go through BuildFeatureList, which reads the command line afresh, so
// switches appended between the two take effect in the second. The overrides are appended after
// the caller's text, leaving its entries and their order intact.
FeatureListSwitches ComputeFeatureListSwitches(std::string enable_switch,
                                               std::string disable_switch) {
  namespace features = engine::features;
  FeatureListSwitches lists{std::move(enable_switch),
                            std::move(disable_switch)};
  lists.disable.append(",").append(features::kSpareRendererProcess.name);
  lists.disable.append(",").append(features::kBackForwardCache.name);
  lists.enable.append(",").append(features::kSharedArrayBuffer.name);
  return lists;
}

namespace {

// The list of the current command line's switches with the runtime's
// overrides; only the overrides when a switch is malformed.
std::unique_ptr<engine::FeatureList> BuildFeatureList() {
  const engine::ProcessCommandLine& command_line =
      *engine::ProcessCommandLine::ForCurrentProcess();
  FeatureListSwitches lists = ComputeFeatureListSwitches(
      command_line.GetSwitchValueASCII(engine::switches::kEnableFeatures),
      command_line.GetSwitchValueASCII(engine::switches::kDisableFeatures));
  std::unique_ptr<engine::FeatureList> list =
      engine::FeatureList::CreateFromCommandLine(lists.enable, lists.disable);
  // A null list stands for malformed input in either switch; the result does not tell which, so
  // the log names both.
  if (list)
    return list;
  LOG(ERROR) << "Ignoring malformed --" << engine::switches::kEnableFeatures
             << " or --" << engine::switches::kDisableFeatures << " list";
  // Both values are dropped, even if only one was malformed: a bad enable list also discards a
  // well-formed disable list. The retry parses just ",SharedArrayBuffer" and the matching disable
  // string.
  lists = ComputeFeatureListSwitches(std::string(), std::string());
  list =
      engine::FeatureList::CreateFromCommandLine(lists.enable, lists.disable);
  // No user text is left in the input here, so callers can rely on a non-null list.
  CHECK(list) << "the runtime's own feature overrides are well-formed";
  return list;
}

}  // namespace

void InitFeatureList() {
  engine::FeatureList::SetInstance(BuildFeatureList());
}

void ReinitFeatureList() {
  engine::FeatureList::ReplaceInstance(BuildFeatureList());
}

void InitFieldTrials() {
  const std::string trials =
      engine::ProcessCommandLine::ForCurrentProcess()->GetSwitchValueASCII(
          engine::switches::kForceFieldTrials);
  if (!engine::FieldTrialList::CreateTrialsFromString(trials)) {
    // Start-up goes on after the log entry; a bad value is not fatal.
    LOG(ERROR) << "Ignoring malformed --" << engine::switches::kForceFieldTrials
               << " value";
  }
}

}  // namespace vornelle
