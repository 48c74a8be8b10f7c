// The main process's crash reporting, configured by script.
#include "app/crash_reporter_start.h"

#include "app/embedder_crash_client.h"
#include "engine/crash/crash_reporter_client.h"

namespace vornelle {

bool StartMainProcessCrashReporting(const CrashReporterStartOptions& options) {
  EmbedderCrashClient* client = EmbedderCrashClient::Create();
  client->SetUploadUrl(options.submit_url);
  client->SetUploadConsent(options.upload);
  client->SetRateLimit(options.rate_limit);
  client->SetCompressUploads(options.compress);
  client->SetExtraParameters(options.global_parameters);
  return engine::InitializeCrashReporting(/*initial_client=*/true, "");
}

void SetCrashUploadConsent(bool consent) {
  EmbedderCrashClient::Get()->SetUploadConsent(consent);
}

bool GetCrashUploadConsent() {
  return EmbedderCrashClient::Get()->GetCollectStatsConsent();
}

}  // namespace vornelle
