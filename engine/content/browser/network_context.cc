// The network context of a storage partition.
#include "engine/content/browser/network_context.h"

#include <utility>

#include "engine/base/logging.h"
#include "engine/base/thread_pool.h"
#include "engine/content/browser/cookie_manager.h"

namespace engine {
namespace {

// The store stands on a blocking-allowed sequence of the pool (a persistent
// store reads its file when it is made there); its writes hold up the pool's
// shutdown until they are on disk.
std::unique_ptr<CookieManager> MakeCookieManager(const NativePath& path,
                                                 bool in_memory) {
  if (!in_memory && !path.IsAbsolute()) {
    // Never a file relative to whatever the working directory is.
    LOG(ERROR) << "no absolute storage directory (\"" << path.value()
               << "\"): cookies stay in memory";
    in_memory = true;
  }
  if (!ThreadPool::IsRunning()) {
    if (!in_memory)
      LOG(ERROR) << "no thread pool: cookies of " << path.value()
                 << " stay in memory";
    return std::make_unique<CookieManager>();
  }
  return std::make_unique<CookieManager>(
      ThreadPool::CreateSequencedTaskRunner(
          {MayBlock(), TaskShutdownBehavior::kBlockShutdown}),
      in_memory ? NativePath() : path.Append(kCookieDatabaseFileName));
}

}  // namespace

NetworkContext::NetworkContext(NativePath path, bool in_memory)
    : path_(std::move(path)),
      in_memory_(in_memory),
      cookie_manager_(MakeCookieManager(path_, in_memory_)) {}

NetworkContext::~NetworkContext() = default;

}  // namespace engine
