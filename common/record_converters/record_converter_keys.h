// The keys of the script objects that the network, launch-settings and dialog
// converters read and write, declared once so every object spells them alike.
// Keys these share with other converters come from
// common/converters/converter_keys.h.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_RECORD_CONVERTER_KEYS_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_RECORD_CONVERTER_KEYS_H_

namespace vornelle::keys {

// Certificates.
inline constexpr char kData[] = "data";
inline constexpr char kIssuerCert[] = "issuerCert";

// Host resolution.
inline constexpr char kQueryType[] = "queryType";
inline constexpr char kSource[] = "source";
inline constexpr char kCacheUsage[] = "cacheUsage";
inline constexpr char kSecureDnsPolicy[] = "secureDnsPolicy";

// Request bodies.
inline constexpr char kBytes[] = "bytes";
inline constexpr char kFile[] = "file";
inline constexpr char kFilePath[] = "filePath";
inline constexpr char kOffset[] = "offset";
inline constexpr char kLength[] = "length";
inline constexpr char kModificationTime[] = "modificationTime";
inline constexpr char kBody[] = "body";

// Media capture requests.
inline constexpr char kSecurityOrigin[] = "securityOrigin";
inline constexpr char kUserGesture[] = "userGesture";
inline constexpr char kVideoRequested[] = "videoRequested";
inline constexpr char kAudioRequested[] = "audioRequested";

// Names, paths and argument lists: launch settings and their entries, file
// filters.
inline constexpr char kName[] = "name";
inline constexpr char kPath[] = "path";
inline constexpr char kArgs[] = "args";
inline constexpr char kEnabled[] = "enabled";

// Start-up launch settings.
inline constexpr char kOpenAtLogin[] = "openAtLogin";
inline constexpr char kOpenAsHidden[] = "openAsHidden";
inline constexpr char kWasOpenedAtLogin[] = "wasOpenedAtLogin";
inline constexpr char kWasOpenedAsHidden[] = "wasOpenedAsHidden";
inline constexpr char kRestoreState[] = "restoreState";
inline constexpr char kLaunchItems[] = "launchItems";
inline constexpr char kExecutableWillLaunchAtLogin[] =
    "executableWillLaunchAtLogin";
inline constexpr char kScope[] = "scope";

// Dialogs: message boxes and file dialogs.
inline constexpr char kWindow[] = "window";
inline constexpr char kTitle[] = "title";
inline constexpr char kMessage[] = "message";

// Message boxes.
inline constexpr char kMessageBoxType[] = "messageBoxType";
inline constexpr char kButtons[] = "buttons";
inline constexpr char kDefaultId[] = "defaultId";
inline constexpr char kCancelId[] = "cancelId";
inline constexpr char kNoLink[] = "noLink";
inline constexpr char kDetail[] = "detail";
inline constexpr char kCheckboxLabel[] = "checkboxLabel";
inline constexpr char kCheckboxChecked[] = "checkboxChecked";
inline constexpr char kIcon[] = "icon";
inline constexpr char kTextWidth[] = "textWidth";

// File dialogs.
inline constexpr char kButtonLabel[] = "buttonLabel";
inline constexpr char kNameFieldLabel[] = "nameFieldLabel";
inline constexpr char kDefaultPath[] = "defaultPath";
inline constexpr char kFilters[] = "filters";
inline constexpr char kProperties[] = "properties";
inline constexpr char kShowsTagField[] = "showsTagField";
inline constexpr char kSecurityScopedBookmarks[] = "securityScopedBookmarks";
inline constexpr char kExtensions[] = "extensions";

}  // namespace vornelle::keys

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_RECORD_CONVERTER_KEYS_H_
