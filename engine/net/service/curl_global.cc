// libcurl's process-wide start.
#include "engine/net/service/curl_global.h"

#include <curl/curl.h>

#include "engine/base/logging.h"

namespace engine {

// Runs curl_global_init in the initializer of a function-local static, so concurrent first callers
// wait for one run and a failure is not retried.
bool EnsureCurlInitialized() {
  static const bool initialized = [] {
    CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
      LOG(ERROR) << "curl_global_init: " << curl_easy_strerror(code);
    return code == CURLE_OK;
  }();
  return initialized;
}

}  // namespace engine
