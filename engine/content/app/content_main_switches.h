// Switches ContentMain reads itself.
#ifndef ENGINE_CONTENT_APP_CONTENT_MAIN_SWITCHES_H_
#define ENGINE_CONTENT_APP_CONTENT_MAIN_SWITCHES_H_

namespace engine::switches {

// Comma-separated feature names to turn on and off (see FeatureList).
inline constexpr char kEnableFeatures[] = "enable-features";
inline constexpr char kDisableFeatures[] = "disable-features";

}  // namespace engine::switches

#endif  // ENGINE_CONTENT_APP_CONTENT_MAIN_SWITCHES_H_
