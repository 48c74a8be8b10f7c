// Command-line switches and values the engine uses to start its child
// processes.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_SWITCHES_H_
#define ENGINE_CONTENT_COMMON_CONTENT_SWITCHES_H_

namespace engine::switches {

// The process-type switch ("--type=renderer"); absent or empty in the main
// process.
inline constexpr char kProcessType[] = "type";

// Values of the process-type switch.
inline constexpr char kRendererProcess[] = "renderer";
inline constexpr char kUtilityProcess[] = "utility";
inline constexpr char kGpuProcess[] = "gpu-process";

}  // namespace engine::switches

#endif  // ENGINE_CONTENT_COMMON_CONTENT_SWITCHES_H_
