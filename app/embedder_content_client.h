// EmbedderContentClient: the runtime's answers to the engine's questions
// that every process asks (scheme lists, built-in plugins).
#ifndef APP_EMBEDDER_CONTENT_CLIENT_H_
#define APP_EMBEDDER_CONTENT_CLIENT_H_

#include <vector>

#include "engine/content/common/content_client.h"

namespace engine {
class ProcessCommandLine;
}

namespace vornelle {

// The built-in PDF viewer's plugin record.
inline constexpr char kPdfPluginName[] = "Vornelle PDF Plugin";
inline constexpr char kPdfPluginDescription[] = "Portable Document Format";
inline constexpr char kPdfPluginMimeType[] = "application/x-vornelle-pdf-view";
inline constexpr char kPdfPluginExtension[] = "pdf";
inline constexpr char kPdfPluginPath[] = "internal-pdf-viewer";

// Created by the main delegate's first hook and owned by it; one per process.
// Keeps no state, so the engine may call it on any thread. Localised strings
// and data resources keep the engine's answers from the shared resource
// bundle.
class EmbedderContentClient : public engine::ContentClient {
 public:
  EmbedderContentClient();
  ~EmbedderContentClient() override;

  // engine::ContentClient:
  void AddAdditionalSchemes(engine::ContentSchemes* schemes) override;
  void AddPlugins(std::vector<engine::ContentPluginInfo>* plugins) override;
};

// What AddAdditionalSchemes appends for a process with |command_line|: in a
// utility process the schemes the privilege switches name, "file" as a
// service-worker scheme when |file_scheme_privileged| (fuse 7), and the
// extension scheme in every list. Appends only: names already present stay,
// repeats included.
void AddEmbedderSchemes(const engine::ProcessCommandLine& command_line,
                        bool is_utility_process,
                        bool file_scheme_privileged,
                        engine::ContentSchemes* schemes);

}  // namespace vornelle

#endif  // APP_EMBEDDER_CONTENT_CLIENT_H_
