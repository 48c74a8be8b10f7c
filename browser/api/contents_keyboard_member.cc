#include "browser/api/contents_keyboard_member.h"

#include <cstdint>

#include "browser/api/js_web_contents.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/input_event.h"
#include "engine/content/common/keyboard_code.h"

namespace vornelle {

ContentsKeyboardMember::ContentsKeyboardMember(JsWebContents* contents)
    : contents_(contents) {}

bool ContentsKeyboardMember::PreHandleKeyboardEvent(
    const engine::NativeKeyboardEvent& event) {
  using engine::InputEvent;
  if (event.windows_key_code !=
      static_cast<int32_t>(engine::KeyboardCode::kEscape)) {
    return false;
  }
  const bool press = event.type == InputEvent::kRawKeyDown ||
                     event.type == InputEvent::kKeyDown;
  if (escape_taken_) {
    // A fresh press (not a repeat) means the release of the taken one was
    // never delivered (the window lost focus meanwhile): it is judged anew.
    if (!press || (event.modifiers & InputEvent::kIsAutoRepeat)) {
      if (event.type == InputEvent::kKeyUp)
        escape_taken_ = false;
      return true;
    }
    escape_taken_ = false;
  }
  if (!press)
    return false;
  engine::WebContents* page = contents_->web_contents();
  if (!contents_->IsPageFullscreen() && !(page && page->HasFullscreenFrame())) {
    return false;
  }
  escape_taken_ = true;
  contents_->EndPageFullscreen();  // may destroy `this`
  return true;
}

}  // namespace vornelle
