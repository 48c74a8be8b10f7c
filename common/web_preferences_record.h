// PagePreferencesRecord: the runtime's own preferences of one page, as the
// main process decides them from the page options of a window or web
// contents (browser/web_contents_preferences.h) and as the renderer side
// reads them. The main process encodes the record into the engine's page
// preferences (EngineWebPreferences::embedder_preferences), so every renderer
// the page lives in gets it with the engine's own preferences, before the
// page's first commit.
//
// Threading: a plain value; any thread.
#ifndef COMMON_WEB_PREFERENCES_RECORD_H_
#define COMMON_WEB_PREFERENCES_RECORD_H_

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/ipc/record_codec.h"

namespace vornelle {

struct PagePreferencesRecord {
  // The runtime's page scripts (the preload) run in a world of their own,
  // apart from the page's scripts (page option `isolation`).
  bool run_in_isolated_world = true;
  // The page option `windowMode` is "hidden-page" (see mode_word_match in
  // WebContentsPreferences).
  bool mode_word_match = false;
  // The page is a guest whose embedder's window is hidden or minimized.
  bool hidden_page = false;
  // The page paints off screen (no native window shows it).
  bool offscreen = false;
  // Node in the page's main frame (page option `node`).
  bool node_in_pages = false;
  // Node in the page's workers (page option `nodeInWorkers`).
  bool node_in_workers = false;
  // Node in the page's sub-frames (page option `nodeInSubframes`).
  bool node_in_subframes = false;
  // Reserved page flag, true unless the page option `pageFlag` says false.
  bool page_flag_true = true;
  // Plug-in objects are created (page option `plugins`).
  bool allow_plugins = false;
  // The runtime's extra script bundle runs in the page's world when a
  // frame's script context is made (page option `extraWorldBundle`).
  bool extra_world_bundle = false;
  // The renderer runs sandboxed (the sandbox rule of the page options:
  // `sandbox` when given, else off with `node`, else off with
  // `nodeInWorkers`, else on).
  bool sandboxed = true;
  // Absolute path of the preload script (page option `preload`); empty for
  // none.
  std::string preload_path;

  bool operator==(const PagePreferencesRecord&) const = default;

  static constexpr auto Fields() {
    using R = PagePreferencesRecord;
    return std::make_tuple(engine::ipc::RecordField(&R::run_in_isolated_world),
                           engine::ipc::RecordField(&R::mode_word_match),
                           engine::ipc::RecordField(&R::hidden_page),
                           engine::ipc::RecordField(&R::offscreen),
                           engine::ipc::RecordField(&R::node_in_pages),
                           engine::ipc::RecordField(&R::node_in_workers),
                           engine::ipc::RecordField(&R::node_in_subframes),
                           engine::ipc::RecordField(&R::page_flag_true),
                           engine::ipc::RecordField(&R::allow_plugins),
                           engine::ipc::RecordField(&R::extra_world_bundle),
                           engine::ipc::RecordField(&R::sandboxed),
                           engine::ipc::RecordField(&R::preload_path));
  }
};

// The record's bytes, as they travel in the engine's page preferences.
std::string EncodePagePreferences(const PagePreferencesRecord& record);
// The record of `bytes`; nullopt for bytes that hold no valid record (an
// empty text too: a page made without the runtime's preferences).
std::optional<PagePreferencesRecord> DecodePagePreferences(
    std::string_view bytes);

}  // namespace vornelle

#endif  // COMMON_WEB_PREFERENCES_RECORD_H_
