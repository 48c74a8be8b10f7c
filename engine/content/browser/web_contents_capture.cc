// Captures of a web contents' view: the count of capturers and what a
// capture that does not stay hidden does to a hidden page.
#include <utility>

#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"

namespace engine {

// A handle made here stands for a count already raised; IncrementCapturerCount raises it before
// building the handle.
CaptureHandle::CaptureHandle(WeakPtr<WebContents> contents, bool stay_hidden)
    : contents_(std::move(contents)),
      stay_hidden_(stay_hidden),
      active_(true) {}

// The source turns inactive, so only one of the two handles gives the count back.
CaptureHandle::CaptureHandle(CaptureHandle&& other) noexcept
    : contents_(std::move(other.contents_)),
      stay_hidden_(other.stay_hidden_),
      active_(std::exchange(other.active_, false)) {}

CaptureHandle& CaptureHandle::operator=(CaptureHandle&& other) noexcept {
  if (this != &other) {
    // The capture held so far ends first; overwritten, its count would never be returned.
    RunAndReset();
    contents_ = std::move(other.contents_);
    stay_hidden_ = other.stay_hidden_;
    active_ = std::exchange(other.active_, false);
  }
  return *this;
}

CaptureHandle::~CaptureHandle() {
  RunAndReset();
}

void CaptureHandle::RunAndReset() {
  // Clearing the flag first makes a second call, such as the destructor's after an explicit reset,
  // do nothing.
  if (!std::exchange(active_, false))
    return;
  WebContents* contents = contents_.get();
  contents_ = WeakPtr<WebContents>();
  if (!contents)
    return;
  contents->DecrementCapturerCount();
  if (!stay_hidden_ && contents->visible_capturer_count_ > 0) {
    --contents->visible_capturer_count_;
    // The view hears only of the change to zero, and of the change to one below: two overlapping
    // visible captures cause two calls, not four.
    if (contents->visible_capturer_count_ == 0 && contents->view_)
      contents->view_->CapturedVisibilityChanged();
  }
}

CaptureHandle WebContents::IncrementCapturerCount(const Size& capture_size,
                                                  bool stay_hidden,
                                                  bool stay_awake,
                                                  bool is_activity) {
  IncrementCapturerCount();
  // The increment precedes the view_ check, so captures count even without a view.
  if (!stay_hidden && ++visible_capturer_count_ == 1 && view_)
    view_->CapturedVisibilityChanged();
  return CaptureHandle(GetWeakPtr(), stay_hidden);
}

}  // namespace engine
