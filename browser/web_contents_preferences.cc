// Page options of a web contents: reading them, the sandbox rule, and what
// they set in the engine's page preferences.
#include "browser/web_contents_preferences.h"

#include <utility>

#include "common/api/color_string.h"
#include "common/renderer_preference_switches.h"
#include "engine/base/command_line.h"
#include "engine/base/logging.h"
#include "engine/base/native_path.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/engine_web_preferences.h"

namespace vornelle {

namespace {

// The key the record hangs under on its engine contents.
const int kWebContentsPreferencesKey = 0;

// See ScopedNewContentsPreferences.
WebContentsPreferences* g_preferences_being_made = nullptr;

// Writes `out` only when the key holds a boolean. An absent key or a value of another type leaves
// the field with the value it had before the call.
void ReadBool(const engine::GenericValue::Dict& options,
              const char* key,
              bool* out) {
  if (std::optional<bool> value = options.FindBool(key))
    *out = *value;
}

}  // namespace

WebContentsPreferences::WebContentsPreferences(
    const engine::GenericValue::Dict& options) {
  Merge(options);
}

WebContentsPreferences::~WebContentsPreferences() = default;

// static
WebContentsPreferences* WebContentsPreferences::Attach(
    engine::WebContents* contents,
    std::unique_ptr<WebContentsPreferences> preferences) {
  // The raw pointer is taken before the move, since `preferences` is empty afterwards. The
  // contents owns the record from the next line on, so the caller must not delete what is
  // returned.
  WebContentsPreferences* attached = preferences.get();
  // The key's address, not its value, identifies the slot, so FromWebContents() has to pass the
  // same variable to find the record.
  contents->SetUserData(&kWebContentsPreferencesKey, std::move(preferences));
  return attached;
}

// static
WebContentsPreferences* WebContentsPreferences::FromWebContents(
    const engine::WebContents* contents) {
  if (!contents)
    return nullptr;
  return static_cast<WebContentsPreferences*>(
      contents->GetUserData(&kWebContentsPreferencesKey));
}

// static
WebContentsPreferences* WebContentsPreferences::ForContentsBeingMade() {
  return g_preferences_being_made;
}

// Remembers the record that was current and puts its own in place. The pointer is not owned, so
// `preferences` must stay alive as long as the scope does.
ScopedNewContentsPreferences::ScopedNewContentsPreferences(
    WebContentsPreferences* preferences)
    : previous_(g_preferences_being_made) {
  g_preferences_being_made = preferences;
}

// Puts back the outer record, or null for the outermost scope. Scopes must end in the reverse
// order of their making, otherwise the end of an older one would bring back the wrong pointer.
ScopedNewContentsPreferences::~ScopedNewContentsPreferences() {
  g_preferences_being_made = previous_;
}

void WebContentsPreferences::Reset() {
  preload_path_.clear();
  allow_plugins_ = false;
  node_in_pages_ = false;
  node_in_subframes_ = false;
  node_in_workers_ = false;
  // Unset differs from false: only an unset value lets IsSandboxed() decide from the Node options.
  sandbox_.reset();
  run_in_isolated_world_ = true;
  javascript_ = true;
  webgl_ = true;
  web_security_ = true;
  allow_running_insecure_content_ = false;
  block_new_windows_ = false;
  background_color_.reset();
  bypass_window_shortcuts_ = false;
  local_script_path_.reset();
  // A policy chosen through SetImageAnimationPolicy() is lost on Merge(), which reads no option
  // that would set it again.
  image_animation_policy_ = 0;
}

void WebContentsPreferences::Merge(const engine::GenericValue::Dict& options) {
  namespace o = page_options;
  Reset();
  if (const std::string* preload = options.FindString(o::kPreload)) {
    // A relative preload would be found from wherever the process happens
    // to stand: only absolute paths are taken.
    if (engine::NativePath(*preload).IsAbsolute())
      preload_path_ = *preload;
    else
      LOG(ERROR) << "The preload option must be an absolute path: " << *preload;
  }
  ReadBool(options, o::kPlugins, &allow_plugins_);
  ReadBool(options, o::kNode, &node_in_pages_);
  ReadBool(options, o::kNodeInSubframes, &node_in_subframes_);
  ReadBool(options, o::kNodeInWorkers, &node_in_workers_);
  if (std::optional<bool> sandbox = options.FindBool(o::kSandbox))
    sandbox_ = *sandbox;
  ReadBool(options, o::kIsolation, &run_in_isolated_world_);
  ReadBool(options, o::kJavascript, &javascript_);
  ReadBool(options, o::kWebgl, &webgl_);
  ReadBool(options, o::kWebSecurity, &web_security_);
  // Pages without web security may load insecure content unless told not
  // to.
  if (std::optional<bool> insecure =
          options.FindBool(o::kAllowRunningInsecureContent)) {
    allow_running_insecure_content_ = *insecure;
  } else if (!web_security_) {
    // Depends on `webSecurity` having been read above. With `webSecurity` false and the
    // insecure-content key absent or not a boolean the result is true; an explicit false in that
    // key keeps it false.
    allow_running_insecure_content_ = true;
  }
  ReadBool(options, o::kBlockNewWindows, &block_new_windows_);
  ReadBool(options, o::kContentPermissionChecks, &content_permission_checks_);
  // A colour text wins over `transparent`.
  if (options.FindBool(o::kTransparent).value_or(false))
    background_color_ = 0;
  if (const std::string* color = options.FindString(o::kBackgroundColor))
    background_color_ = ParseColorString(*color);
  ReadBool(options, o::kBypassWindowShortcuts, &bypass_window_shortcuts_);
  if (const std::string* path = options.FindString(o::kLocalScriptPath)) {
    if (engine::NativePath(*path).IsAbsolute())
      local_script_path_ = *path;
    else
      LOG(ERROR) << "The localScriptPath option must be an absolute path: "
                 << *path;
  }
  // Must come after the reading, since the snapshot copies the fields and the sandbox result as
  // they stand at this point.
  SaveLastPreferences();
}

// static
std::optional<int32_t> WebContentsPreferences::ImageAnimationPolicyFromName(
    const std::string& name) {
  static constexpr const char* kPolicies[] = {"animate", "animateOnce",
                                              "noAnimation"};
  // The position in the array is the policy value, so the order of the names matters:
  // "animateOnce" sits at index 1 and gives 1. The bound 3 must follow the array's length.
  for (int32_t i = 0; i < 3; ++i) {
    if (name == kPolicies[i])
      return i;
  }
  return std::nullopt;
}

bool WebContentsPreferences::SetImageAnimationPolicy(const std::string& name) {
  std::optional<int32_t> policy = ImageAnimationPolicyFromName(name);
  if (!policy)
    return false;
  image_animation_policy_ = *policy;
  return true;
}

bool WebContentsPreferences::IsSandboxed() const {
  // An explicit option ends the decision: `node` true with `sandbox` true is sandboxed, and
  // `sandbox` false alone is not.
  if (sandbox_)
    return *sandbox_;
  if (node_in_pages_)
    return false;
  return !node_in_workers_;
}

// Keeps the values after defaults and rules were applied, not the raw options. The sandbox entry
// is the answer of IsSandboxed(), so it is there even when the option was not given.
void WebContentsPreferences::SaveLastPreferences() {
  namespace o = page_options;
  engine::GenericValue::Dict last;
  last.Set(o::kNode, node_in_pages_);
  last.Set(o::kNodeInSubframes, node_in_subframes_);
  last.Set(o::kSandbox, IsSandboxed());
  last.Set(o::kIsolation, run_in_isolated_world_);
  last.Set(o::kJavascript, javascript_);
  last.Set(o::kBlockNewWindows, block_new_windows_);
  last.Set(o::kWebSecurity, web_security_);
  last.Set(o::kAllowRunningInsecureContent, allow_running_insecure_content_);
  last.Set(o::kPreload, preload_path_);
  last_preferences_ = std::move(last);
}

// The Node fields are copied as the options gave them, even for a sandboxed page: `node` and
// `sandbox` both true give a record with both true. Only together with `sandboxed` do they tell
// what AppendRendererSwitches() grants.
PagePreferencesRecord WebContentsPreferences::ToPageRecord() const {
  PagePreferencesRecord record;
  record.run_in_isolated_world = run_in_isolated_world_;
  record.node_in_pages = node_in_pages_;
  record.node_in_workers = node_in_workers_;
  record.node_in_subframes = node_in_subframes_;
  record.allow_plugins = allow_plugins_;
  record.sandboxed = IsSandboxed();
  record.preload_path = preload_path_;
  return record;
}

void WebContentsPreferences::AppendRendererSwitches(
    engine::ProcessCommandLine* command_line) const {
  const bool sandboxed = IsSandboxed();
  // The switch may already be on the command line; the check keeps it from being added twice.
  if (!sandboxed && !command_line->HasSwitch(engine::switches::kNoSandbox))
    command_line->AppendSwitch(engine::switches::kNoSandbox);
  if (run_in_isolated_world_)
    command_line->AppendSwitch(kContextIsolationSwitch);
  // With `node` and `sandbox` both true the renderer gets no Node switch, although ToPageRecord()
  // still reports node_in_pages.
  if (!sandboxed && node_in_pages_)
    command_line->AppendSwitch(kNodeIntegrationSwitch);
  if (!sandboxed && node_in_workers_)
    command_line->AppendSwitch(kNodeInWorkersSwitch);
  // Sub-frames get the runtime's side of the page (Node, or the sandboxed
  // bundle and the preloads) as the main frame does.
  if (node_in_subframes_)
    command_line->AppendSwitch(kNodeIntegrationInSubFramesSwitch);
  if (!preload_path_.empty()) {
    if (preload_path_.find(kPreloadPathSeparator) != std::string::npos) {
      // The switch lists paths apart by this character: such a path would
      // reach the renderer as other paths.
      LOG(ERROR) << "The preload script " << preload_path_
                 << " is not run: its path holds '" << kPreloadPathSeparator
                 << "'";
    } else {
      command_line->AppendSwitchNative(kPreloadScriptsSwitch, preload_path_);
    }
  }
}

// Copies the values as they are at the time of the call, so a later Merge() reaches `preferences`
// only through another call.
void WebContentsPreferences::ApplyToEngine(
    engine::EngineWebPreferences* preferences) const {
  preferences->javascript_enabled = javascript_;
  preferences->webgl1_enabled = webgl_;
  preferences->webgl2_enabled = webgl_;
  preferences->web_security_enabled = web_security_;
  preferences->allow_running_insecure_content = allow_running_insecure_content_;
  preferences->plugins_enabled = allow_plugins_;
  preferences->content_needs_browser_permission = content_permission_checks_;
  // The page record travels encoded in a single field of the engine's preferences;
  // DecodePagePreferences() turns it back into an equal record.
  preferences->embedder_preferences = EncodePagePreferences(ToPageRecord());
}

}  // namespace vornelle
