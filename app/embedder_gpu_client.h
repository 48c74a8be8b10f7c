// EmbedderGpuClient: the runtime's client of the GPU process.
#ifndef APP_EMBEDDER_GPU_CLIENT_H_
#define APP_EMBEDDER_GPU_CLIENT_H_

#include "engine/content/common/content_gpu_client.h"

namespace vornelle {

// Created by the main delegate in a GPU process and owned by it; main thread.
class EmbedderGpuClient final : public engine::ContentGpuClient {
 public:
  EmbedderGpuClient();
  ~EmbedderGpuClient() override;

  // engine::ContentGpuClient:
  // Nothing to do on Linux: the GPU process has no system fault dialog a
  // developer could ask to keep, so no error mode is changed.
  void BeforeMessageLoop() override;
};

}  // namespace vornelle

#endif  // APP_EMBEDDER_GPU_CLIENT_H_
