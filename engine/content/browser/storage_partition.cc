// A browser context's storage partition.
#include "engine/content/browser/storage_partition.h"

#include <memory>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/cookie_manager.h"
#include "engine/content/browser/local_storage_context.h"
#include "engine/content/browser/network_context.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/zoom_level_map.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

// Creates a partition's network context and local storage on first request, clears their data and
// tears them down. Cookies are reached through the network context, so asking for the cookie
// manager may create it. The partition owns these objects and hands out plain pointers, which end
// with a reset or shutdown. After Shutdown the getters return null, and ClearData counts the
// absent stores as done.
StoragePartition::StoragePartition(NativePath path, bool in_memory)
    : path_(std::move(path)),
      in_memory_(in_memory),
      zoom_level_map_(std::make_unique<ZoomLevelMap>()) {}

StoragePartition::~StoragePartition() {
  // The delegate was given a raw pointer to the zoom level map, so it goes while the map still
  // exists.
  zoom_level_delegate_.reset();
}

void StoragePartition::SetZoomLevelDelegate(
    std::unique_ptr<ZoomLevelDelegate> delegate) {
  zoom_level_delegate_ = std::move(delegate);
  if (zoom_level_delegate_)
    zoom_level_delegate_->InitZoomLevelMap(zoom_level_map_.get());
}

NetworkContext* StoragePartition::GetNetworkContext() {
  if (shut_down_)
    return nullptr;
  if (!network_context_)
    network_context_ = std::make_unique<NetworkContext>(path_, in_memory_);
  return network_context_.get();
}

CookieManager* StoragePartition::GetCookieManagerForBrowserProcess() {
  NetworkContext* context = GetNetworkContext();
  return context ? context->GetCookieManager() : nullptr;
}

LocalStorageContext* StoragePartition::GetLocalStorageContext() {
  if (shut_down_)
    return nullptr;
  if (!local_storage_) {
    local_storage_ = std::make_unique<LocalStorageContext>(
        in_memory_ ? NativePath() : path_.Append(kLocalStorageDatabaseFileName));
  }
  return local_storage_.get();
}

void StoragePartition::ClearData(uint32_t remove_mask,
                                 const std::string& storage_key,
                                 OnceClosure done) {
  const bool cookies = (remove_mask & kRemoveDataMaskCookies) != 0;
  const bool local_storage = (remove_mask & kRemoveDataMaskLocalStorage) != 0;
  // `done` runs when both the cookies and the local storage are done.
  auto remaining = std::make_shared<int>(2);
  // Shared because `one_done` is copied into both deletions, while `done` may run only once.
  auto shared_done = std::make_shared<OnceClosure>(std::move(done));
  RepeatingClosure one_done = BindRepeating(
      [](const std::shared_ptr<int>& remaining,
         const std::shared_ptr<OnceClosure>& done) {
        if (--*remaining == 0 && *done)
          std::move(*done).Run();
      },
      remaining, shared_done);
  CookieManager* cookie_manager =
      cookies ? GetCookieManagerForBrowserProcess() : nullptr;
  if (cookie_manager) {
    CookieDeletionFilter filter;
    if (!storage_key.empty())
      filter.url = CanonicalUrl(storage_key + "/");
    cookie_manager->DeleteCookies(
        std::move(filter),
        BindOnce([](RepeatingClosure one_done, uint32_t) { one_done.Run(); },
                 one_done));
  } else {
    // A kind that is not requested or not available still counts down; if both are, `done` runs
    // before ClearData returns.
    one_done.Run();
  }
  LocalStorageContext* context =
      local_storage ? GetLocalStorageContext() : nullptr;
  if (!context) {
    one_done.Run();
    return;
  }
  context->ClearStorageKey(storage_key, one_done);
  for (RenderFrameHostImpl* frame : context->event_frames().Get()) {
    if (storage_key.empty() || frame->GetLastCommittedOrigin() == storage_key)
      frame->ResetStorageArea(StorageAreaKind::kLocal);
  }
}

void StoragePartition::ResetNetworkContext() {
  // Unlike Shutdown this leaves `shut_down_` alone, so the next request builds a new context.
  network_context_.reset();
}

void StoragePartition::Shutdown() {
  // Set first, so a getter called during the teardown cannot create a new context.
  shut_down_ = true;
  network_context_.reset();
  local_storage_.reset();
}

}  // namespace engine
