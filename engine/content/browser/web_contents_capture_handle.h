// CaptureHandle: one capture of a web contents' view, counted by the contents
// while the handle lives (WebContents::IncrementCapturerCount). Destroying
// or resetting it ends the capture; a handle whose contents went does
// nothing. Move-only. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_CAPTURE_HANDLE_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_CAPTURE_HANDLE_H_

#include "engine/base/weak_ptr.h"

namespace engine {

class WebContents;

class CaptureHandle {
 public:
  CaptureHandle() = default;
  CaptureHandle(WeakPtr<WebContents> contents, bool stay_hidden);
  CaptureHandle(CaptureHandle&& other) noexcept;
  CaptureHandle& operator=(CaptureHandle&& other) noexcept;
  CaptureHandle(const CaptureHandle&) = delete;
  CaptureHandle& operator=(const CaptureHandle&) = delete;
  ~CaptureHandle();

  // Ends the capture now (nothing for an empty handle).
  void RunAndReset();
  bool is_active() const { return active_; }

 private:
  WeakPtr<WebContents> contents_;
  bool stay_hidden_ = true;
  bool active_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_CAPTURE_HANDLE_H_
