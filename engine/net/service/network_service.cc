// The network service, its context handles, and the loader pieces that carry
// a request between the caller's sequence and the Network thread.
#include "engine/net/service/network_service.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/waitable_event.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/client_relay.h"
#include "engine/net/service/network_service_context.h"
#include "engine/net/service/transfer_sink.h"

namespace engine {

namespace {

// Request ids unique in the process, so a loader can be named across threads.
std::atomic<uint64_t> g_next_transfer_id{1};

bool InitializeCurl() {
  static const bool initialized = [] {
    CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
      LOG(ERROR) << "curl_global_init: " << curl_easy_strerror(code);
    return code == CURLE_OK;
  }();
  return initialized;
}

// The caller's loader: lives on the caller's sequence, forwards its calls to
// the transfer on the Network thread, and relays the transfer's reports to
// the client until it is destroyed.
class CallerLoader : public UrlLoader, public ClientRelay {
 public:
  CallerLoader(scoped_refptr<SingleThreadTaskRunner> network,
               WeakPtr<NetworkServiceContext> context,
               uint64_t id,
               UrlLoaderClient* client)
      : ClientRelay(client),
        network_(std::move(network)),
        context_(std::move(context)),
        id_(id) {}

  ~CallerLoader() override {
    if (!completed())
      PostToTransfer(BindOnce([](NetworkServiceContext* context, uint64_t id) {
        context->Cancel(id);
      }));
  }

  void FollowRedirect(const FollowRedirectParams& params) override {
    PostToTransfer(
        BindOnce([](FollowRedirectParams params, NetworkServiceContext* context,
                    uint64_t id) { context->FollowRedirect(id, params); },
                 params));
  }
  void SetPriority(RequestPriority priority, int32_t intra_priority) override {
    PostToTransfer(
        BindOnce([](RequestPriority priority, NetworkServiceContext* context,
                    uint64_t id) { context->SetPriority(id, priority); },
                 priority));
  }
  void PauseReadingBodyFromNet() override {
    PostToTransfer(BindOnce([](NetworkServiceContext* context, uint64_t id) {
      context->PauseReadingBodyFromNet(id);
    }));
  }
  void ResumeReadingBodyFromNet() override {
    PostToTransfer(BindOnce([](NetworkServiceContext* context, uint64_t id) {
      context->ResumeReadingBodyFromNet(id);
    }));
  }

 private:
  void PostToTransfer(OnceCallback<void(NetworkServiceContext*, uint64_t)> op) {
    network_->PostTask(
        FROM_HERE,
        BindOnce(
            [](WeakPtr<NetworkServiceContext> context, uint64_t id,
               OnceCallback<void(NetworkServiceContext*, uint64_t)> op) {
              if (context)
                std::move(op).Run(context.get(), id);
            },
            context_, id_, std::move(op)));
  }

  const scoped_refptr<SingleThreadTaskRunner> network_;
  const WeakPtr<NetworkServiceContext> context_;
  const uint64_t id_;
};

class ServiceUrlLoaderFactory : public UrlLoaderFactory {
 public:
  ServiceUrlLoaderFactory(scoped_refptr<SingleThreadTaskRunner> network,
                          WeakPtr<NetworkServiceContext> context,
                          LoaderFactoryParams params)
      : network_(std::move(network)),
        context_(std::move(context)),
        params_(params) {}

  std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      ResourceRequestRecord request,
      UrlLoaderClient* client) override {
    uint64_t id = g_next_transfer_id++;
    auto loader =
        std::make_unique<CallerLoader>(network_, context_, id, client);
    std::unique_ptr<TransferSink> sink = loader->CreateSink();
    // A context that is gone (or a stopped service) fails the request: the
    // sink, destroyed unused, reports ERR_ABORTED; say ERR_FAILED first.
    auto start = [](WeakPtr<NetworkServiceContext> context, uint64_t id,
                    ResourceRequestRecord request,
                    std::unique_ptr<TransferSink> sink) {
      if (!context) {
        LoadCompletionStatus status;
        status.error_code = kNetErrorFailed;
        sink->OnComplete(status);
        return;
      }
      context->StartTransfer(id, std::move(request), std::move(sink));
    };
    if (!network_->PostTask(FROM_HERE,
                            BindOnce(start, context_, id, std::move(request),
                                     std::move(sink)))) {
      // The sink went with the refused task and reported ERR_ABORTED; the
      // service is stopped, which is a plain failure to the caller.
    }
    return loader;
  }

  scoped_refptr<UrlLoaderFactory> Clone() override {
    return MakeRefCounted<ServiceUrlLoaderFactory>(network_, context_, params_);
  }

 private:
  ~ServiceUrlLoaderFactory() override = default;

  const scoped_refptr<SingleThreadTaskRunner> network_;
  const WeakPtr<NetworkServiceContext> context_;
  const LoaderFactoryParams params_;
};

}  // namespace

NetworkContextHandle::NetworkContextHandle(
    scoped_refptr<SingleThreadTaskRunner> network,
    WeakPtr<NetworkServiceContext> context,
    OnceClosure destroy)
    : network_(std::move(network)),
      context_(std::move(context)),
      destroy_(std::move(destroy)) {}

NetworkContextHandle::~NetworkContextHandle() {
  network_->PostTask(FROM_HERE, std::move(destroy_));
}

scoped_refptr<UrlLoaderFactory> NetworkContextHandle::CreateUrlLoaderFactory(
    const LoaderFactoryParams& params) {
  return MakeRefCounted<ServiceUrlLoaderFactory>(network_, context_, params);
}

void NetworkContextHandle::PostToContext(
    OnceCallback<void(NetworkServiceContext*)> task) {
  network_->PostTask(FROM_HERE,
                     BindOnce(
                         [](WeakPtr<NetworkServiceContext> context,
                            OnceCallback<void(NetworkServiceContext*)> task) {
                           if (context)
                             std::move(task).Run(context.get());
                         },
                         context_, std::move(task)));
}

bool NetworkContextHandle::AddTrustedRootCertificates(const std::string& pem) {
  // Checked here, so the caller hears about an unusable file; added there.
  if (!NetworkServiceContext::IsUsableRootCertificatePem(pem))
    return false;
  PostToContext(BindOnce(
      [](std::string pem, NetworkServiceContext* context) {
        context->AddTrustedRootCertificates(pem);
      },
      pem));
  return true;
}

void NetworkContextHandle::SetCookieAccessDelegate(
    std::unique_ptr<CookieAccessDelegate> delegate) {
  PostToContext(BindOnce(
      [](std::unique_ptr<CookieAccessDelegate> delegate,
         NetworkServiceContext* context) {
        context->SetCookieAccessDelegate(std::move(delegate));
      },
      std::move(delegate)));
}

void NetworkContextHandle::SetCookieAccessDelegate(
    CookieAccessDelegateRunner runner) {
  PostToContext(BindOnce(
      [](CookieAccessDelegateRunner runner, NetworkServiceContext* context) {
        if (runner)
          context->SetCookieAccessDelegateRunner(std::move(runner));
        else
          context->SetCookieAccessDelegate(nullptr);
      },
      std::move(runner)));
}

void NetworkContextHandle::SetCertVerifierClient(
    std::unique_ptr<CertVerifierClient> client) {
  PostToContext(BindOnce(
      [](std::unique_ptr<CertVerifierClient> client,
         NetworkServiceContext* context) {
        context->SetCertVerifierClient(std::move(client));
      },
      std::move(client)));
}

void NetworkContextHandle::SetAuthRequiredHandler(
    std::unique_ptr<AuthRequiredHandler> handler) {
  PostToContext(BindOnce(
      [](std::unique_ptr<AuthRequiredHandler> handler,
         NetworkServiceContext* context) {
        context->SetAuthRequiredHandler(std::move(handler));
      },
      std::move(handler)));
}

void NetworkContextHandle::SetHostResolver(
    std::unique_ptr<HostResolver> resolver) {
  PostToContext(BindOnce(
      [](std::unique_ptr<HostResolver> resolver,
         NetworkServiceContext* context) {
        context->SetHostResolver(std::move(resolver));
      },
      std::move(resolver)));
}

void NetworkContextHandle::SetNetworkConditions(
    const NetworkConditions& conditions) {
  PostToContext(BindOnce(
      [](NetworkConditions conditions, NetworkServiceContext* context) {
        context->SetNetworkConditions(conditions);
      },
      conditions));
}

void NetworkContextHandle::ClearHostCache() {
  PostToContext(BindOnce(
      [](NetworkServiceContext* context) { context->ClearHostCache(); }));
}

NetworkService::NetworkService() = default;

NetworkService::~NetworkService() {
  Stop();
}

// static
bool NetworkService::SupportsHttp2() {
  return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) !=
         0;
}

// static
bool NetworkService::SupportsBrotli() {
  return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI) !=
         0;
}

bool NetworkService::Start() {
  if (running_)
    return true;
  if (!InitializeCurl())
    return false;
  if (!thread_.StartWithOptions({.message_pump_type = MessagePumpType::kIO}))
    return false;
  running_ = true;
  return true;
}

void NetworkService::Stop() {
  if (!running_)
    return;
  running_ = false;
  thread_.task_runner()->PostTask(
      FROM_HERE,
      BindOnce(&NetworkService::DestroyAllContexts, Unretained(this)));
  // Runs the destruction and what it posted (the transfers' deletions), then
  // ends the thread.
  thread_.Stop();
}

std::unique_ptr<NetworkContextHandle> NetworkService::CreateNetworkContext(
    NetworkContextParamsRecord params) {
  if (!running_)
    return nullptr;
  int id = next_context_id_++;
  auto context = std::make_unique<NetworkServiceContext>(std::move(params));
  WeakPtr<NetworkServiceContext> weak = context->GetWeakPtr();
  thread_.task_runner()->PostTask(
      FROM_HERE, BindOnce(&NetworkService::AdoptContext, Unretained(this), id,
                          std::move(context)));
  return std::unique_ptr<NetworkContextHandle>(new NetworkContextHandle(
      thread_.task_runner(), std::move(weak),
      BindOnce(&NetworkService::DestroyContext, Unretained(this), id)));
}

scoped_refptr<SingleThreadTaskRunner> NetworkService::network_task_runner()
    const {
  return thread_.task_runner();
}

void NetworkService::FlushNetworkThreadForTesting() {
  thread_.FlushForTesting();
}

void NetworkService::AdoptContext(
    int id,
    std::unique_ptr<NetworkServiceContext> context) {
  contexts_[id] = std::move(context);
}

void NetworkService::DestroyContext(int id) {
  contexts_.erase(id);
}

void NetworkService::DestroyAllContexts() {
  contexts_.clear();
}

}  // namespace engine
