// The start-up rule for supported scale factors.
#include "common/native_image/startup_scale_factors.h"

#include "common/api/app_lifecycle_hooks.h"
#include "common/process_kind.h"
#include "engine/image/resource_scale_factor.h"

namespace vornelle {

void EnsureStartupScaleFactors() {
  if (!IsBrowserProcess() || GetAppLifecycleHooks().IsReady())
    return;
  engine::SetSupportedResourceScaleFactors(
      {engine::ResourceScaleFactor::k100Percent});
}

}  // namespace vornelle
