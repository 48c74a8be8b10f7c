// The browser context's download manager delegate (placeholder).
#include "browser/embedder_download_manager_delegate.h"

namespace vornelle {

EmbedderDownloadManagerDelegate::EmbedderDownloadManagerDelegate(
    engine::DownloadManager* manager)
    : manager_(manager) {}

EmbedderDownloadManagerDelegate::~EmbedderDownloadManagerDelegate() = default;

}  // namespace vornelle
