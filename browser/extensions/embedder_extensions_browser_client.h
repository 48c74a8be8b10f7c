// EmbedderExtensionsBrowserClient: the runtime's extensions browser client
// (the contexts and frame binders extensions get, once they load).
#ifndef BROWSER_EXTENSIONS_EMBEDDER_EXTENSIONS_BROWSER_CLIENT_H_
#define BROWSER_EXTENSIONS_EMBEDDER_EXTENSIONS_BROWSER_CLIENT_H_

#include "engine/extensions/extensions_browser_client.h"

namespace vornelle {

// Created, registered and owned by the browser main parts, destroyed (with
// its registration cleared) after the threads; UI thread.
class EmbedderExtensionsBrowserClient : public engine::ExtensionsBrowserClient {
 public:
  EmbedderExtensionsBrowserClient();
  EmbedderExtensionsBrowserClient(const EmbedderExtensionsBrowserClient&) =
      delete;
  EmbedderExtensionsBrowserClient& operator=(
      const EmbedderExtensionsBrowserClient&) = delete;
  ~EmbedderExtensionsBrowserClient() override;
};

}  // namespace vornelle

#endif  // BROWSER_EXTENSIONS_EMBEDDER_EXTENSIONS_BROWSER_CLIENT_H_
