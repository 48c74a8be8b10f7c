// Ids of the data resources and messages built into the executable (see
// GetBuiltinResourceTable and GetBuiltinStringTable).
#ifndef ENGINE_CONTENT_COMMON_RESOURCE_IDS_H_
#define ENGINE_CONTENT_COMMON_RESOURCE_IDS_H_

namespace engine {

// Data resources.
// The page shown for a navigation the network could not load, an HTML
// template: $1 is the URL, $2 the error's name.
inline constexpr int kIdrNetErrorPage = 49700;
// The remote debugging server's page listing what can be inspected.
inline constexpr int kIdrDevToolsDiscoveryPage = 63330;

// Messages.
// The smallest font size pages of the locale may use, a decimal number of
// pixels.
inline constexpr int kIdsMinimumFontSize = 400;
// Accessible names of a frameless window's caption buttons.
inline constexpr int kIdsCaptionMinimize = 401;
inline constexpr int kIdsCaptionMaximize = 402;
inline constexpr int kIdsCaptionRestore = 403;
inline constexpr int kIdsCaptionClose = 404;
// A device that names no product; $1 is its vendor and product ids.
inline constexpr int kIdsUnknownDeviceName = 13839;
// The label of a notification's dismiss button.
inline constexpr int kIdsNotificationDismiss = 54594;
// The badge of a count above 99; $1 is 99.
inline constexpr int kIdsBadgeOverflowText = 54695;
// Accessible badge descriptions: plural messages of a count (#), for a
// count above 99 and for a count, and the text without a count.
inline constexpr int kIdsBadgeOverflowDescription = 54696;
inline constexpr int kIdsBadgeUncountedDescription = 54697;
inline constexpr int kIdsBadgeCountDescription = 54698;

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_RESOURCE_IDS_H_
