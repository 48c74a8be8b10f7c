// ExtensionsClient: what the extensions layer asks the embedder in every
// process (its permission and manifest tables, once extensions load).
#ifndef ENGINE_EXTENSIONS_EXTENSIONS_CLIENT_H_
#define ENGINE_EXTENSIONS_EXTENSIONS_CLIENT_H_

namespace engine {

// The embedder owns its client and registers it with Set(); it must stay
// alive until replaced or cleared (null). UI thread.
class ExtensionsClient {
 public:
  virtual ~ExtensionsClient() = default;

  static void Set(ExtensionsClient* client);
  static ExtensionsClient* Get();
};

}  // namespace engine

#endif  // ENGINE_EXTENSIONS_EXTENSIONS_CLIENT_H_
