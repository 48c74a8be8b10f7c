// Start-up launch settings record.
#include "common/record_converters/startup_launch_settings.h"

namespace vornelle {

StartupLaunchSettings::StartupLaunchSettings() = default;
StartupLaunchSettings::~StartupLaunchSettings() = default;
StartupLaunchSettings::StartupLaunchSettings(const StartupLaunchSettings&) =
    default;
StartupLaunchSettings& StartupLaunchSettings::operator=(
    const StartupLaunchSettings&) = default;
StartupLaunchSettings::StartupLaunchSettings(StartupLaunchSettings&&) = default;
StartupLaunchSettings& StartupLaunchSettings::operator=(
    StartupLaunchSettings&&) = default;

}  // namespace vornelle
