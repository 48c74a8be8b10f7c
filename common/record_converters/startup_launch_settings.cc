// Start-up launch settings record.
#include "common/record_converters/startup_launch_settings.h"

namespace vornelle {

// Defines the special members out of line, all defaulted, so copies and moves go field by field
// through the strings, arguments and launch entries; a new copyable field needs no change here.
StartupLaunchSettings::StartupLaunchSettings() = default;
StartupLaunchSettings::~StartupLaunchSettings() = default;
StartupLaunchSettings::StartupLaunchSettings(const StartupLaunchSettings&) =
    default;
StartupLaunchSettings& StartupLaunchSettings::operator=(
    const StartupLaunchSettings&) = default;
StartupLaunchSettings::StartupLaunchSettings(StartupLaunchSettings&&) noexcept =
    default;
StartupLaunchSettings& StartupLaunchSettings::operator=(
    StartupLaunchSettings&&) noexcept = default;

}  // namespace vornelle
