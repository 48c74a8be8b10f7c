// BrowserNetworkService: the main process's network service and the URL
// loader factories the browser's own requests use (process id 0), one network
// context per browser context.
#ifndef BROWSER_NET_BROWSER_NETWORK_SERVICE_H_
#define BROWSER_NET_BROWSER_NETWORK_SERVICE_H_

#include <cstdint>
#include <map>
#include <memory>

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/net/url_loader.h"
#include "engine/net/websocket/websocket.h"

namespace engine {
class BrowserContext;
class NetworkContextHandle;
class NetworkService;
}  // namespace engine

namespace vornelle {

// Owned by the browser main parts (EmbedderMainParts::network_service()). The
// service and its Network thread start on the first request for a factory
// (the main script may ask before the main loop runs; the thread pool runs by
// then).
// Shutdown() is the main process's shutdown step that comes right after the
// UI loop: every loader the service still runs is cancelled and what its
// clients held is released on their own sequences while the script
// environment still exists. Afterwards the getters answer null.
//
// Browser contexts are keyed by address: they live until the browser main
// parts destroy them all, after Shutdown(). UI thread only.
class BrowserNetworkService {
 public:
  BrowserNetworkService();
  BrowserNetworkService(const BrowserNetworkService&) = delete;
  BrowserNetworkService& operator=(const BrowserNetworkService&) = delete;
  ~BrowserNetworkService();

  // The factory of |context|'s network context for the browser's own
  // requests; null after Shutdown() or when the service cannot start (the
  // reason is logged).
  engine::scoped_refptr<engine::UrlLoaderFactory> GetUrlLoaderFactory(
      engine::BrowserContext* context);
  // A factory of |context|'s network context for the requests of the child
  // process |process_id| (not trusted: its requests cannot choose their site
  // for cookies); null as above.
  // The web sockets of |context|'s network context (pages' sockets); null
  // as above.
  engine::scoped_refptr<engine::WebSocketFactory> GetWebSocketFactory(
      engine::BrowserContext* context);
  engine::scoped_refptr<engine::UrlLoaderFactory>
  CreateUrlLoaderFactoryForChild(engine::BrowserContext* context,
                                 int32_t process_id);
  // The loaders of the file: and data: schemes, working on the Network
  // thread (file: archive-aware, see vpak_file_url_loader.h); null as above.
  engine::scoped_refptr<engine::UrlLoaderFactory> GetFileUrlLoaderFactory();
  engine::scoped_refptr<engine::UrlLoaderFactory> GetDataUrlLoaderFactory();
  // The Network thread's runner (an IO pump, so body pipes can be watched
  // there); null as above.
  engine::scoped_refptr<engine::SingleThreadTaskRunner> GetNetworkTaskRunner();

  void Shutdown();
  bool is_shut_down() const { return shut_down_; }

 private:
  struct ContextEntry;

  // Starts the service when needed; false when it cannot run.
  bool EnsureStarted();

  bool shut_down_ = false;
  bool start_failed_ = false;
  std::unique_ptr<engine::NetworkService> service_;
  std::map<const engine::BrowserContext*, std::unique_ptr<ContextEntry>>
      contexts_;
  engine::scoped_refptr<engine::UrlLoaderFactory> file_factory_;
  engine::scoped_refptr<engine::UrlLoaderFactory> data_factory_;
};

}  // namespace vornelle

#endif  // BROWSER_NET_BROWSER_NETWORK_SERVICE_H_
