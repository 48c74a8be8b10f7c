// What the engine tells the page's host when a page asks for a context menu:
// where and on what the menu was asked for, and what the menu may offer.
#ifndef ENGINE_CONTENT_COMMON_CONTEXT_MENU_PARAMS_H_
#define ENGINE_CONTENT_COMMON_CONTEXT_MENU_PARAMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/context_menu_media_type.h"
#include "engine/content/common/form_control_type.h"
#include "engine/content/common/menu_source_type.h"
#include "engine/content/common/referrer_policy.h"
#include "engine/geometry/rect.h"

namespace engine {

class RenderFrameHost;

// Bits of ContextMenuParams::edit_flags: what an editable element allows now.
enum ContextMenuEditFlags : int32_t {
  kContextMenuCanUndo = 1 << 0,
  kContextMenuCanRedo = 1 << 1,
  kContextMenuCanCut = 1 << 2,
  kContextMenuCanCopy = 1 << 3,
  kContextMenuCanPaste = 1 << 4,
  kContextMenuCanDelete = 1 << 5,
  kContextMenuCanSelectAll = 1 << 6,
  kContextMenuCanTranslate = 1 << 7,
  kContextMenuCanEditRichly = 1 << 8,
};

// Bits of ContextMenuParams::media_flags: the state of the media element.
enum ContextMenuMediaFlags : int32_t {
  kContextMenuMediaInError = 1 << 0,
  kContextMenuMediaPaused = 1 << 1,
  kContextMenuMediaMuted = 1 << 2,
  kContextMenuMediaLoop = 1 << 3,
  kContextMenuMediaCanSave = 1 << 4,
  kContextMenuMediaHasAudio = 1 << 5,
  kContextMenuMediaCanToggleControls = 1 << 6,
  kContextMenuMediaControls = 1 << 7,
  kContextMenuMediaCanPrint = 1 << 8,
  kContextMenuMediaCanRotate = 1 << 9,
  kContextMenuMediaCanPictureInPicture = 1 << 10,
  kContextMenuMediaPictureInPicture = 1 << 11,
  kContextMenuMediaCanLoop = 1 << 12,
};

// A value record; owned by whoever shows the menu.
struct ContextMenuParams {
  // The frame the menu was asked for (not owned; may be null, and may be gone
  // by the time script looks).
  RenderFrameHost* frame_host = nullptr;
  // In the view's coordinates.
  int32_t x = 0;
  int32_t y = 0;
  CanonicalUrl link_url;
  std::u16string link_text;
  CanonicalUrl page_url;
  CanonicalUrl frame_url;
  // The source of the media (or image) under the pointer.
  CanonicalUrl src_url;
  ContextMenuMediaType media_type = ContextMenuMediaType::kNone;
  int32_t media_flags = 0;  // ContextMenuMediaFlags
  bool has_image_contents = false;
  bool is_editable = false;
  int32_t edit_flags = 0;  // ContextMenuEditFlags
  std::u16string selection_text;
  std::u16string title_text;
  std::u16string alt_text;
  std::u16string suggested_filename;
  std::u16string misspelled_word;
  Rect selection_rect;
  std::vector<std::u16string> dictionary_suggestions;
  bool spellcheck_enabled = false;
  std::string frame_charset;
  ReferrerPolicy referrer_policy = ReferrerPolicy::kDefault;
  std::optional<FormControlType> form_control_type;
  MenuSourceType source_type = MenuSourceType::kNone;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTEXT_MENU_PARAMS_H_
