// WebContentSettingsClient: what a frame's embedder answers when the engine
// asks whether the frame's document may use a capability: run its scripts,
// load its images, use its storage (web storage and document.cookie).
//
// The engine's rule (AllowsContentUse):
// - storage needs AllowsByOrigin;
// - when the page's preferences put its content under the browser's
//   permission (EngineWebPreferences::content_needs_browser_permission),
//   every use also needs AllowsByBrowserPermission.
// A frame without a client is allowed everything. A refused script is
// neither fetched nor run, a refused image fails (its error event), refused
// storage throws a SecurityError and a refused cookie reads "".
//
// Ownership: the embedder's; it outlives its frame's questions (it clears
// itself from the frame before it goes). Threading: the renderer main
// thread.
#ifndef ENGINE_CONTENT_RENDERER_WEB_CONTENT_SETTINGS_CLIENT_H_
#define ENGINE_CONTENT_RENDERER_WEB_CONTENT_SETTINGS_CLIENT_H_

namespace engine {

enum class WebContentUse { kScript, kImage, kStorage };

class WebContentSettingsClient {
 public:
  virtual ~WebContentSettingsClient() = default;
  virtual bool AllowsByOrigin(WebContentUse use) = 0;
  virtual bool AllowsByBrowserPermission(WebContentUse use) = 0;
};

// The engine's rule above for `client` (null: allowed) of a page whose
// preferences say `needs_browser_permission`.
bool AllowsContentUse(WebContentSettingsClient* client,
                      bool needs_browser_permission,
                      WebContentUse use);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_WEB_CONTENT_SETTINGS_CLIENT_H_
