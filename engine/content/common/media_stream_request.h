// A page's request to capture audio or video, as the main process receives it
// for a permission decision, and the devices the answer hands the page.
#ifndef ENGINE_CONTENT_COMMON_MEDIA_STREAM_REQUEST_H_
#define ENGINE_CONTENT_COMMON_MEDIA_STREAM_REQUEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

// The capture source of one kind of media; kNone when that kind is not
// requested. Audio types: 1, 3, 6, 8; video types: 2, 4, 5, 7, 9, 10.
enum class MediaStreamType : int32_t {
  kNone = 0,
  kDeviceAudioCapture = 1,
  kDeviceVideoCapture = 2,
  kTabAudioCapture = 3,
  kTabVideoCapture = 4,
  kDesktopVideoCapture = 5,
  kDesktopAudioCapture = 6,
  kDisplayVideoCapture = 7,
  kDisplayAudioCapture = 8,
  kDisplayVideoCaptureThisTab = 9,
  kDisplayVideoCaptureSet = 10,
  kMaxValue = kDisplayVideoCaptureSet,
};

struct MediaStreamRequest {
  // The requesting frame: its renderer process and routing id there.
  int32_t render_process_id = 0;
  int32_t render_frame_id = 0;
  CanonicalUrl security_origin;
  bool user_gesture = false;
  MediaStreamType audio_type = MediaStreamType::kNone;
  MediaStreamType video_type = MediaStreamType::kNone;
  // The devices the page named, in its order (empty: any).
  std::vector<std::string> requested_audio_device_ids;
  std::vector<std::string> requested_video_device_ids;
};

// One capture device handed to the page.
struct MediaStreamDevice {
  MediaStreamType type = MediaStreamType::kNone;
  std::string id;
  std::string name;
  bool operator==(const MediaStreamDevice&) const = default;
};

// The answer's devices: at most one audio and one video device.
struct MediaStreamDevices {
  std::vector<MediaStreamDevice> audio;
  std::vector<MediaStreamDevice> video;
  bool empty() const { return audio.empty() && video.empty(); }
};

// The result codes of a media request.
enum class MediaStreamRequestResult : int32_t {
  kOk = 0,
  kPermissionDenied = 1,
  kInvalidState = 3,
  kNoHardware = 4,
  kNotSupported = 12,
};

using MediaResponseCallback =
    OnceCallback<void(const MediaStreamDevices& devices,
                      MediaStreamRequestResult result)>;

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_MEDIA_STREAM_REQUEST_H_
