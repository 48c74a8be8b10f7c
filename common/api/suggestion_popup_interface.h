// The two per-frame interfaces of a text field's suggestion list (the
// options of the datalist an <input list> names):
// - SuggestionPopupHost, renderer to main process: show the list at the
//   field's place, or hide it. The renderer asks for it by kName through the
//   frame's associated interfaces; the frame's AutofillDriver serves it.
// - SuggestionSink, main process to renderer: the user chose a value; the
//   frame's DatalistSuggestionAgent writes it into the focused field. While
//   the user moves through the rows, the selected row's value is previewed
//   in the field (its suggested value, never its value) and the preview is
//   cleared when the selection leaves the rows.
//
// Every record a renderer sends is checked by the main process
// (ValidateShowSuggestionsParams) before it is used.
#ifndef COMMON_API_SUGGESTION_POPUP_INTERFACE_H_
#define COMMON_API_SUGGESTION_POPUP_INTERFACE_H_

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace vornelle {

struct SuggestionPopupHostInterface {
  static constexpr char kName[] = "vornelle.SuggestionPopupHost";
};

struct SuggestionSinkInterface {
  static constexpr char kName[] = "vornelle.SuggestionSink";
};

// The most suggestions one list carries, and the longest value or label
// (UTF-16 code units); the renderer trims to these and the main process
// refuses more.
inline constexpr size_t kMaxSuggestions = 512;
inline constexpr size_t kMaxSuggestionLength = 1024;

struct HideSuggestionsParams {
  static constexpr auto Fields() { return std::make_tuple(); }
};

struct ShowSuggestionsParams {
  // The field's box in the page's view (DIPs).
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::vector<std::u16string> values;
  // One per value; an empty label shows none.
  std::vector<std::u16string> labels;
  static constexpr auto Fields() {
    using R = ShowSuggestionsParams;
    return std::make_tuple(engine::ipc::RecordField(&R::x),
                           engine::ipc::RecordField(&R::y),
                           engine::ipc::RecordField(&R::width),
                           engine::ipc::RecordField(&R::height),
                           engine::ipc::RecordField(&R::values),
                           engine::ipc::RecordField(&R::labels));
  }
};

// Why a show record from a renderer is refused, or null when it is sound: a
// negative size, more than kMaxSuggestions values or labels, or a string
// longer than kMaxSuggestionLength. Coordinates that are not finite or do
// not fit an integer are not refused: the popup converts them (NaN to 0,
// the rest saturating).
const char* ValidateShowSuggestionsParams(const ShowSuggestionsParams& params);

struct AcceptSuggestionParams {
  std::u16string value;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&AcceptSuggestionParams::value));
  }
};

// The value of the row the user selected, shown in the field as a preview.
struct PreviewSuggestionParams {
  std::u16string value;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&PreviewSuggestionParams::value));
  }
};

struct ClearPreviewParams {
  static constexpr auto Fields() { return std::make_tuple(); }
};

namespace suggestion_popup {

// clang-format off
using HidePopup = engine::ipc::OneWayMethod<
    SuggestionPopupHostInterface, 0x4C1D5A01, HideSuggestionsParams>;
using ShowPopup = engine::ipc::OneWayMethod<
    SuggestionPopupHostInterface, 0x4C1D5A02, ShowSuggestionsParams>;
using AcceptSuggestion = engine::ipc::OneWayMethod<
    SuggestionSinkInterface, 0x4C1D5A03, AcceptSuggestionParams>;
using PreviewSuggestion = engine::ipc::OneWayMethod<
    SuggestionSinkInterface, 0x4C1D5A04, PreviewSuggestionParams>;
using ClearPreviewedSuggestion = engine::ipc::OneWayMethod<
    SuggestionSinkInterface, 0x4C1D5A05, ClearPreviewParams>;
// clang-format on

}  // namespace suggestion_popup

}  // namespace vornelle

#endif  // COMMON_API_SUGGESTION_POPUP_INTERFACE_H_
