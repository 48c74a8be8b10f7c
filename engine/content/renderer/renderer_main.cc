// The renderer process's main.
#include "engine/content/renderer/renderer_main.h"

#include <memory>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/child/child_process_main.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/common/content_switches.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/interfaces/renderer_host.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_call_stack_reporter.h"
#include "engine/content/renderer/renderer_test_control.h"
#include "engine/ipc/remote.h"

namespace engine {

// Runs a renderer process from channel setup to exit code. Interface binders are added before
// Start, then the client's start hook runs, then Ready goes to the main process, and Run serves
// until the process is to end. The render thread, the optional test service and the host remote
// are locals, so they live through the whole run.
int RendererMain(ContentRendererClient* client, ChildMainParams params) {
  ChildProcessMain main(std::move(params), switches::kRendererProcess);
  if (!main.Initialize())
    return kChildExitNoChannel;
  RenderThread render_thread(client);
  main.AddInterfaceBinder(RendererControl::kName,
                          BindRepeating(&RenderThread::BindRendererControl,
                                        Unretained(&render_thread)));
  // Served on the IO thread: a busy page still tells its stack.
  main.AddInterfaceBinder(RendererCallStack::kName,
                          BindRepeating(&RendererCallStackReporter::Bind));
  // Declared outside the branch because the binder keeps a raw pointer to it; it has to last as
  // long as messages are served.
  std::unique_ptr<RendererTestControlService> test_control;
  if (main.test_control()) {
    test_control = std::make_unique<RendererTestControlService>(&render_thread);
    main.AddInterfaceBinder(RendererTestControl::kName,
                            BindRepeating(&RendererTestControlService::Bind,
                                          Unretained(test_control.get())));
  }
  main.Start();
  ipc::Remote<RendererHost> host;
  main.channel()->BindInterface(
      RendererHost::kName, host.BindNewPipeAndPassReceiver().PassEndpoint());
  if (client)
    client->RenderThreadStarted();
  // Sent after the client's hook, so the main process hears Ready once the client has finished
  // starting.
  host.Send<renderer_host::Ready>({});
  int code = main.Run();
  // The client's end hook still finds the render thread and the host remote in place, as they are
  // destroyed on return.
  if (client)
    client->RenderThreadWillEnd();
  return code;
}

}  // namespace engine
