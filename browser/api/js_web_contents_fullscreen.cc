// Script web contents: the page's fullscreen. A page's request goes through
// the permission helper; granted, the owner window shows the page alone
// (it goes fullscreen unless it already is) and "enter-html-full-screen" is
// emitted. The page leaves by its own exit, by Escape, when its window
// leaves fullscreen, when the page goes, or when its window shows another
// view; then "leave-html-full-screen" is emitted and a window that went
// fullscreen for the page comes back. Pointer and keyboard locks
// are asked of the permission helper as well.
#include <utility>

#include "browser/api/js_web_contents.h"
#include "browser/contents_permission_helper.h"
#include "browser/ui/shell_window.h"
#include "engine/base/bind.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

void JsWebContents::RequestFullscreenForPage(
    engine::RenderFrameHost* frame,
    engine::OnceCallback<void(bool)> callback) {
  // Only a frame of this page asks for it (the engine checked its user
  // activation).
  ContentsPermissionHelper* helper =
      ContentsPermissionHelper::FromWebContents(web_contents_);
  if (!frame || !web_contents_ || frame->GetWebContents() != web_contents_ ||
      !helper) {
    std::move(callback).Run(false);
    return;
  }
  helper->RequestFullscreenPermission(
      frame, engine::BindOnce(&JsWebContents::OnFullscreenAnswer, GetWeakPtr(),
                              frame->GetGlobalFrameToken(),
                              std::move(callback)));
}

void JsWebContents::OnFullscreenAnswer(
    engine::GlobalFrameToken frame_token,
    engine::OnceCallback<void(bool)> callback,
    bool granted) {
  engine::RenderFrameHost* frame =
      engine::FindFrameHostByGlobalToken(frame_token);
  if (!granted || !web_contents_ || !frame ||
      frame->GetWebContents() != web_contents_) {
    std::move(callback).Run(false);
    return;
  }
  std::move(callback).Run(true);
  EnterPageFullscreen();
}

void JsWebContents::EnterPageFullscreen() {
  if (page_fullscreen_)
    return;  // another frame of the page holds it already
  page_fullscreen_ = true;
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // A guest's embedder takes the window fullscreen for both (one window,
  // told once).
  ShellWindow* window =
      kind_ == Kind::kGuest && embedder_ ? nullptr : owner_window_.get();
  if (window) {
    if (!window->IsFullScreen()) {
      window_fullscreen_for_page_ = true;
      window->SetFullScreen(true);
    }
    if (weak && owner_window_.get())
      owner_window_->NotifyWindowEnterContentFullScreen();
  }
  if (weak)
    EmitSimpleEvent(web_contents_events::kEnterHtmlFullScreen);
  // A guest's embedder shows it (and so enters too).
  if (weak && kind_ == Kind::kGuest && embedder_)
    embedder_->EnterPageFullscreen();
}

void JsWebContents::ExitFullscreenForPage(engine::WebContents* contents) {
  // A page holds fullscreen while any of its frames does.
  if (contents != web_contents_ || web_contents_->HasFullscreenFrame())
    return;
  LeavePageFullscreen();
}

void JsWebContents::LeavePageFullscreen() {
  if (!page_fullscreen_)
    return;
  page_fullscreen_ = false;
  const bool restore_window = window_fullscreen_for_page_;
  window_fullscreen_for_page_ = false;
  engine::WeakPtr<JsWebContents> weak = GetWeakPtr();
  // As on entering: a guest that did not take the window leaves it to its
  // embedder.
  ShellWindow* window = owner_window_.get();
  if (window && kind_ == Kind::kGuest && embedder_ && !restore_window)
    window = nullptr;
  if (window) {
    if (restore_window && window->IsFullScreen())
      window->SetFullScreen(false);
    if (weak && owner_window_.get())
      owner_window_->NotifyWindowLeaveContentFullScreen();
  }
  if (weak)
    EmitSimpleEvent(web_contents_events::kLeaveHtmlFullScreen);
  if (!weak)
    return;
  // A guest's embedder leaves with it; an embedder's guests leave with it.
  if (kind_ == Kind::kGuest) {
    if (embedder_)
      embedder_->EndPageFullscreen();
  } else {
    EndGuestsPageFullscreen();
  }
}

void JsWebContents::EndPageFullscreen() {
  if (web_contents_ && web_contents_->HasFullscreenFrame())
    web_contents_->ExitPageFullscreen();  // ends in ExitFullscreenForPage
  else
    LeavePageFullscreen();
}

void JsWebContents::RequestPointerLock(
    engine::RenderFrameHost* frame,
    bool user_gesture,
    bool last_unlocked_by_target,
    engine::OnceCallback<void(bool)> callback) {
  ContentsPermissionHelper* helper =
      ContentsPermissionHelper::FromWebContents(web_contents_);
  if (!frame || !web_contents_ || frame->GetWebContents() != web_contents_ ||
      !helper) {
    std::move(callback).Run(false);
    return;
  }
  helper->RequestPointerLockPermission(user_gesture, last_unlocked_by_target,
                                       std::move(callback));
}

void JsWebContents::RequestKeyboardLock(
    engine::RenderFrameHost* frame,
    bool escape_key_locked,
    engine::OnceCallback<void(bool)> callback) {
  ContentsPermissionHelper* helper =
      ContentsPermissionHelper::FromWebContents(web_contents_);
  if (!frame || !web_contents_ || frame->GetWebContents() != web_contents_ ||
      !helper) {
    std::move(callback).Run(false);
    return;
  }
  helper->RequestKeyboardLockPermission(escape_key_locked, std::move(callback));
}

void JsWebContents::OnWindowLeaveFullScreen() {
  // The window left fullscreen (its user, or the application): so does the
  // page.
  if (!page_fullscreen_)
    return;
  window_fullscreen_for_page_ = false;
  if (web_contents_ && web_contents_->HasFullscreenFrame())
    web_contents_->ExitPageFullscreen();  // ends in ExitFullscreenForPage
  else
    LeavePageFullscreen();
}

}  // namespace vornelle
