// EmbedderExtensionsClient: the runtime's extensions client (the permission
// and manifest tables of the extensions it supports, once they load).
#ifndef BROWSER_EXTENSIONS_EMBEDDER_EXTENSIONS_CLIENT_H_
#define BROWSER_EXTENSIONS_EMBEDDER_EXTENSIONS_CLIENT_H_

#include "engine/extensions/extensions_client.h"

namespace vornelle {

// Created, registered and owned by the browser main parts; UI thread.
class EmbedderExtensionsClient : public engine::ExtensionsClient {
 public:
  EmbedderExtensionsClient();
  EmbedderExtensionsClient(const EmbedderExtensionsClient&) = delete;
  EmbedderExtensionsClient& operator=(const EmbedderExtensionsClient&) = delete;
  ~EmbedderExtensionsClient() override;
};

}  // namespace vornelle

#endif  // BROWSER_EXTENSIONS_EMBEDDER_EXTENSIONS_CLIENT_H_
