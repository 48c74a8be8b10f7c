// The process's crash-reporter client and the start of crash reporting.
#include "engine/crash/crash_reporter_client.h"

#include <atomic>

#include "engine/base/logging.h"
#include "engine/base/process_wide.h"
#include "engine/crash/crash_handler.h"

namespace engine {
namespace {

// Holds the process's client in one slot and starts crash reporting from it. Starting needs a
// client, an enabled process type and a dump directory, checked in that order, before the handler
// is installed with the collected annotations; the first miss returns false. The client must
// therefore be set before either starting or refreshing.
HookSlot<CrashReporterClient> g_client;

// An empty name, version or channel leaves its key out instead of adding an empty value.
std::map<std::string, std::string> CollectAnnotations(
    CrashReporterClient* client) {
  std::map<std::string, std::string> annotations;
  std::string name;
  std::string version;
  client->GetProductNameAndVersion(&name, &version);
  if (!name.empty())
    annotations["prod"] = name;
  if (!version.empty())
    annotations["ver"] = version;
  std::string channel = client->GetProductChannel();
  if (!channel.empty())
    annotations["channel"] = channel;
  // The client's own annotations are the last word, "prod" and "ver"
  // included.
  std::map<std::string, std::string> simple;
  client->GetProcessSimpleAnnotations(&simple);
  // Assignment replaces an existing key: a client annotation "ver" wins over the product version
  // set above.
  for (auto& [key, value] : simple)
    annotations[key] = std::move(value);
  return annotations;
}

}  // namespace

void SetCrashReporterClient(CrashReporterClient* client) {
  g_client.Install(client);
}

CrashReporterClient* GetCrashReporterClient() {
  return g_client.Get();
}

bool InitializeCrashReporting(bool initial_client,
                              std::string_view process_type) {
  CrashReporterClient* client = GetCrashReporterClient();
  if (!client)
    return false;
  // The main process skips this question; only a child's type is put to the client.
  if (!initial_client &&
      !client->EnableCrashReporterForProcessType(process_type))
    return false;
  NativePath directory;
  if (!client->GetCrashDumpLocation(&directory) || directory.empty()) {
    LOG(WARNING) << "Crash reporting is off: no crash dump directory";
    return false;
  }
  if (!CrashHandler::Install(directory, CollectAnnotations(client))) {
    LOG(WARNING) << "Crash reporting is off: the crash handler could not be "
                    "installed for "
                 << directory.value();
    return false;
  }
  return true;
}

bool RefreshCrashAnnotations() {
  CrashReporterClient* client = GetCrashReporterClient();
  if (!client)
    return false;
  // Collects the whole set afresh, not just the changes.
  return CrashHandler::SetAnnotations(CollectAnnotations(client));
}

}  // namespace engine
