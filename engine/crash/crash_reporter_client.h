// CrashReporterClient: what the crash handler asks the embedder (product,
// dump directory, upload settings, annotations), and the process's instance.
#ifndef ENGINE_CRASH_CRASH_REPORTER_CLIENT_H_
#define ENGINE_CRASH_CRASH_REPORTER_CLIENT_H_

#include <map>
#include <string>
#include <string_view>

#include "engine/base/native_path.h"

namespace engine {

// The embedder derives from it; the defaults describe a client that reports
// nothing (no directory, no consent). One instance per process, owned by the
// embedder and alive until the process ends (a crash can come at any time).
// Called on the thread that initialises crash reporting and on the thread
// that refreshes annotations; the handler itself never calls it while
// handling a signal.
class CrashReporterClient {
 public:
  CrashReporterClient() = default;
  CrashReporterClient(const CrashReporterClient&) = delete;
  CrashReporterClient& operator=(const CrashReporterClient&) = delete;
  virtual ~CrashReporterClient() = default;

  virtual void GetProductNameAndVersion(std::string* name,
                                        std::string* version) {}
  // "stable", "beta"...; empty when the product has no channels.
  virtual std::string GetProductChannel() { return std::string(); }
  // Where reports are written; false when there is no such directory.
  virtual bool GetCrashDumpLocation(NativePath* directory) { return false; }
  // The user allowed reports to be uploaded.
  virtual bool GetCollectStatsConsent() { return false; }
  // No user is there to ask; reports are written without prompting.
  virtual bool IsRunningUnattended() { return true; }
  virtual bool GetShouldRateLimit() { return true; }
  virtual bool GetShouldCompressUploads() { return true; }
  virtual std::string GetUploadUrl() { return std::string(); }
  // Key-value pairs every report of the process carries.
  virtual void GetProcessSimpleAnnotations(
      std::map<std::string, std::string>* annotations) {}
  // Whether a child process of this type reports its crashes.
  virtual bool EnableCrashReporterForProcessType(
      std::string_view process_type) {
    return false;
  }
};

// Installs the process's client (null clears it). Not owned.
void SetCrashReporterClient(CrashReporterClient* client);
CrashReporterClient* GetCrashReporterClient();

// Starts crash reporting for this process from the client: the handler
// writes reports into the client's dump directory with the client's
// annotations ("prod" and "ver" from the product name and version unless the
// client's annotations set them, "channel" when there is one) and the crash
// keys. |initial_client| is the process that starts reporting for the
// application (the main process); a child reports only when the client
// enables its |process_type|. False when reporting is not started: no client,
// type not enabled, no dump directory, or the handler refused it.
bool InitializeCrashReporting(bool initial_client,
                              std::string_view process_type);

// Re-reads the client's annotations into the installed handler, after the
// embedder changed them. False when no handler or client is installed.
bool RefreshCrashAnnotations();

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_REPORTER_CLIENT_H_
