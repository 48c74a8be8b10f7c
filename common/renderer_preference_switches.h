// The switches through which the main process gives a renderer its pages'
// runtime preferences (read in the renderer by RendererWebPreferences). One
// renderer serves one browsing instance, so its pages share them.
#ifndef COMMON_RENDERER_PREFERENCE_SWITCHES_H_
#define COMMON_RENDERER_PREFERENCE_SWITCHES_H_

namespace vornelle {

// The runtime's scripts of a page run in isolated world 999, the page's own
// in world 0.
inline constexpr char kContextIsolationSwitch[] = "context-isolation";
// Pages of a renderer that is not sandboxed get Node.
inline constexpr char kNodeIntegrationSwitch[] = "node-integration";
// Sub-frames are equipped like the main frame.
inline constexpr char kNodeIntegrationInSubFramesSwitch[] =
    "node-integration-in-subframes";
// Dedicated workers of the renderer's pages get Node (renderers that are not
// sandboxed only).
inline constexpr char kNodeInWorkersSwitch[] = "node-integration-in-worker";
// The page may use the embedder's guest-view element.
inline constexpr char kGuestViewTagSwitch[] = "guest-view-tag";
// Absolute paths of the preload scripts, in run order, separated by
// kPreloadPathSeparator.
inline constexpr char kPreloadScriptsSwitch[] = "preload-scripts";
inline constexpr char kPreloadPathSeparator = ':';

}  // namespace vornelle

#endif  // COMMON_RENDERER_PREFERENCE_SWITCHES_H_
