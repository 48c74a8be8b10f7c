// The runtime's own URL scheme and the switches that hand the schemes the
// application granted privileges to from the main process to its children.
#ifndef COMMON_EMBEDDER_SCHEMES_H_
#define COMMON_EMBEDDER_SCHEMES_H_

#include <string_view>

namespace vornelle {

// Pages of extensions load from this scheme in every process.
inline constexpr char kExtensionScheme[] = "vornelle-extpage";

// Each switch carries the names of the schemes that have one privilege,
// joined with kSchemeListSeparator. The main process writes them onto child
// command lines; children read them back into their scheme lists.
inline constexpr char kStandardSchemesSwitch[] = "standard-schemes";
inline constexpr char kCorsSchemesSwitch[] = "cors-schemes";
inline constexpr char kBypassCspSchemesSwitch[] = "bypasscsp-schemes";
inline constexpr char kSecureSchemesSwitch[] = "secure-schemes";
inline constexpr char kServiceWorkerSchemesSwitch[] = "service-worker-schemes";
inline constexpr char kSchemeListSeparator = ',';

static_assert(std::string_view(kExtensionScheme).size() == 16);
static_assert(std::string_view(kStandardSchemesSwitch).size() == 16);
static_assert(std::string_view(kCorsSchemesSwitch).size() == 12);
static_assert(std::string_view(kBypassCspSchemesSwitch).size() == 17);
static_assert(std::string_view(kSecureSchemesSwitch).size() == 14);
static_assert(std::string_view(kServiceWorkerSchemesSwitch).size() == 22);

}  // namespace vornelle

#endif  // COMMON_EMBEDDER_SCHEMES_H_
