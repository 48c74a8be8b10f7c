// ContentsPermissionHelper: turns what a page of one web contents asks to be
// allowed (camera and microphone, screen and tab capture, fullscreen, the
// pointer and keyboard locks, notifications, opening a URL outside the
// runtime) into requests and checks of its browser context's permission
// manager, and the manager's answer back into what the engine expects. For
// media requests it also builds the capture devices the page receives.
//
// Every request is answered once; a reply the application drops counts as a
// denial (the manager sees to that), and so does a request whose frame is
// gone.
//
// Ownership: user data of the engine contents (Attach()), destroyed with
// it. Threading: UI thread.
#ifndef BROWSER_CONTENTS_PERMISSION_HELPER_H_
#define BROWSER_CONTENTS_PERMISSION_HELPER_H_

#include "engine/base/callback.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/media_stream_request.h"
#include "engine/content/common/permission_type.h"

namespace engine {
class RenderFrameHost;
class WebContents;
}  // namespace engine

namespace vornelle {

class EmbedderBrowserContext;

// The id and name of the devices desktop capture hands a page.
inline constexpr char kSystemAudioDeviceId[] = "system-audio";
inline constexpr char kSystemAudioDeviceName[] = "System Audio";
inline constexpr char kScreenDeviceName[] = "Screen";

class ContentsPermissionHelper : public engine::SupportsUserData::Data {
 public:
  using PermissionReply = engine::OnceCallback<void(bool granted)>;

  // Attaches a helper asking `context`'s manager, unless `contents` has one.
  static void Attach(engine::WebContents* contents,
                     EmbedderBrowserContext* context);
  static ContentsPermissionHelper* FromWebContents(
      const engine::WebContents* contents);

  ContentsPermissionHelper(const ContentsPermissionHelper&) = delete;
  ContentsPermissionHelper& operator=(const ContentsPermissionHelper&) = delete;
  ~ContentsPermissionHelper() override;

  // Asks for `type` on behalf of `frame`, with the contents' committed URL as
  // the requesting URL; `reply` runs once with the answer (granted only for
  // the granted status).
  void RequestPermission(engine::RenderFrameHost* frame,
                         engine::PermissionType type,
                         PermissionReply reply,
                         engine::GenericValue::Dict details = {});
  // The page of `frame` asks for fullscreen.
  void RequestFullscreenPermission(engine::RenderFrameHost* frame,
                                   PermissionReply reply);
  // A frame of the page asks to lock the pointer: asked for the page's main
  // frame; `reply` runs only while the contents lives.
  void RequestPointerLockPermission(bool user_gesture,
                                    bool last_unlocked_by_target,
                                    PermissionReply reply);
  // The page asks to lock the keyboard: the same for the keyboard lock.
  void RequestKeyboardLockPermission(bool escape_key_locked,
                                     PermissionReply reply);
  // Notification.requestPermission of `frame`'s page.
  void RequestNotificationPermission(engine::RenderFrameHost* frame,
                                     PermissionReply reply);
  // `frame` navigates to `url`, which the runtime does not load: whether it
  // may be opened outside the runtime.
  void RequestOpenExternalPermission(engine::RenderFrameHost* frame,
                                     const engine::CanonicalUrl& url,
                                     PermissionReply reply);
  // A page asks to capture media: `callback` gets the devices and the
  // result once.
  void RequestMediaAccessPermission(const engine::MediaStreamRequest& request,
                                    engine::MediaResponseCallback callback);
  // Whether the page may use capture devices of `type` for
  // `security_origin` (asked of the page's main frame).
  bool CheckMediaAccessPermission(const engine::CanonicalUrl& security_origin,
                                  engine::MediaStreamType type);

  // The answer to a media request once the manager decided: the devices and
  // result the engine receives (`context` has the display-capture handler;
  // null: none).
  static void OnMediaPermissionResult(EmbedderBrowserContext* context,
                                      engine::WebContents* contents,
                                      const engine::MediaStreamRequest& request,
                                      engine::MediaResponseCallback callback,
                                      bool granted);

 private:
  ContentsPermissionHelper(engine::WebContents* contents,
                           EmbedderBrowserContext* context);

  EmbedderBrowserContext* Context() const;
  // Asks for `type` for the page's main frame; `reply` runs only while the
  // contents lives.
  void RequestMainFramePermission(engine::PermissionType type,
                                  PermissionReply reply);

  engine::WeakPtr<engine::WebContents> contents_;
  EmbedderBrowserContext* const context_;
};

}  // namespace vornelle

#endif  // BROWSER_CONTENTS_PERMISSION_HELPER_H_
