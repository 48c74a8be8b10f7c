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

// A utility process's identity, set by the main process's service host:
// --service-name=<interface name>, --display-name=<name>,
// --service-sandbox-type=<kind> (recorded only: no sandbox on Linux).
inline constexpr char kServiceName[] = "service-name";
inline constexpr char kDisplayName[] = "display-name";
inline constexpr char kServiceSandboxType[] = "service-sandbox-type";

// --engine-test-control: the child serves EngineTestControl and honours
// ChildProcessControl.CrashForTesting (see
// engine/content/child/engine_test_control_switch.h for who may use it).
inline constexpr char kEngineTestControl[] = "engine-test-control";
// Test control only: the directory the GPU process reads as /sys.
inline constexpr char kGpuSysfsRoot[] = "gpu-sysfs-root";

}  // namespace engine::switches

#endif  // ENGINE_CONTENT_COMMON_CONTENT_SWITCHES_H_
