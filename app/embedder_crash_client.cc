// The runtime's crash-reporter client.
#include "app/embedder_crash_client.h"

#include "app/embedder_paths.h"
#include "engine/base/environment.h"
#include "engine/base/no_destructor.h"
#include "engine/base/path_service.h"
#include "engine/base/thread_restrictions.h"
#include "engine/content/common/content_switches.h"

namespace vornelle {
namespace {

// Answers the crash reporter's questions from one instance per process. The upload answers come
// from fields filled by setters, the dump directory from the path service, and product and version
// from constants. Create installs the instance and applies the directory variable, so it has to
// run before a dump location is asked for if that variable is to count.
static_assert(std::string_view(kCrashDumpsDirectoryVariable).size() == 22);
constexpr char kRunAsNodeProcessType[] = "node";

}  // namespace

// static
EmbedderCrashClient* EmbedderCrashClient::Get() {
  // Built on the first call, with initialisation guarded by the language against concurrent first
  // calls, and never destroyed at exit.
  static engine::NoDestructor<EmbedderCrashClient> instance;
  return instance.get();
}

// static
EmbedderCrashClient* EmbedderCrashClient::Create() {
  EmbedderCrashClient* client = Get();
  engine::SetCrashReporterClient(client);
  std::optional<std::string> directory =
      engine::ProcessEnvironment::Get(kCrashDumpsDirectoryVariable);
  // An empty variable counts as unset and leaves DIR_CRASH_DUMPS alone.
  if (directory && !directory->empty()) {
    engine::ScopedAllowBlocking allow_blocking;
    engine::PathService::Override(DIR_CRASH_DUMPS,
                                  engine::NativePath(*directory));
  }
  return client;
}

void EmbedderCrashClient::GetProductNameAndVersion(std::string* name,
                                                   std::string* version) {
  *name = kCrashProductName;
  *version = kCrashProductVersion;
}

bool EmbedderCrashClient::GetCrashDumpLocation(engine::NativePath* directory) {
  // Gives the override made in Create, or else the registered path provider's default; the result
  // tells whether a path was found.
  return engine::PathService::Get(DIR_CRASH_DUMPS, directory);
}

bool EmbedderCrashClient::GetCollectStatsConsent() {
  return upload_consent_;
}

// The exact opposite of the upload consent, so a client that was never given consent reports
// itself as unattended.
bool EmbedderCrashClient::IsRunningUnattended() {
  return !upload_consent_;
}

bool EmbedderCrashClient::GetShouldRateLimit() {
  return rate_limit_;
}

bool EmbedderCrashClient::GetShouldCompressUploads() {
  return compress_uploads_;
}

std::string EmbedderCrashClient::GetUploadUrl() {
  return upload_url_;
}

void EmbedderCrashClient::GetProcessSimpleAnnotations(
    std::map<std::string, std::string>* annotations) {
  // The extra parameters go in first and the fixed keys after them, so a parameter called "prod"
  // or "ver" cannot replace the real product or version.
  for (const auto& [key, value] : extra_parameters_)
    (*annotations)[key] = value;
  (*annotations)["prod"] = kCrashProductName;
  (*annotations)["ver"] = kCrashProductVersion;
}

bool EmbedderCrashClient::EnableCrashReporterForProcessType(
    std::string_view process_type) {
  // Whole, case-sensitive matches: "Node" and the main process's empty type are both refused.
  return process_type == engine::switches::kRendererProcess ||
         process_type == engine::switches::kGpuProcess ||
         process_type == engine::switches::kUtilityProcess ||
         process_type == kRunAsNodeProcessType;
}

}  // namespace vornelle
