// The media layer's localised strings (device names it shows), answered by
// the embedder's provider.
#ifndef ENGINE_MEDIA_MEDIA_STRINGS_H_
#define ENGINE_MEDIA_MEDIA_STRINGS_H_

#include <string>

namespace engine {

// The messages the media layer asks for.
enum MediaMessageId {
  kMediaDefaultDeviceName = 0,
  kMediaCommunicationsDeviceName = 1,
};

// Answers a message id (any int: the media layer may ask for ids this
// embedder does not know) with its text, empty for an unknown id.
using MediaStringProvider = std::u16string (*)(int message_id);

// Set once by the embedder during start-up (UI thread), read from any
// thread afterwards.
void SetMediaStringProvider(MediaStringProvider provider);
// The provider's text for `message_id`; empty without a provider.
std::u16string GetMediaString(int message_id);

}  // namespace engine

#endif  // ENGINE_MEDIA_MEDIA_STRINGS_H_
