// The main process's crash reporting, configured by script.
#include "app/crash_reporter_start.h"

#include <optional>
#include <utility>

#include "app/embedder_crash_client.h"
#include "engine/base/command_line.h"
#include "engine/base/json_reader.h"
#include "engine/base/json_writer.h"
#include "engine/base/logging.h"
#include "engine/base/values.h"
#include "engine/crash/crash_reporter_client.h"

namespace vornelle {

// Hands crash-reporting settings from script to the process-wide EmbedderCrashClient and carries
// its extra parameters over to child processes. The start sets every option on the client before
// engine reporting is initialised, so the first reports already follow them. For a child, the main
// process writes the parameters as a JSON object into one switch, and the child parses that switch
// and stores the map on its own client. Consent can still be changed and read on the same client
// afterwards.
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

void AppendChildCrashSwitches(engine::ProcessCommandLine* command_line) {
  // Only the main process's own word counts.
  command_line->RemoveSwitch(kCrashGlobalParametersSwitch);
  const std::map<std::string, std::string>& parameters =
      EmbedderCrashClient::Get()->extra_parameters();
  // Checked after the removal above, so an empty map still strips a switch of this name that the
  // line already had.
  if (parameters.empty())
    return;
  engine::GenericValue::Dict dict;
  for (const auto& [name, value] : parameters)
    dict.Set(name, value);
  std::string json;
  // A failed write or append is only logged; the caller gets no result to act on.
  if (!engine::JSONWriter::Write(engine::GenericValue(std::move(dict)),
                                 &json) ||
      !command_line->AppendSwitchNative(kCrashGlobalParametersSwitch, json)) {
    LOG(WARNING) << "The global crash parameters cannot be given to a child";
  }
}

void ReadChildCrashSwitches(const engine::ProcessCommandLine& command_line) {
  if (!command_line.HasSwitch(kCrashGlobalParametersSwitch))
    return;
  std::optional<engine::GenericValue> value = engine::JSONReader::Read(
      command_line.GetSwitchValueNative(kCrashGlobalParametersSwitch));
  // Text that does not parse stops here, and so does valid JSON of another kind, such as ["a"].
  if (!value || !value->is_dict()) {
    LOG(WARNING) << "--" << kCrashGlobalParametersSwitch
                 << " is not a JSON object; ignored";
    return;
  }
  // Values are gathered in a local map first, so a bad entry changes nothing on the client:
  // {"a":"ok","b":null} is dropped whole, "a" included.
  std::map<std::string, std::string> parameters;
  for (const auto& [name, entry] : value->GetDict()) {
    if (!entry.is_string()) {
      LOG(WARNING) << "--" << kCrashGlobalParametersSwitch
                   << " holds a value that is not a string; ignored";
      return;
    }
    parameters[name] = entry.GetString();
  }
  // Replaces the client's whole map rather than merging into it, so an empty object clears it.
  EmbedderCrashClient::Get()->SetExtraParameters(std::move(parameters));
}

}  // namespace vornelle
