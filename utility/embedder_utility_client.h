// EmbedderUtilityClient: the runtime's client of utility processes.
#ifndef UTILITY_EMBEDDER_UTILITY_CLIENT_H_
#define UTILITY_EMBEDDER_UTILITY_CLIENT_H_

#include "engine/content/common/content_utility_client.h"

namespace vornelle {

// Created by the main delegate in a utility process and owned by it; main
// thread. The services it registers (the Node service among them) come with
// the utility main.
class EmbedderUtilityClient final : public engine::ContentUtilityClient {
 public:
  EmbedderUtilityClient();
  ~EmbedderUtilityClient() override;
};

}  // namespace vornelle

#endif  // UTILITY_EMBEDDER_UTILITY_CLIENT_H_
