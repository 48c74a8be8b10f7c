// EngineWebPreferences: how a page behaves, as the main process decides it
// for a web contents (WebContents::GetWebPreferences, which the browser
// client adjusts through OverrideWebPreferences) and sends to the page's
// renderer in RendererControl.UpdatePagePreferences before the page's first
// commit. The defaults are an engine's with no embedder.
#ifndef ENGINE_CONTENT_INTERFACES_ENGINE_WEB_PREFERENCES_H_
#define ENGINE_CONTENT_INTERFACES_ENGINE_WEB_PREFERENCES_H_

#include <cstdint>
#include <string>
#include <tuple>

#include "engine/ipc/record_codec.h"

namespace engine {

// The colour scheme a page's `prefers-color-scheme` reports.
enum class PreferredColorScheme : int32_t {
  kDark = 0,
  kLight = 1,
  kMaxValue = kLight,
};

struct EngineWebPreferences {
  // Page scripts run (off: <script> elements are neither fetched nor run).
  bool javascript_enabled = true;
  // The same-origin checks apply to the page's loads.
  bool web_security_enabled = true;
  bool plugins_enabled = false;
  // document.execCommand('paste') reads the clipboard.
  bool dom_paste_enabled = false;
  // Page script may write the clipboard without a user gesture.
  bool javascript_can_access_clipboard = false;
  // <a ping> sends its pings.
  bool hyperlink_auditing_enabled = true;
  bool local_storage_enabled = true;
  bool databases_enabled = true;
  // A file: document may read any origin / other file: URLs.
  bool allow_universal_access_from_file_urls = false;
  bool allow_file_access_from_file_urls = false;
  bool webgl1_enabled = true;
  bool webgl2_enabled = true;
  // An https page may load http sub-resources.
  bool allow_running_insecure_content = false;
  // The system asks for forced colours (high contrast).
  bool forced_colors = false;
  PreferredColorScheme preferred_color_scheme = PreferredColorScheme::kLight;
  // The page's zoom range the user may pinch within.
  double default_minimum_page_scale_factor = 1.0;
  double default_maximum_page_scale_factor = 4.0;
  // The embedder's own page preferences, opaque to the engine: the embedder's
  // renderer side reads them with the rest.
  std::string embedder_preferences;
  // The page's frames ask their content-settings client's browser-permission
  // answer before they run script, load images or use storage
  // (web_content_settings_client.h).
  bool content_needs_browser_permission = false;

  bool operator==(const EngineWebPreferences&) const = default;

  static constexpr auto Fields() {
    using R = EngineWebPreferences;
    return std::make_tuple(
        ipc::RecordField(&R::javascript_enabled),
        ipc::RecordField(&R::web_security_enabled),
        ipc::RecordField(&R::plugins_enabled),
        ipc::RecordField(&R::dom_paste_enabled),
        ipc::RecordField(&R::javascript_can_access_clipboard),
        ipc::RecordField(&R::hyperlink_auditing_enabled),
        ipc::RecordField(&R::local_storage_enabled),
        ipc::RecordField(&R::databases_enabled),
        ipc::RecordField(&R::allow_universal_access_from_file_urls),
        ipc::RecordField(&R::allow_file_access_from_file_urls),
        ipc::RecordField(&R::webgl1_enabled),
        ipc::RecordField(&R::webgl2_enabled),
        ipc::RecordField(&R::allow_running_insecure_content),
        ipc::RecordField(&R::forced_colors),
        ipc::RecordField(&R::preferred_color_scheme),
        ipc::RecordField(&R::default_minimum_page_scale_factor),
        ipc::RecordField(&R::default_maximum_page_scale_factor),
        ipc::RecordField(&R::embedder_preferences),
        ipc::RecordField(&R::content_needs_browser_permission));
  }
};

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_ENGINE_WEB_PREFERENCES_H_
