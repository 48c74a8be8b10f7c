// ExtensionsBrowserClient: what the extensions layer asks the embedder in
// the main process (contexts, frame binders, once extensions load), and the
// layer's own set-up step there.
#ifndef ENGINE_EXTENSIONS_EXTENSIONS_BROWSER_CLIENT_H_
#define ENGINE_EXTENSIONS_EXTENSIONS_BROWSER_CLIENT_H_

namespace engine {

// The embedder owns its client and registers it with Set(); it must stay
// alive until replaced or cleared (null). UI thread.
class ExtensionsBrowserClient {
 public:
  virtual ~ExtensionsBrowserClient() = default;

  static void Set(ExtensionsBrowserClient* client);
  static ExtensionsBrowserClient* Get();
};

// Builds the factories of the layer's per-context services (none yet). Main
// process, UI thread, before the main loop runs; later calls do nothing.
void EnsureExtensionsLayerFactoriesBuilt();

}  // namespace engine

#endif  // ENGINE_EXTENSIONS_EXTENSIONS_BROWSER_CLIENT_H_
