// ContentsPermissionHelper: turns what a page of one web contents asks to be
// allowed (fullscreen, the pointer and keyboard locks for now) into requests of its browser context's
// permission manager, and the manager's status back into what the engine
// expects.
//
// Ownership: user data of the engine contents (Attach()), destroyed with
// it. Threading: UI thread.
#ifndef BROWSER_CONTENTS_PERMISSION_HELPER_H_
#define BROWSER_CONTENTS_PERMISSION_HELPER_H_

#include "engine/base/callback.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/permission_type.h"

namespace engine {
class RenderFrameHost;
class WebContents;
}  // namespace engine

namespace vornelle {

class EmbedderBrowserContext;

class ContentsPermissionHelper : public engine::SupportsUserData::Data {
 public:
  using PermissionReply = engine::OnceCallback<void(bool granted)>;

  // Attaches a helper asking `context`'s manager, unless `contents` has one.
  static void Attach(engine::WebContents* contents,
                     EmbedderBrowserContext* context);
  static ContentsPermissionHelper* FromWebContents(
      const engine::WebContents* contents);

  ContentsPermissionHelper(const ContentsPermissionHelper&) = delete;
  ContentsPermissionHelper& operator=(const ContentsPermissionHelper&) =
      delete;
  ~ContentsPermissionHelper() override;

  // Asks for `type` on behalf of `frame`, with the contents' committed URL as
  // the requesting URL; `reply` runs once with the answer (granted only for
  // the granted status), unless the decider drops it.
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

 private:
  ContentsPermissionHelper(engine::WebContents* contents,
                           EmbedderBrowserContext* context);

  // Asks for `type` for the page's main frame; `reply` runs only while the
  // contents lives.
  void RequestMainFramePermission(engine::PermissionType type,
                                  PermissionReply reply);

  engine::WeakPtr<engine::WebContents> contents_;
  EmbedderBrowserContext* const context_;
};

}  // namespace vornelle

#endif  // BROWSER_CONTENTS_PERMISSION_HELPER_H_
