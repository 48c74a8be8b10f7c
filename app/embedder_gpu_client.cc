// The runtime's GPU client.
#include "app/embedder_gpu_client.h"

namespace vornelle {

EmbedderGpuClient::EmbedderGpuClient() = default;
EmbedderGpuClient::~EmbedderGpuClient() = default;

void EmbedderGpuClient::BeforeMessageLoop() {}

}  // namespace vornelle
