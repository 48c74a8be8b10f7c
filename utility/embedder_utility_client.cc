// The runtime's utility client.
#include "utility/embedder_utility_client.h"

#include <utility>

#include "common/api/utility_script_service.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/utility/service_factory_table.h"
#include "engine/content/utility/utility_main.h"
#include "engine/ipc/pending_receiver.h"
#include "utility/utility_script_host.h"

namespace vornelle {

EmbedderUtilityClient::EmbedderUtilityClient() = default;
EmbedderUtilityClient::~EmbedderUtilityClient() {
  // Without the main thread's executor (the utility main has returned after
  // the main process went away or shut the process down) Node cannot be
  // taken down; the process is ending, and leaves that to the system.
  if (script_host_ && !engine::SingleThreadTaskRunner::HasCurrentDefault())
    (void)script_host_.release();
}

void EmbedderUtilityClient::RegisterServices(
    engine::ServiceFactoryTable* table) {
  table->Add(UtilityScriptService::kName,
             engine::BindRepeating(&EmbedderUtilityClient::StartScriptService,
                                   engine::Unretained(this)));
}

void EmbedderUtilityClient::StartScriptService(
    engine::ipc::ScopedEndpoint end) {
  if (script_host_)
    return;  // `end` closes here.
  script_host_ = std::make_unique<UtilityScriptHost>(
      engine::ipc::PendingReceiver<UtilityScriptService>(std::move(end)),
      engine::BindOnce(&EmbedderUtilityClient::OnScriptExited,
                       engine::Unretained(this)));
}

void EmbedderUtilityClient::OnScriptExited(int code) {
  script_host_.reset();
  engine::UtilityProcessExit(code);
}

}  // namespace vornelle
