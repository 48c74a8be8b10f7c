// The main process's network service and its per-context factories.
#include "browser/net/browser_network_service.h"

#include <utility>

#include "browser/net/vpak_file_url_loader.h"
#include "engine/base/logging.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/cookie_manager.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/net/network_context_params.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "engine/net/service/network_service.h"

namespace vornelle {

namespace {

// Starts one network service on the first request for a factory and hands out loaders that run on
// it. The getters go through EnsureStarted(), directly or by way of GetUrlLoaderFactory(), which
// builds a browser context's entry in contexts_ once and finds it there afterwards. Web socket and
// child factories are made from that entry's handle, while the file and data loaders belong to no
// context. Shutdown() drops this state and stops the service, and shut_down_ then keeps a late
// getter from starting another.
std::string GetDefaultUserAgent() {
  engine::ContentClient* client = engine::GetContentClient();
  if (!client || !client->browser())
    return std::string();
  return client->browser()->GetUserAgent();
}

}  // namespace

// What one browser context owns here. Members are destroyed in reverse order, so both factories
// are released before the handle that made them. The web socket factory stays null until it is
// first asked for.
struct BrowserNetworkService::ContextEntry {
  std::unique_ptr<engine::NetworkContextHandle> handle;
  engine::scoped_refptr<engine::UrlLoaderFactory> factory;
  engine::scoped_refptr<engine::WebSocketFactory> websocket_factory;
};

BrowserNetworkService::BrowserNetworkService() = default;

BrowserNetworkService::~BrowserNetworkService() {
  Shutdown();
}

bool BrowserNetworkService::EnsureStarted() {
  if (shut_down_ || start_failed_)
    return false;
  if (service_)
    return true;
  auto service = std::make_unique<engine::NetworkService>();
  if (!service->Start()) {
    LOG(ERROR) << "The network service could not be started";
    // A failed start is remembered: later calls return false at once, with no second attempt and
    // no second log line.
    start_failed_ = true;
    return false;
  }
  // Stored only after Start() succeeded, so a non-null service_ means a started one.
  service_ = std::move(service);
  return true;
}

engine::scoped_refptr<engine::UrlLoaderFactory>
BrowserNetworkService::GetUrlLoaderFactory(engine::BrowserContext* context) {
  if (!context || !EnsureStarted())
    return nullptr;
  auto found = contexts_.find(context);
  if (found != contexts_.end())
    return found->second->factory;
  engine::NetworkContextParamsRecord params;
  params.user_agent = GetDefaultUserAgent();
  params.in_memory = context->IsOffTheRecord();
  params.path = context->GetPath();
  auto entry = std::make_unique<ContextEntry>();
  entry->handle = service_->CreateNetworkContext(std::move(params));
  // Nothing is in contexts_ yet, so a failure here leaves no half-built entry and the next call
  // tries again.
  if (!entry->handle)
    return nullptr;
  // The partition's cookie store stays on its own sequence (where it outlives
  // the service and keeps writing to disk); requests reach it from there.
  if (engine::StoragePartition* partition =
          context->GetDefaultStoragePartition()) {
    if (engine::CookieManager* cookies =
            partition->GetCookieManagerForBrowserProcess()) {
      entry->handle->SetCookieAccessDelegate(
          cookies->GetCookieAccessDelegateRunner());
    }
  }
  entry->factory = entry->handle->CreateUrlLoaderFactory(
      engine::LoaderFactoryParams{.process_id = 0, .is_trusted = true});
  // The reference is copied first because the move into the map leaves entry null.
  engine::scoped_refptr<engine::UrlLoaderFactory> factory = entry->factory;
  contexts_.emplace(context, std::move(entry));
  return factory;
}

engine::scoped_refptr<engine::WebSocketFactory>
BrowserNetworkService::GetWebSocketFactory(engine::BrowserContext* context) {
  if (!GetUrlLoaderFactory(context))
    return nullptr;
  ContextEntry* entry = contexts_.at(context).get();
  if (!entry->websocket_factory)
    entry->websocket_factory = entry->handle->CreateWebSocketFactory();
  return entry->websocket_factory;
}

engine::scoped_refptr<engine::UrlLoaderFactory>
BrowserNetworkService::CreateUrlLoaderFactoryForChild(
    engine::BrowserContext* context,
    int32_t process_id) {
  // Called for its side effect: on success the context has an entry, so at() below cannot throw.
  // The factory it returns is not the one handed out; each call makes a new one that carries the
  // child's process id.
  if (!GetUrlLoaderFactory(context))
    return nullptr;
  return contexts_.at(context)->handle->CreateUrlLoaderFactory(
      engine::LoaderFactoryParams{.process_id = process_id,
                                  .is_trusted = false});
}

engine::scoped_refptr<engine::UrlLoaderFactory>
BrowserNetworkService::GetFileUrlLoaderFactory() {
  if (!EnsureStarted())
    return nullptr;
  if (!file_factory_) {
    // Paths inside the application's archives are answered from them; the
    // engine's file loader takes every other path.
    file_factory_ = VpakFileUrlLoaderFactory::Create(
        service_->network_task_runner(),
        engine::MakeRefCounted<engine::FileUrlLoaderFactory>(
            service_->network_task_runner(), engine::FileAccessPolicy()));
  }
  return file_factory_;
}

engine::scoped_refptr<engine::UrlLoaderFactory>
BrowserNetworkService::GetDataUrlLoaderFactory() {
  if (!EnsureStarted())
    return nullptr;
  if (!data_factory_) {
    data_factory_ = engine::MakeRefCounted<engine::DataUrlLoaderFactory>(
        service_->network_task_runner());
  }
  return data_factory_;
}

engine::scoped_refptr<engine::SingleThreadTaskRunner>
BrowserNetworkService::GetNetworkTaskRunner() {
  if (!EnsureStarted())
    return nullptr;
  return service_->network_task_runner();
}

void BrowserNetworkService::Shutdown() {
  if (shut_down_)
    return;
  // Set before anything is torn down, so a task run by the loop at the end that asks for a factory
  // gets null instead of a new service. It also makes the destructor's call return at once after
  // an explicit Shutdown().
  shut_down_ = true;
  // The factories and context entries are only made after a successful start, so without a service
  // there is nothing to release.
  if (!service_)
    return;
  file_factory_ = nullptr;
  data_factory_ = nullptr;
  contexts_.clear();
  // Destroys every context, transfer and client on the Network thread; the
  // clients' last reports are posted to their sequences...
  service_->Stop();
  service_.reset();
  // ... and run here, while the objects that hear them still exist.
  if (engine::SingleThreadTaskRunner::HasCurrentDefault())
    engine::RunLoop().RunUntilIdle();
}

}  // namespace vornelle
