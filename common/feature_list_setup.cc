// The runtime's feature list and field-trial set-up.
#include "common/feature_list_setup.h"

#include <utility>

#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/base/feature_list.h"
#include "engine/base/field_trial.h"
#include "engine/base/logging.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/common/content_features.h"

namespace vornelle {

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

void InitFeatureList() {
  const engine::ProcessCommandLine& command_line =
      *engine::ProcessCommandLine::ForCurrentProcess();
  FeatureListSwitches lists = ComputeFeatureListSwitches(
      command_line.GetSwitchValueASCII(engine::switches::kEnableFeatures),
      command_line.GetSwitchValueASCII(engine::switches::kDisableFeatures));
  if (engine::FeatureList::InitializeInstance(lists.enable, lists.disable))
    return;
  LOG(ERROR) << "Ignoring malformed --" << engine::switches::kEnableFeatures
             << " or --" << engine::switches::kDisableFeatures << " list";
  lists = ComputeFeatureListSwitches(std::string(), std::string());
  const bool initialized =
      engine::FeatureList::InitializeInstance(lists.enable, lists.disable);
  CHECK(initialized) << "the runtime's own feature overrides are well-formed";
}

void InitFieldTrials() {
  const std::string trials =
      engine::ProcessCommandLine::ForCurrentProcess()->GetSwitchValueASCII(
          engine::switches::kForceFieldTrials);
  if (!engine::FieldTrialList::CreateTrialsFromString(trials)) {
    LOG(ERROR) << "Ignoring malformed --" << engine::switches::kForceFieldTrials
               << " value";
  }
}

}  // namespace vornelle
