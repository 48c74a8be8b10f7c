// FramePageResources: what a frame's document declares about the page for
// the main process to show beside it: its icon candidates (<link rel=icon>
// and the touch icons) and its theme colour (<meta name=theme-color>). The
// renderer binds it with RendererFrame::GetAssociatedBrowserInterface and
// sends a record when what the document declares changed; the main process
// serves it (render_frame_host_page_resources.cc), checks every record
// (CheckFaviconCandidates, CheckThemeColor) and ends a renderer whose record
// breaks the limits below.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_PAGE_RESOURCES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_PAGE_RESOURCES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct FramePageResources {
  static constexpr char kName[] = "vornelle.content.FramePageResources";
};

// A renderer sends at most this many candidates (it keeps the first ones in
// tree order); a longer list is forged.
inline constexpr size_t kMaxFaviconCandidates = 64;
// The longest candidate URL (bytes of its canonical form).
inline constexpr size_t kMaxFaviconUrlBytes = 2u << 20;
// The longest type text and the most sizes of one candidate.
inline constexpr size_t kMaxFaviconTypeBytes = 256;
inline constexpr size_t kMaxFaviconSizes = 32;

enum class FaviconIconType : int32_t {
  kInvalid = 0,
  // rel="icon" or "shortcut icon".
  kFavicon = 1,
  // rel="apple-touch-icon".
  kTouchIcon = 2,
  // rel="apple-touch-icon-precomposed".
  kTouchPrecomposedIcon = 3,
  kMaxValue = kTouchPrecomposedIcon,
};

// One size of a candidate's sizes attribute: width and height in pixels,
// both 0 for "any".
struct FaviconSizeRecord {
  int32_t width = 0;
  int32_t height = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&FaviconSizeRecord::width),
                           ipc::RecordField(&FaviconSizeRecord::height));
  }
};

// One <link> of the document: its href resolved against the document's base
// URL (an http(s), data: or file: URL in canonical form), its type attribute
// and its sizes.
struct FaviconCandidate {
  std::string url;
  FaviconIconType icon_type = FaviconIconType::kFavicon;
  std::string mime_type;
  std::vector<FaviconSizeRecord> sizes;
  static constexpr auto Fields() {
    using R = FaviconCandidate;
    return std::make_tuple(
        ipc::RecordField(&R::url), ipc::RecordField(&R::icon_type),
        ipc::RecordField(&R::mime_type), ipc::RecordField(&R::sizes));
  }
};

// The candidates of the document `navigation_id` committed, in tree order.
struct FaviconCandidatesRecord {
  int64_t navigation_id = 0;
  std::vector<FaviconCandidate> candidates;
  static constexpr auto Fields() {
    using R = FaviconCandidatesRecord;
    return std::make_tuple(ipc::RecordField(&R::navigation_id),
                           ipc::RecordField(&R::candidates));
  }
};

// The document's theme colour: ARGB when `has_color`, else none (and
// `color` 0).
struct ThemeColorRecord {
  int64_t navigation_id = 0;
  bool has_color = false;
  uint32_t color = 0;
  static constexpr auto Fields() {
    using R = ThemeColorRecord;
    return std::make_tuple(ipc::RecordField(&R::navigation_id),
                           ipc::RecordField(&R::has_color),
                           ipc::RecordField(&R::color));
  }
};

namespace frame_page_resources {

// clang-format off
// After the document was parsed when it declares any, then each time the
// list changed.
using UpdateFaviconCandidates =
    ipc::OneWayMethod<FramePageResources, 0x4C1D3D00, FaviconCandidatesRecord>;
// After the document was parsed, then each time the colour changed.
using DidChangeThemeColor =
    ipc::OneWayMethod<FramePageResources, 0x4C1D3D01, ThemeColorRecord>;
// clang-format on

}  // namespace frame_page_resources

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_PAGE_RESOURCES_H_
