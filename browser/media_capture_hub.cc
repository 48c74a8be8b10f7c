// The media-capture dispatcher.
#include "browser/media_capture_hub.h"

#include <utility>

namespace vornelle {

namespace {

// The device of `devices` that `requested` names first, else the first one;
// null when there is none.
const engine::MediaStreamDevice* PickDevice(
    const std::vector<engine::MediaStreamDevice>& devices,
    const std::vector<std::string>& requested) {
  // The page's order of ids decides, not the order of the devices: with devices a and b, a request
  // for {b, a} gives b, while {x} or an empty request falls back to a. The result points into
  // `devices`, so callers copy it before the list can change.
  for (const std::string& id : requested) {
    for (const engine::MediaStreamDevice& device : devices) {
      if (device.id == id)
        return &device;
    }
  }
  return devices.empty() ? nullptr : &devices.front();
}

}  // namespace

MediaCaptureHub::MediaCaptureHub() = default;

// static
MediaCaptureHub* MediaCaptureHub::GetInstance() {
  static MediaCaptureHub* const instance = new MediaCaptureHub();
  return instance;
}

void MediaCaptureHub::ProcessMediaAccessRequest(
    engine::WebContents* /*contents*/,
    const engine::MediaStreamRequest& request,
    bool already_granted,
    engine::MediaResponseCallback callback) {
  using engine::MediaStreamRequestResult;
  using engine::MediaStreamType;
  // Checked before any lookup, so a refused request gets kPermissionDenied even where there are no
  // devices. The callback can run once only, hence the return after each answer.
  if (!already_granted) {
    std::move(callback).Run({}, MediaStreamRequestResult::kPermissionDenied);
    return;
  }
  engine::MediaStreamDevices devices;
  // Types other than device capture are passed over; a request with neither kind ends with kOk and
  // no devices.
  if (request.audio_type == MediaStreamType::kDeviceAudioCapture) {
    const engine::MediaStreamDevice* device =
        PickDevice(audio_devices_, request.requested_audio_device_ids);
    if (!device) {
      std::move(callback).Run({}, MediaStreamRequestResult::kNoHardware);
      return;
    }
    devices.audio.push_back(*device);
  }
  if (request.video_type == MediaStreamType::kDeviceVideoCapture) {
    const engine::MediaStreamDevice* device =
        PickDevice(video_devices_, request.requested_video_device_ids);
    // A microphone already picked is dropped here: a request for both kinds with no camera present
    // gets an empty set, not audio alone.
    if (!device) {
      std::move(callback).Run({}, MediaStreamRequestResult::kNoHardware);
      return;
    }
    devices.video.push_back(*device);
  }
  std::move(callback).Run(devices, MediaStreamRequestResult::kOk);
}

void MediaCaptureHub::SetCaptureDevicesForTesting(
    std::vector<engine::MediaStreamDevice> audio,
    std::vector<engine::MediaStreamDevice> video) {
  // Both lists are replaced whole, so an empty vector takes away every device of that kind.
  audio_devices_ = std::move(audio);
  video_devices_ = std::move(video);
}

}  // namespace vornelle
