// Command-line switches and values the engine uses to start its child
// processes.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_SWITCHES_H_
#define ENGINE_CONTENT_COMMON_CONTENT_SWITCHES_H_

// The process-type switch itself is engine::kProcessTypeSwitch
// (engine/process/process_switches.h), shared with the child launcher.
namespace engine::switches {

// Values of the process-type switch.
inline constexpr char kRendererProcess[] = "renderer";
inline constexpr char kUtilityProcess[] = "utility";
inline constexpr char kGpuProcess[] = "gpu-process";

}  // namespace engine::switches

#endif  // ENGINE_CONTENT_COMMON_CONTENT_SWITCHES_H_
