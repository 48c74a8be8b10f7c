// The checks of a page's media request.
#include "engine/content/interfaces/frame_media_requests.h"

namespace engine {
namespace {

// kNone passes here so that a video-only request is accepted; IsValidPageMediaAccessRecord rejects
// the case where both types are kNone.
bool IsAudioType(MediaStreamType type) {
  switch (type) {
    case MediaStreamType::kNone:
    case MediaStreamType::kDeviceAudioCapture:
    case MediaStreamType::kTabAudioCapture:
    case MediaStreamType::kDesktopAudioCapture:
    case MediaStreamType::kDisplayAudioCapture:
      return true;
    default:
      return false;
  }
}

// A capture type missing from these cases falls to the default and is refused, so a new video type
// must be listed here.
bool IsVideoType(MediaStreamType type) {
  switch (type) {
    case MediaStreamType::kNone:
    case MediaStreamType::kDeviceVideoCapture:
    case MediaStreamType::kTabVideoCapture:
    case MediaStreamType::kDesktopVideoCapture:
    case MediaStreamType::kDisplayVideoCapture:
    case MediaStreamType::kDisplayVideoCaptureThisTab:
    case MediaStreamType::kDisplayVideoCaptureSet:
      return true;
    default:
      return false;
  }
}

// Both limits are inclusive and sizes count bytes; an empty list or an empty id passes.
bool AreValidDeviceIds(const std::vector<std::string>& ids) {
  if (ids.size() > kMaxRequestedMediaDevices)
    return false;
  for (const std::string& id : ids) {
    if (id.size() > kMaxMediaDeviceIdBytes)
      return false;
  }
  return true;
}

}  // namespace

// The limits hold for each id list separately, even when its type is kNone. For example, kNone
// audio with kDeviceVideoCapture and no ids passes.
bool IsValidPageMediaAccessRecord(const PageMediaAccessRecord& record) {
  return IsAudioType(record.audio_type) && IsVideoType(record.video_type) &&
         (record.audio_type != MediaStreamType::kNone ||
          record.video_type != MediaStreamType::kNone) &&
         AreValidDeviceIds(record.audio_device_ids) &&
         AreValidDeviceIds(record.video_device_ids);
}

}  // namespace engine
