// The runtime's content client.
#include "app/embedder_content_client.h"

#include <string>
#include <string_view>

#include "common/embedder_schemes.h"
#include "common/fuses.h"
#include "common/process_kind.h"
#include "engine/base/command_line.h"
#include "engine/base/native_path.h"
#include "engine/base/string_split.h"

namespace vornelle {
namespace {

// Appends the runtime's URL schemes and its built-in PDF viewer to lists the engine passes in.
// AddAdditionalSchemes only collects the process state (command line, process kind, fuse) and
// passes it to AddEmbedderSchemes, which works from its arguments alone and can be called directly
// with other values. Nothing is kept between calls. The length checks here stop the build when one
// of the plugin strings changes its size.
static_assert(std::string_view(kPdfPluginName).size() == 19);
static_assert(std::string_view(kPdfPluginDescription).size() == 24);
static_assert(std::string_view(kPdfPluginMimeType).size() == 31);

// Adds the schemes named in one comma-separated switch to the end of the list. Pieces are trimmed
// and empty ones dropped, so "app, ,  media ," adds "app" and "media", while a missing or empty
// switch adds nothing.
void AppendSwitchSchemes(const engine::ProcessCommandLine& command_line,
                         const char* switch_name,
                         std::vector<std::string>* list) {
  const std::string value = command_line.GetSwitchValueASCII(switch_name);
  // The separator is a single char without a terminating null, so the view is given its length of
  // 1 explicitly.
  for (std::string& scheme : engine::SplitString(
           value, std::string_view(&kSchemeListSeparator, 1),
           engine::kTrimWhitespace, engine::kSplitWantNonEmpty)) {
    // The split pieces are strings owned by the temporary vector, which lives until the loop ends,
    // so they can be moved out.
    list->push_back(std::move(scheme));
  }
}

}  // namespace

EmbedderContentClient::EmbedderContentClient() = default;
EmbedderContentClient::~EmbedderContentClient() = default;

void EmbedderContentClient::AddAdditionalSchemes(
    engine::ContentSchemes* schemes) {
  AddEmbedderSchemes(*engine::ProcessCommandLine::ForCurrentProcess(),
                     IsUtilityProcess(),
                     IsBuildFuseSet(BuildFuse::kRuntimeFileScheme), schemes);
}

void EmbedderContentClient::AddPlugins(
    std::vector<engine::ContentPluginInfo>* plugins) {
  engine::ContentPluginInfo pdf;
  pdf.is_internal = true;
  pdf.is_out_of_process = true;
  pdf.name = kPdfPluginName;
  pdf.description = kPdfPluginDescription;
  pdf.path = engine::NativePath(kPdfPluginPath);
  pdf.mime_types.push_back({.type = kPdfPluginMimeType,
                            .extensions = kPdfPluginExtension,
                            .description = kPdfPluginDescription});
  // Added after whatever plugins the list already holds; the local record is not used again, so it
  // is moved.
  plugins->push_back(std::move(pdf));
}

void AddEmbedderSchemes(const engine::ProcessCommandLine& command_line,
                        bool is_utility_process,
                        bool file_scheme_privileged,
                        engine::ContentSchemes* schemes) {
  // Renderers read the same switches through their own client; of the other
  // processes only utility processes load URLs of their own.
  if (is_utility_process) {
    // Each switch feeds one list. No switch feeds referrer_schemes, which gets only the extension
    // scheme below.
    AppendSwitchSchemes(command_line, kStandardSchemesSwitch,
                        &schemes->standard_schemes);
    AppendSwitchSchemes(command_line, kCorsSchemesSwitch,
                        &schemes->cors_enabled_schemes);
    AppendSwitchSchemes(command_line, kBypassCspSchemesSwitch,
                        &schemes->csp_bypassing_schemes);
    AppendSwitchSchemes(command_line, kSecureSchemesSwitch,
                        &schemes->secure_schemes);
    AppendSwitchSchemes(command_line, kServiceWorkerSchemesSwitch,
                        &schemes->service_worker_schemes);
  }
  // Outside the utility check, so the fuse counts in every kind of process. In a utility process
  // "file" lands after the schemes from the switch, as in {"app", "file", extension scheme}.
  if (file_scheme_privileged)
    schemes->service_worker_schemes.push_back("file");
  // Runs last, so the extension scheme ends each of the six lists. There is no check for an
  // existing entry: a list that already has it gets it twice.
  for (std::vector<std::string>* list :
       {&schemes->standard_schemes, &schemes->referrer_schemes,
        &schemes->secure_schemes, &schemes->service_worker_schemes,
        &schemes->cors_enabled_schemes, &schemes->csp_bypassing_schemes}) {
    list->push_back(kExtensionScheme);
  }
}

}  // namespace vornelle
