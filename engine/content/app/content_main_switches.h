// Switches of the engine's process start-up: those ContentMain reads itself
// and those the embedder's start-up hooks read or append on the engine's
// behalf.
#ifndef ENGINE_CONTENT_APP_CONTENT_MAIN_SWITCHES_H_
#define ENGINE_CONTENT_APP_CONTENT_MAIN_SWITCHES_H_

namespace engine::switches {

// Comma-separated feature names to turn on and off (see FeatureList).
inline constexpr char kEnableFeatures[] = "enable-features";
inline constexpr char kDisableFeatures[] = "disable-features";
// --force-fieldtrials=Trial1/Group1/Trial2/Group2/: the field trials of this
// run (see FieldTrialList).
inline constexpr char kForceFieldTrials[] = "force-fieldtrials";

// Renderers run without the sandbox (and so may carry the embedder's script
// integration).
inline constexpr char kNoSandbox[] = "no-sandbox";
// --user-data-dir=<dir>: the user-data directory (path key DIR_USER_DATA)
// for this run.
inline constexpr char kUserDataDir[] = "user-data-dir";
// --lang=<locale>: the locale of the resource bundle.
inline constexpr char kLang[] = "lang";
// --enable-logging[=<destination>]: where log lines go; --log-file=<path>
// names the file (or, for an inherited destination, the descriptor number);
// --log-level=<0..3>: the minimum severity.
inline constexpr char kEnableLogging[] = "enable-logging";
inline constexpr char kLogFile[] = "log-file";
inline constexpr char kLoggingLevel[] = "log-level";

}  // namespace engine::switches

#endif  // ENGINE_CONTENT_APP_CONTENT_MAIN_SWITCHES_H_
