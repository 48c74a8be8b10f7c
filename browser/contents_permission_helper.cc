// A page's permission requests, through its browser context's manager.
#include "browser/contents_permission_helper.h"

#include <memory>
#include <utility>

#include "browser/embedder_browser_context.h"
#include "browser/embedder_permission_manager.h"
#include "engine/base/bind.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

namespace {
const int kPermissionHelperKey = 0;
}  // namespace

// static
void ContentsPermissionHelper::Attach(engine::WebContents* contents,
                                      EmbedderBrowserContext* context) {
  if (FromWebContents(contents))
    return;
  contents->SetUserData(&kPermissionHelperKey,
                        std::unique_ptr<ContentsPermissionHelper>(
                            new ContentsPermissionHelper(contents, context)));
}

// static
ContentsPermissionHelper* ContentsPermissionHelper::FromWebContents(
    const engine::WebContents* contents) {
  return contents ? static_cast<ContentsPermissionHelper*>(
                        contents->GetUserData(&kPermissionHelperKey))
                  : nullptr;
}

ContentsPermissionHelper::ContentsPermissionHelper(
    engine::WebContents* contents,
    EmbedderBrowserContext* context)
    : contents_(contents->GetWeakPtr()), context_(context) {}

ContentsPermissionHelper::~ContentsPermissionHelper() = default;

void ContentsPermissionHelper::RequestPermission(
    engine::RenderFrameHost* frame,
    engine::PermissionType type,
    PermissionReply reply,
    engine::GenericValue::Dict details) {
  engine::WebContents* contents = contents_.get();
  EmbedderBrowserContext* context =
      context_ ? context_ : EmbedderBrowserContext::GetDefault();
  if (!contents || !context) {
    std::move(reply).Run(false);
    return;
  }
  context->GetPermissionManager()->RequestWithDetails(
      type, frame, contents->GetLastCommittedUrl(), /*user_gesture=*/false,
      std::move(details),
      engine::BindOnce(
          [](PermissionReply reply, EmbedderPermissionManager::Status status) {
            std::move(reply).Run(status ==
                                 EmbedderPermissionManager::Status::kGranted);
          },
          std::move(reply)));
}

void ContentsPermissionHelper::RequestFullscreenPermission(
    engine::RenderFrameHost* frame,
    PermissionReply reply) {
  RequestPermission(frame, engine::PermissionType::kFullscreen,
                    std::move(reply));
}

void ContentsPermissionHelper::RequestPointerLockPermission(
    bool user_gesture,
    bool last_unlocked_by_target,
    PermissionReply reply) {
  RequestMainFramePermission(engine::PermissionType::kPointerLock,
                             std::move(reply));
}

void ContentsPermissionHelper::RequestKeyboardLockPermission(
    bool escape_key_locked,
    PermissionReply reply) {
  RequestMainFramePermission(engine::PermissionType::kKeyboardLock,
                             std::move(reply));
}

void ContentsPermissionHelper::RequestMainFramePermission(
    engine::PermissionType type,
    PermissionReply reply) {
  engine::WebContents* contents = contents_.get();
  if (!contents) {
    std::move(reply).Run(false);
    return;
  }
  RequestPermission(
      contents->GetPrimaryMainFrame(), type,
      engine::BindOnce(
          [](engine::WeakPtr<engine::WebContents> contents,
             PermissionReply reply, bool granted) {
            if (contents)
              std::move(reply).Run(granted);
          },
          contents_, std::move(reply)));
}

}  // namespace vornelle
