// ContentClient: what the engine asks the embedder in every process (strings,
// resources, URL schemes, built-in plugins), and the process-wide pointers to
// the embedder's clients.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_CLIENT_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/content/common/content_plugin_info.h"
#include "engine/content/common/content_schemes.h"

namespace engine {

class ContentBrowserClient;
class ContentGpuClient;
class ContentRendererClient;
class ContentUtilityClient;

// The embedder derives from it and overrides what it needs; the defaults
// answer from the engine's shared resource bundle and add nothing. The
// embedder owns the object (its main delegate creates it); ContentMain
// installs it for the run and clears the pointer before returning. The
// engine may call the hooks on any thread, so overrides keep no unguarded
// state.
class ContentClient {
 public:
  ContentClient();
  ContentClient(const ContentClient&) = delete;
  ContentClient& operator=(const ContentClient&) = delete;
  virtual ~ContentClient();

  // The text of a localised message from the shared resource bundle; empty
  // when there is none.
  virtual std::u16string GetLocalizedString(int message_id);
  // The bytes of a data resource for a scale factor (100 = 1x); empty when
  // the resource does not exist. The view stays valid until the process
  // ends (resources are embedded in the executable).
  virtual std::string_view GetDataResource(int resource_id, int scale_percent);
  virtual void AddAdditionalSchemes(ContentSchemes* schemes) {}
  virtual void AddPlugins(std::vector<ContentPluginInfo>* plugins) {}

  // The clients ContentMain created for this process through the main
  // delegate; null where the process has none. Not owned.
  ContentBrowserClient* browser() const { return browser_; }
  ContentGpuClient* gpu() const { return gpu_; }
  ContentRendererClient* renderer() const { return renderer_; }
  ContentUtilityClient* utility() const { return utility_; }

 private:
  friend class ContentClientInitializer;

  ContentBrowserClient* browser_ = nullptr;
  ContentGpuClient* gpu_ = nullptr;
  ContentRendererClient* renderer_ = nullptr;
  ContentUtilityClient* utility_ = nullptr;
};

// Sets the process's content client (null clears it). Called by ContentMain
// on the main thread during start-up and before it returns; tests set their
// own.
void SetContentClient(ContentClient* client);
// Null outside a ContentMain run unless a test set one.
ContentClient* GetContentClient();

// The process's scheme lists: the engine's own plus what the content client
// added when ContentMain asked it (AddAdditionalSchemes). Written by
// ContentMain on the main thread before any other thread exists; read from
// any thread afterwards.
const ContentSchemes& GetContentSchemes();
void SetContentSchemes(ContentSchemes schemes);

// Fills in the per-process client pointers of a content client. Used by
// ContentMain (and by tests that stand in for it).
class ContentClientInitializer {
 public:
  static void SetBrowser(ContentClient* client, ContentBrowserClient* browser) {
    client->browser_ = browser;
  }
  static void SetGpu(ContentClient* client, ContentGpuClient* gpu) {
    client->gpu_ = gpu;
  }
  static void SetRenderer(ContentClient* client,
                          ContentRendererClient* renderer) {
    client->renderer_ = renderer;
  }
  static void SetUtility(ContentClient* client, ContentUtilityClient* utility) {
    client->utility_ = utility;
  }
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_CLIENT_H_
