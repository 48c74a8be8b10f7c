// EmbedderCrashClient: what the crash handler learns from the runtime
// (product, version, dump directory, upload settings, annotations).
#ifndef APP_EMBEDDER_CRASH_CLIENT_H_
#define APP_EMBEDDER_CRASH_CLIENT_H_

#include <map>
#include <string>
#include <string_view>

#include "engine/crash/crash_reporter_client.h"

namespace vornelle {

// When set and not empty: the crash-dump directory, instead of the default.
inline constexpr char kCrashDumpsDirectoryVariable[] = "VORNELLE_CRASH_DUMPDIR";

// The main process's global crash parameters on a child's command line.
inline constexpr char kCrashGlobalParametersSwitch[] =
    "crash-global-parameters";

inline constexpr char kCrashProductName[] = "Vornelle";
inline constexpr char kCrashProductVersion[] = "35.6.0";

// One per process, created on first use and never destroyed (a crash can
// come at any time). The setters run on the main thread of the main process
// before crash reporting starts or before annotations are refreshed.
class EmbedderCrashClient : public engine::CrashReporterClient {
 public:
  static EmbedderCrashClient* Get();
  // Get(), installed as the process's crash-reporter client; then the dump
  // directory variable, when set, overrides DIR_CRASH_DUMPS.
  static EmbedderCrashClient* Create();

  void SetUploadUrl(std::string url) { upload_url_ = std::move(url); }
  void SetUploadConsent(bool consent) { upload_consent_ = consent; }
  void SetRateLimit(bool rate_limit) { rate_limit_ = rate_limit; }
  void SetCompressUploads(bool compress) { compress_uploads_ = compress; }
  void SetExtraParameters(std::map<std::string, std::string> parameters) {
    extra_parameters_ = std::move(parameters);
  }
  const std::map<std::string, std::string>& extra_parameters() const {
    return extra_parameters_;
  }

  // engine::CrashReporterClient:
  void GetProductNameAndVersion(std::string* name,
                                std::string* version) override;
  bool GetCrashDumpLocation(engine::NativePath* directory) override;
  bool GetCollectStatsConsent() override;
  bool IsRunningUnattended() override;
  bool GetShouldRateLimit() override;
  bool GetShouldCompressUploads() override;
  std::string GetUploadUrl() override;
  void GetProcessSimpleAnnotations(
      std::map<std::string, std::string>* annotations) override;
  bool EnableCrashReporterForProcessType(
      std::string_view process_type) override;

  EmbedderCrashClient() = default;

 private:
  std::string upload_url_;
  bool upload_consent_ = false;
  bool rate_limit_ = false;
  bool compress_uploads_ = false;
  std::map<std::string, std::string> extra_parameters_;
};

}  // namespace vornelle

#endif  // APP_EMBEDDER_CRASH_CLIENT_H_
