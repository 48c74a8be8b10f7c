// ContentGpuClient: the embedder's say in the GPU process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_GPU_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_GPU_CLIENT_H_

namespace engine {

// Created by the main delegate in a GPU process, owned by the delegate, called
// on the process's main thread.
class ContentGpuClient {
 public:
  ContentGpuClient() = default;
  ContentGpuClient(const ContentGpuClient&) = delete;
  ContentGpuClient& operator=(const ContentGpuClient&) = delete;
  virtual ~ContentGpuClient() = default;

  // The GPU main calls it once, before it runs the process's message loop.
  virtual void BeforeMessageLoop() {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_GPU_CLIENT_H_
