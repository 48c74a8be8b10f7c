// The runtime's views delegate (empty until native windows exist).
#include "browser/ui/embedder_views_delegate.h"

namespace vornelle {

EmbedderViewsDelegate::EmbedderViewsDelegate() = default;
EmbedderViewsDelegate::~EmbedderViewsDelegate() = default;

}  // namespace vornelle
