// The GPU process's main.
#include "engine/content/gpu/gpu_main.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/content/child/child_process_main.h"
#include "engine/content/child/engine_test_control_switch.h"
#include "engine/content/common/content_gpu_client.h"
#include "engine/content/common/content_switches.h"
#include "engine/content/gpu/gpu_info_collector.h"
#include "engine/content/interfaces/gpu_service.h"
#include "engine/ipc/receiver.h"

namespace engine {
namespace {

// Serves GpuService on the main thread.
class GpuServiceImpl {
 public:
  explicit GpuServiceImpl(std::string sysfs_root)
      : sysfs_root_(std::move(sysfs_root)) {}

  // Each call adds a receiver and keeps the earlier ones, so several clients can be bound at once.
  void Bind(ipc::ScopedEndpoint end) {
    auto receiver = std::make_unique<ipc::Receiver<GpuService>>(
        ipc::PendingReceiver<GpuService>(std::move(end)));
    receiver->On<gpu_service::GetBasicInfo>(BindRepeating(
        [](const std::string* root, ChildControlEmptyRecord,
           ipc::ReplyCallback<GpuBasicInfoRecord> reply) {
          // The devices are read again for every request, and those file reads hold up the main
          // thread until they finish.
          std::move(reply).Run(CollectGpuBasicInfo(*root));
        },
        Unretained(&sysfs_root_)));
    receivers_.push_back(std::move(receiver));
  }

 private:
  // The handlers hold this string's address. Members are destroyed in reverse order, so keeping it
  // above receivers_ lets it outlive them.
  const std::string sysfs_root_;
  std::vector<std::unique_ptr<ipc::Receiver<GpuService>>> receivers_;
};

}  // namespace

int GpuMain(ContentGpuClient* client, ChildMainParams params) {
  ChildProcessMain main(std::move(params), switches::kGpuProcess);
  // Without a successful start, the process ends here, before a service exists or the client is
  // called.
  if (!main.Initialize())
    return kChildExitNoChannel;
  std::string sysfs_root = "/sys";
  // Tests point the GPU process at a fake sysfs; only under the test control.
  if (main.test_control() && main.command_line() &&
      main.command_line()->HasSwitch(switches::kGpuSysfsRoot)) {
    sysfs_root =
        main.command_line()->GetSwitchValueNative(switches::kGpuSysfsRoot);
  }
  // Declared after `main`'s channel exists and destroyed before it.
  GpuServiceImpl service(std::move(sysfs_root));
  // The binder keeps a bare pointer to |service|, which lives on this stack frame until Run() has
  // returned.
  main.AddInterfaceBinder(
      GpuService::kName,
      BindRepeating(&GpuServiceImpl::Bind, Unretained(&service)));
  main.Start();
  // The client is optional. Its hook runs after Start() and before Run().
  if (client)
    client->BeforeMessageLoop();
  return main.Run();
}

}  // namespace engine
