// The browser client's permission paths: a page's notification request and
// a page's navigation to a URL opened outside the runtime.
#include <string>
#include <tuple>
#include <utility>

#include "browser/contents_permission_helper.h"
#include "browser/embedder_browser_client.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/thread_pool.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/os/os_shell.h"

namespace vornelle {

void EmbedderBrowserClient::RequestNotificationPermission(
    engine::RenderFrameHost* frame,
    engine::OnceCallback<void(bool granted)> callback) {
  ContentsPermissionHelper* helper = ContentsPermissionHelper::FromWebContents(
      frame ? frame->GetWebContents() : nullptr);
  if (!helper) {
    std::move(callback).Run(false);
    return;
  }
  helper->RequestNotificationPermission(frame, std::move(callback));
}

namespace {

// Runs after the navigation hook has returned: asks the page's permission
// helper, then hands a granted URL to the desktop shell on the pool (the
// opener gets it as one argument, never through a shell).
void AskToOpenExternal(engine::CanonicalUrl url,
                       engine::WeakPtr<engine::WebContents> weak_contents,
                       int frame_tree_node_id) {
  engine::WebContents* contents = weak_contents.get();
  ContentsPermissionHelper* helper =
      ContentsPermissionHelper::FromWebContents(contents);
  if (!helper)
    return;
  engine::RenderFrameHost* frame =
      contents->FindFrameByFrameTreeNodeId(frame_tree_node_id);
  if (!frame)
    frame = contents->GetPrimaryMainFrame();
  std::string spec = url.spec();
  helper->RequestOpenExternalPermission(
      frame, url,
      engine::BindOnce(
          [](std::string spec, bool granted) {
            if (!granted)
              return;
            engine::ThreadPool::PostTask(
                FROM_HERE, {engine::MayBlock()},
                engine::BindOnce(
                    [](std::string spec) {
                      std::ignore = engine::OsShell::Get()->OpenExternal(
                          spec, engine::NativePath());
                    },
                    std::move(spec)));
          },
          std::move(spec)));
}

}  // namespace

bool EmbedderBrowserClient::OpenExternalProtocolUrl(
    const engine::CanonicalUrl& url,
    engine::WebContents* contents,
    int frame_tree_node_id) {
  if (!contents || !engine::SingleThreadTaskRunner::HasCurrentDefault())
    return false;
  engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce(&AskToOpenExternal, url,
                                  contents->GetWeakPtr(), frame_tree_node_id));
  return true;
}

}  // namespace vornelle
