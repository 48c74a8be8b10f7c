// WebContentsPreferences: the page options of one web contents (the `page`
// options of a browsing window or web contents view), read once from the
// options dictionary and kept for the life of the engine contents. The
// browser client writes them into the engine's page preferences (and the
// runtime's own page record that the renderer side reads); the web contents
// object reads single fields.
//
// Ownership: user data of the engine contents (Attach()), dies with it; a
// record made before its contents exists (the options constructor of the web
// contents object) is kept by its maker until then. Threading: UI thread.
#ifndef BROWSER_WEB_CONTENTS_PREFERENCES_H_
#define BROWSER_WEB_CONTENTS_PREFERENCES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/web_preferences_record.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/values.h"

namespace engine {
class ProcessCommandLine;
class WebContents;
struct EngineWebPreferences;
}  // namespace engine

namespace vornelle {

// The option keys (lowerCamelCase, as script writes them). A key whose value
// has the wrong type counts as absent.
namespace page_options {
// clang-format off
inline constexpr char kPreload[] = "preload";
inline constexpr char kNode[] = "node";
inline constexpr char kNodeInSubframes[] = "nodeInSubframes";
inline constexpr char kNodeInWorkers[] = "nodeInWorkers";
inline constexpr char kSandbox[] = "sandbox";
inline constexpr char kIsolation[] = "isolation";
inline constexpr char kPlugins[] = "plugins";
inline constexpr char kJavascript[] = "javascript";
inline constexpr char kWebgl[] = "webgl";
inline constexpr char kWebSecurity[] = "webSecurity";
inline constexpr char kAllowRunningInsecureContent[] = "allowRunningInsecureContent";
inline constexpr char kBlockNewWindows[] = "blockNewWindows";
inline constexpr char kTransparent[] = "transparent";
inline constexpr char kBackgroundColor[] = "backgroundColor";
inline constexpr char kPartition[] = "partition";
inline constexpr char kVisible[] = "visible";
inline constexpr char kBypassWindowShortcuts[] = "bypassWindowShortcuts";
inline constexpr char kLocalScriptPath[] = "localScriptPath";
inline constexpr char kContentPermissionChecks[] = "contentPermissionChecks";
// clang-format on
}  // namespace page_options

class WebContentsPreferences : public engine::SupportsUserData::Data {
 public:
  // Reads `options` (see Merge()).
  explicit WebContentsPreferences(const engine::GenericValue::Dict& options);
  WebContentsPreferences(const WebContentsPreferences&) = delete;
  WebContentsPreferences& operator=(const WebContentsPreferences&) = delete;
  ~WebContentsPreferences() override;

  // Hangs `preferences` on `contents` (replacing a record it had).
  static WebContentsPreferences* Attach(
      engine::WebContents* contents,
      std::unique_ptr<WebContentsPreferences> preferences);
  // The record of `contents`; null for null or a contents without one.
  static WebContentsPreferences* FromWebContents(
      const engine::WebContents* contents);

  // The record of the contents being made inside the innermost live
  // ScopedNewContentsPreferences (its page preferences are computed before
  // the record can hang on it), or null.
  static WebContentsPreferences* ForContentsBeingMade();

  // Forgets every option (back to the defaults), then reads `options`.
  // Earlier options are not combined with the new ones.
  void Merge(const engine::GenericValue::Dict& options);

  // The sandbox rule: `sandbox` when given; otherwise off with `node`, else
  // off with `nodeInWorkers`, else on.
  bool IsSandboxed() const;

  // The runtime's own page record as the renderer side reads it.
  PagePreferencesRecord ToPageRecord() const;
  // Writes the engine's page preferences and the page record into
  // `preferences`.
  void ApplyToEngine(engine::EngineWebPreferences* preferences) const;
  // Writes what the page's renderer must know before it starts (which
  // renderer client it runs, its worlds, Node, the preload) as switches of
  // its command line (common/renderer_preference_switches.h). A renderer
  // that is sandboxed gets no Node, whatever the options say.
  void AppendRendererSwitches(engine::ProcessCommandLine* command_line) const;

  // The options as last applied (the values that decide the page's
  // powers), under their option keys.
  const engine::GenericValue::Dict& last_preferences() const {
    return last_preferences_;
  }

  // Whether the page's keys skip the owner window's shortcuts.
  bool bypass_window_shortcuts() const { return bypass_window_shortcuts_; }
  void set_bypass_window_shortcuts(bool bypass) {
    bypass_window_shortcuts_ = bypass;
  }
  // The absolute path the localScriptPath option named; unset without one.
  const std::optional<std::string>& local_script_path() const {
    return local_script_path_;
  }
  // How the page's animated images play: 0 animate, 1 once, 2 not at all.
  int32_t image_animation_policy() const { return image_animation_policy_; }
  // "animate", "animateOnce" or "noAnimation"; false, with nothing changed,
  // for any other text.
  bool SetImageAnimationPolicy(const std::string& name);
  // The policy value `name` names, or none.
  static std::optional<int32_t> ImageAnimationPolicyFromName(
      const std::string& name);

  bool block_new_windows() const { return block_new_windows_; }
  // Whether the page's sub-frames talk to the main script as its main frame
  // does (nodeInSubframes).
  bool node_in_subframes() const { return node_in_subframes_; }
  // An ARGB colour; unset for the kind's default.
  const std::optional<uint32_t>& background_color() const {
    return background_color_;
  }
  void set_background_color(std::optional<uint32_t> color) {
    background_color_ = color;
  }

 private:
  void Reset();
  void SaveLastPreferences();

  std::string preload_path_;
  bool allow_plugins_ = false;
  bool node_in_pages_ = false;
  bool node_in_subframes_ = false;
  bool node_in_workers_ = false;
  std::optional<bool> sandbox_;
  bool run_in_isolated_world_ = true;
  bool javascript_ = true;
  bool webgl_ = true;
  bool web_security_ = true;
  bool allow_running_insecure_content_ = false;
  // The frames ask the permission check before they run script, load
  // images or use storage.
  bool content_permission_checks_ = false;
  bool block_new_windows_ = false;
  std::optional<uint32_t> background_color_;
  bool bypass_window_shortcuts_ = false;
  std::optional<std::string> local_script_path_;
  int32_t image_animation_policy_ = 0;
  engine::GenericValue::Dict last_preferences_;
};

// While it lives, ForContentsBeingMade() answers `preferences`: wrapped
// around the creation of an engine contents. Nests.
class ScopedNewContentsPreferences {
 public:
  explicit ScopedNewContentsPreferences(WebContentsPreferences* preferences);
  ScopedNewContentsPreferences(const ScopedNewContentsPreferences&) = delete;
  ScopedNewContentsPreferences& operator=(const ScopedNewContentsPreferences&) =
      delete;
  ~ScopedNewContentsPreferences();

 private:
  WebContentsPreferences* const previous_;
};

}  // namespace vornelle

#endif  // BROWSER_WEB_CONTENTS_PREFERENCES_H_
