// The browser client's page hooks: which renderer a site may share, the
// pages' preferences, the loader factories of their navigations and
// sub-resources, the interfaces their frames get, and the throttles every
// navigation passes.
#include <string_view>
#include <utility>

#include "browser/embedder_browser_client.h"
#include "browser/net/vpak_file_url_loader.h"
#include "browser/web_contents_preferences.h"
#include "common/embedder_schemes.h"
#include "common/fuses.h"
#include "engine/base/named_threads.h"
#include "engine/content/browser/navigation_throttle.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/engine_web_preferences.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "engine/views/engine_native_theme.h"

namespace vornelle {

namespace {

// What a renderer may hold: ordinary pages, or extension pages.
enum class ProcessPrivilege {
  kStandard = 0,
  kExtension = 3,
};

// `site` is "scheme://host" or "scheme:"; anything without a scheme is an
// ordinary site.
ProcessPrivilege SitePrivilege(std::string_view site) {
  const size_t colon = site.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return ProcessPrivilege::kStandard;
  return site.substr(0, colon) == kExtensionScheme
             ? ProcessPrivilege::kExtension
             : ProcessPrivilege::kStandard;
}

// No extension is ever loaded into a renderer yet, so every renderer holds
// ordinary pages.
ProcessPrivilege RendererPrivilege(int process_id) {
  return ProcessPrivilege::kStandard;
}

// The archive-aware file factory over the engine's file loader, both under
// `policy`.
engine::scoped_refptr<engine::UrlLoaderFactory> ArchiveAwareFileFactory(
    engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
    const engine::FileReadPolicy& policy) {
  engine::scoped_refptr<engine::SingleThreadTaskRunner> io =
      engine::GetTaskRunnerForRole(engine::ThreadRole::kIO);
  if (!io)
    return nullptr;
  if (!file_factory)
    file_factory = engine::MakeRefCounted<engine::FileUrlLoaderFactory>(io, policy);
  SchemeLoaderFactoryMap factories;
  RegisterFileSchemeLoaderFactory(&factories, io, std::move(file_factory),
                                  policy);
  return factories["file"];
}

void AddSlot(const EmbedderBrowserClient::FrameInterfaceSlot& slot,
             engine::FrameInterfaceBinderMap* binders) {
  if (!slot.interface_name.empty() && slot.binder)
    binders->Add(slot.interface_name, slot.binder);
}

// Whether `frame` is the primary main frame of its web contents (a
// speculative host on its way to become it counts: it is the same frame).
bool IsPrimaryMainFrame(engine::RenderFrameHost* frame) {
  engine::WebContents* contents = frame->GetWebContents();
  auto* host = dynamic_cast<engine::RenderFrameHostImpl*>(frame);
  return contents && host &&
         host->frame_tree_node() == contents->GetPrimaryFrameTree();
}

bool SubFramesTalkToMainScript(engine::RenderFrameHost* frame) {
  const WebContentsPreferences* page =
      WebContentsPreferences::FromWebContents(frame->GetWebContents());
  return page && page->node_in_subframes();
}

}  // namespace

void EmbedderBrowserClient::RegisterFrameAssociatedBinders(
    engine::RenderFrameHost* frame,
    engine::FrameInterfaceBinderMap* binders) {
  const FrameInterfaceSlots& slots = frame_interface_slots_;
  // Sub-frames talk to the application's main script only when their page
  // integrates them.
  if (IsPrimaryMainFrame(frame) || SubFramesTalkToMainScript(frame))
    AddSlot(slots.renderer_ipc, binders);
  AddSlot(slots.frame_utility, binders);
  AddSlot(slots.autofill_driver, binders);
  AddSlot(slots.extension_frame_host, binders);
  AddSlot(slots.print_manager_host, binders);
  AddSlot(slots.document_viewer_host, binders);
}

void EmbedderBrowserClient::RegisterFrameBinders(
    engine::RenderFrameHost* frame,
    engine::FrameInterfaceBinderMap* binders) {
  const FrameInterfaceSlots& slots = frame_interface_slots_;
  AddSlot(slots.network_hints, binders);
  AddSlot(slots.badge_service, binders);
  auto* host = dynamic_cast<engine::RenderFrameHostImpl*>(frame);
  if (slots.extension_frame_binders && frame->GetWebContents() && host &&
      host->GetLastCommittedUrl().SchemeIs(kExtensionScheme)) {
    slots.extension_frame_binders.Run(frame, binders);
  }
}

bool EmbedderBrowserClient::IsSuitableProcessForSite(int process_id,
                                                     const std::string& site) {
  return SitePrivilege(site) == RendererPrivilege(process_id);
}

void EmbedderBrowserClient::OverrideWebPreferences(
    engine::WebContents* contents,
    engine::EngineWebPreferences* preferences) {
  const bool file_scheme = IsBuildFuseSet(BuildFuse::kRuntimeFileScheme);
  preferences->javascript_enabled = true;
  preferences->web_security_enabled = true;
  preferences->plugins_enabled = true;
  preferences->dom_paste_enabled = false;
  preferences->javascript_can_access_clipboard = true;
  preferences->hyperlink_auditing_enabled = false;
  preferences->local_storage_enabled = true;
  preferences->databases_enabled = true;
  preferences->allow_universal_access_from_file_urls = file_scheme;
  preferences->allow_file_access_from_file_urls = file_scheme;
  preferences->webgl1_enabled = true;
  preferences->webgl2_enabled = true;
  preferences->allow_running_insecure_content = false;
  preferences->default_minimum_page_scale_factor = 1.0;
  preferences->default_maximum_page_scale_factor = 1.0;
  const engine::EngineNativeTheme* theme = engine::GetNativeThemeInstance();
  preferences->forced_colors = theme->InForcedColorsMode();
  preferences->preferred_color_scheme =
      theme->ShouldUseDarkColors() ? engine::PreferredColorScheme::kDark
                                   : engine::PreferredColorScheme::kLight;
  // The page options of the contents (made before it: its record is not
  // attached yet while it is being made).
  WebContentsPreferences* page = WebContentsPreferences::FromWebContents(contents);
  if (!page)
    page = WebContentsPreferences::ForContentsBeingMade();
  if (page)
    page->ApplyToEngine(preferences);
}

engine::scoped_refptr<engine::UrlLoaderFactory>
EmbedderBrowserClient::CreateNavigationLoaderFactory(
    const std::string& scheme,
    int frame_tree_node_id,
    const engine::FileReadPolicy& file_policy) {
  // Without the fuse the engine's own file loader serves file: navigations.
  if (scheme != "file" || !IsBuildFuseSet(BuildFuse::kRuntimeFileScheme))
    return nullptr;
  return ArchiveAwareFileFactory(nullptr, file_policy);
}

void EmbedderBrowserClient::RegisterSubresourceLoaderFactories(
    int process_id,
    int routing_id,
    const engine::FileReadPolicy& file_policy,
    engine::LoaderFactoryMap* factories) {
  if (!engine::RenderProcessHost::FromId(process_id))
    return;
  engine::RenderFrameHost* frame =
      engine::FindFrameHostByRoutingId(process_id, routing_id);
  engine::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  // A page whose web security is off may read files even when it is no file
  // document; what it reads stays inside its renderer's grants.
  const bool file_access_allowed =
      contents && !contents->GetWebPreferences().web_security_enabled;
  if (!IsBuildFuseSet(BuildFuse::kRuntimeFileScheme))
    return;
  auto file_entry = factories->find("file");
  if (file_entry == factories->end() && !file_access_allowed)
    return;
  engine::scoped_refptr<engine::UrlLoaderFactory> file_factory =
      file_entry != factories->end() ? file_entry->second : nullptr;
  if (engine::scoped_refptr<engine::UrlLoaderFactory> archive_aware =
          ArchiveAwareFileFactory(std::move(file_factory), file_policy)) {
    (*factories)["file"] = std::move(archive_aware);
  }
}

std::vector<std::unique_ptr<engine::NavigationThrottle>>
EmbedderBrowserClient::CreateNavigationThrottles(
    engine::NavigationHandle* navigation) {
  std::vector<std::unique_ptr<engine::NavigationThrottle>> throttles;
  const NavigationThrottleMaker* const makers[] = {
      &navigation_throttle_slots_.embedder_navigation_throttle,
      &navigation_throttle_slots_.extension_navigation_throttle,
      &navigation_throttle_slots_.document_viewer_frame_throttle,
      &navigation_throttle_slots_.document_viewer_stream_throttle,
  };
  for (const NavigationThrottleMaker* maker : makers) {
    if (!*maker)
      continue;
    if (std::unique_ptr<engine::NavigationThrottle> throttle =
            maker->Run(navigation)) {
      throttles.push_back(std::move(throttle));
    }
  }
  return throttles;
}

}  // namespace vornelle
