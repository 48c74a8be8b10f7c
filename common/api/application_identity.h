// The application's name and version as the runtime reports them, the
// process-wide overrides the application's script sets, and the default user
// agent built from them.
#ifndef COMMON_API_APPLICATION_IDENTITY_H_
#define COMMON_API_APPLICATION_IDENTITY_H_

#include <string>

namespace vornelle {

// On Linux the executable carries no version resource: its product name and
// version are these build constants.
inline constexpr char kProductName[] = "Vornelle";
inline constexpr char kProductVersion[] = "35.6.0";

// The two overrides, empty until the application sets them; created on first
// use and never destroyed. Reads and writes take no lock: the lifecycle object
// keeps its writes apart from concurrent reads (main thread only).
std::string& GetApplicationNameOverride();
std::string& GetApplicationVersionOverride();

// The name override when not empty, else kProductName.
std::string GetApplicationName();
// The version override when not empty, else kProductVersion.
std::string GetApplicationVersion();

// The default user agent: the engine's user-agent string around a product
// text made of the lifecycle's application name (spaces removed) and version,
// or the runtime's own product text when the name is the product name.
std::string BuildDefaultUserAgent();

// Whether the lifecycle's application locale is written right to left.
bool IsApplicationLocaleRightToLeft();

// Whether `locale` ("ar", "he-IL", "fa_IR", ...) is written right to left,
// by its language subtag.
bool IsLocaleRightToLeft(const std::string& locale);

}  // namespace vornelle

#endif  // COMMON_API_APPLICATION_IDENTITY_H_
