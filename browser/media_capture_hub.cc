// The media-capture dispatcher (nothing to dispatch yet).
#include "browser/media_capture_hub.h"

namespace vornelle {

MediaCaptureHub::MediaCaptureHub() = default;

// static
MediaCaptureHub* MediaCaptureHub::GetInstance() {
  static MediaCaptureHub* const instance = new MediaCaptureHub();
  return instance;
}

}  // namespace vornelle
