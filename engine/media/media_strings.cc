// The media layer's string provider slot.
#include "engine/media/media_strings.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<MediaStringProvider> g_provider{nullptr};
}  // namespace

void SetMediaStringProvider(MediaStringProvider provider) {
  g_provider.store(provider);
}

std::u16string GetMediaString(int message_id) {
  MediaStringProvider provider = g_provider.load();
  return provider ? provider(message_id) : std::u16string();
}

}  // namespace engine
