// The utility process's main.
#include "engine/content/utility/utility_main.h"

#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/thread_pool.h"
#include "engine/content/child/child_process_main.h"
#include "engine/content/common/content_switches.h"
#include "engine/content/common/content_utility_client.h"
#include "engine/content/utility/service_factory_table.h"

namespace engine {

namespace {

constexpr int kUtilityThreadPoolWorkers = 2;

}  // namespace

int UtilityMain(ContentUtilityClient* client, ChildMainParams params) {
  ChildProcessMain main(std::move(params), switches::kUtilityProcess);
  if (!main.Initialize())
    return kChildExitNoChannel;
  // A utility's services use the pool (host resolution, blocking file work);
  // one started by the embedder or a test stays theirs.
  const bool owns_thread_pool = !ThreadPool::IsRunning();
  if (owns_thread_pool)
    ThreadPool::Start(kUtilityThreadPoolWorkers);

  ServiceFactoryTable table;
  if (client) {
    client->ExposeInterfaces(&table);
    client->RegisterServices(&table);
    client->RegisterMoreServices(&table);
  }
  for (const std::string& name : table.Names()) {
    // The table outlives the channel's binders: both end with this main.
    main.AddInterfaceBinder(
        name, BindRepeating(
                  [](const ServiceFactoryTable* table, const std::string& name,
                     ipc::ScopedEndpoint end) {
                    if (const ServiceFactoryTable::Factory* factory =
                            table->Find(name)) {
                      factory->Run(std::move(end));
                    }
                  },
                  Unretained(&table), name));
  }
  main.Start();
  int code = main.Run();
  if (owns_thread_pool)
    ThreadPool::Shutdown();
  return code;
}

bool UtilityProcessExit(int code) {
  ChildProcessMain* main = ChildProcessMain::Get();
  if (!main || main->process_type() != switches::kUtilityProcess)
    return false;
  // After the caller's task, so what it sent (a disconnect reason) leaves
  // first.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(
                     [](int code) {
                       if (ChildProcessMain* main = ChildProcessMain::Get())
                         main->Quit(code);
                     },
                     code));
  return true;
}

pid_t UtilityParentPid() {
  ChildProcessMain* main = ChildProcessMain::Get();
  return main && main->process_type() == switches::kUtilityProcess
             ? main->parent_pid()
             : 0;
}

}  // namespace engine
