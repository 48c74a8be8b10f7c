// A page's request to capture audio or video, as the main process receives it
// for a permission decision.
#ifndef ENGINE_CONTENT_COMMON_MEDIA_STREAM_REQUEST_H_
#define ENGINE_CONTENT_COMMON_MEDIA_STREAM_REQUEST_H_

#include <cstdint>

#include "engine/content/common/canonical_url.h"

namespace engine {

// The capture source of one kind of media; kNone when that kind is not
// requested.
enum class MediaStreamType : int32_t {
  kNone = 0,
  kDeviceAudioCapture = 1,
  kDeviceVideoCapture = 2,
  kTabAudioCapture = 3,
  kTabVideoCapture = 4,
  kDisplayAudioCapture = 5,
  kDisplayVideoCapture = 6,
};

struct MediaStreamRequest {
  // The requesting frame: its renderer process and routing id there.
  int32_t render_process_id = 0;
  int32_t render_frame_id = 0;
  CanonicalUrl security_origin;
  bool user_gesture = false;
  MediaStreamType audio_type = MediaStreamType::kNone;
  MediaStreamType video_type = MediaStreamType::kNone;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_MEDIA_STREAM_REQUEST_H_
