// ContentsKeyboardMember: the keys a script web contents takes for the
// runtime before the page, or its application's listeners, see them. It is
// asked first about every keyboard event of the contents' page; what it
// consumes nobody else sees ("before-keyboard-event" included).
//
// It takes Escape while the page holds fullscreen: the press ends the page's
// fullscreen (through the contents' own road, which emits
// "leave-html-full-screen" and restores a window that went fullscreen for
// the page), and the rest of that key (its repeats, its character, its
// release) is taken too, so the page never sees half a key. Any other key,
// and Escape without page fullscreen, passes.
//
// Ownership: an embedded member of its JsWebContents, made with a pointer
// back to it. Threading: UI thread.
#ifndef BROWSER_API_CONTENTS_KEYBOARD_MEMBER_H_
#define BROWSER_API_CONTENTS_KEYBOARD_MEMBER_H_

namespace engine {
class NativeKeyboardEvent;
}  // namespace engine

namespace vornelle {

class JsWebContents;

class ContentsKeyboardMember {
 public:
  explicit ContentsKeyboardMember(JsWebContents* contents);
  ContentsKeyboardMember(const ContentsKeyboardMember&) = delete;
  ContentsKeyboardMember& operator=(const ContentsKeyboardMember&) = delete;

  // True when the event is the runtime's (consumed). Ending fullscreen runs
  // the application's listeners, which may destroy the contents and this
  // member: nothing here is used after that.
  bool PreHandleKeyboardEvent(const engine::NativeKeyboardEvent& event);

 private:
  JsWebContents* const contents_;
  // An Escape press was taken; its key is taken until its release.
  bool escape_taken_ = false;
};

}  // namespace vornelle

#endif  // BROWSER_API_CONTENTS_KEYBOARD_MEMBER_H_
