// MediaCaptureHub: the process-wide dispatcher of media-capture requests and
// of which pages capture what (the engine's media observer, once capture
// devices exist; it dispatches nothing yet).
#ifndef BROWSER_MEDIA_CAPTURE_HUB_H_
#define BROWSER_MEDIA_CAPTURE_HUB_H_

namespace vornelle {

// Created on first use and never destroyed; UI thread.
class MediaCaptureHub {
 public:
  static MediaCaptureHub* GetInstance();

  MediaCaptureHub(const MediaCaptureHub&) = delete;
  MediaCaptureHub& operator=(const MediaCaptureHub&) = delete;

 private:
  MediaCaptureHub();
};

}  // namespace vornelle

#endif  // BROWSER_MEDIA_CAPTURE_HUB_H_
