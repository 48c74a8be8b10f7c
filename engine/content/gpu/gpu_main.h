// GpuMain: the engine's main of the GPU process (--type=gpu-process). After
// its channel starts it runs the GPU client's BeforeMessageLoop, then serves
// GpuService (basic information from sysfs) until ChildProcessControl's
// Shutdown or the channel's disconnect.
#ifndef ENGINE_CONTENT_GPU_GPU_MAIN_H_
#define ENGINE_CONTENT_GPU_GPU_MAIN_H_

#include "engine/content/app/child_main_params.h"

namespace engine {

class ContentGpuClient;

// Returns the exit code (0 after Shutdown or the disconnect;
// kChildExitNoChannel without a usable channel). `client` may be null.
int GpuMain(ContentGpuClient* client, ChildMainParams params);

}  // namespace engine

#endif  // ENGINE_CONTENT_GPU_GPU_MAIN_H_
