// EmbedderUtilityClient: the runtime's client of utility processes. It offers
// the runtime's Node service (UtilityScriptHost) under the
// UtilityScriptService name; the host of the first bind owns the process's
// Node.
#ifndef UTILITY_EMBEDDER_UTILITY_CLIENT_H_
#define UTILITY_EMBEDDER_UTILITY_CLIENT_H_

#include <memory>

#include "engine/content/common/content_utility_client.h"
#include "engine/ipc/scoped_endpoint.h"

namespace vornelle {

class UtilityScriptHost;

// Created by the main delegate in a utility process and owned by it; main
// thread. Owns the Node service it started.
class EmbedderUtilityClient final : public engine::ContentUtilityClient {
 public:
  EmbedderUtilityClient();
  ~EmbedderUtilityClient() override;

  // engine::ContentUtilityClient:
  void RegisterServices(engine::ServiceFactoryTable* table) override;

 private:
  // The factory of the Node service: one per process; a later bind of the
  // name is closed unanswered.
  void StartScriptService(engine::ipc::ScopedEndpoint end);
  // The script has exited with `code`: Node is taken down while the main
  // thread still runs tasks, then the process ends with the code.
  void OnScriptExited(int code);

  std::unique_ptr<UtilityScriptHost> script_host_;
};

}  // namespace vornelle

#endif  // UTILITY_EMBEDDER_UTILITY_CLIENT_H_
