// MediaCaptureHub: the process-wide dispatcher of media-capture requests:
// the standard processing of device capture (microphones and cameras) once
// a request is allowed.
#ifndef BROWSER_MEDIA_CAPTURE_HUB_H_
#define BROWSER_MEDIA_CAPTURE_HUB_H_

#include <vector>

#include "engine/content/common/media_stream_request.h"

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

// Created on first use and never destroyed; UI thread.
class MediaCaptureHub {
 public:
  static MediaCaptureHub* GetInstance();

  MediaCaptureHub(const MediaCaptureHub&) = delete;
  MediaCaptureHub& operator=(const MediaCaptureHub&) = delete;

  // Answers a device-capture request of `contents`: for each requested
  // kind, the device the page named (when it is there) or the first one;
  // no devices with kNoHardware when a requested kind has none, and
  // kPermissionDenied when `already_granted` is false.
  void ProcessMediaAccessRequest(engine::WebContents* contents,
                                 const engine::MediaStreamRequest& request,
                                 bool already_granted,
                                 engine::MediaResponseCallback callback);

  // The capture devices there are (none on a machine without the system's
  // capture service); tests set their own.
  void SetCaptureDevicesForTesting(
      std::vector<engine::MediaStreamDevice> audio,
      std::vector<engine::MediaStreamDevice> video);

 private:
  MediaCaptureHub();

  std::vector<engine::MediaStreamDevice> audio_devices_;
  std::vector<engine::MediaStreamDevice> video_devices_;
};

}  // namespace vornelle

#endif  // BROWSER_MEDIA_CAPTURE_HUB_H_
