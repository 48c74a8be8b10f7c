// Accessibility as the toolkit keeps it: the node data a view describes itself
// with, and the events views announce (recorded by the views delegate).
#ifndef ENGINE_VIEWS_ACCESSIBILITY_H_
#define ENGINE_VIEWS_ACCESSIBILITY_H_

#include <cstdint>
#include <string>

namespace engine {

// Roles. The numbers are fixed (the runtime sets some of them by number);
// never renumber.
// clang-format off
enum class AxRole : int32_t {
  kNone = 0,
  kButton = 1,
  kStaticText = 2,
  kImage = 3,
  kPane = 4,
  kGroup = 5,
  kMenu = 6,
  kMenuItem = 7,
  kMenuItemCheckBox = 8,
  kMenuItemRadio = 9,
  kSplitter = 10,
  kWindow = 11,
  kClient = 12,
  kTitleBar = 13,
  kDialog = 14,
  kMenuListPopup = 122,
  kMenuBar = 123,
  kMenuListOption = 124,
  kPopUpButton = 137,
};

enum class AxEvent : int32_t {
  kNone = 0,
  kFocus = 1,
  kBlur = 2,
  kNameChanged = 3,
  kValueChanged = 4,
  kStateChanged = 5,
  kMenuStart = 6,
  kMenuEnd = 7,
  kMenuPopupStart = 8,
  kMenuPopupEnd = 9,
  kSelection = 10,
  kAlert = 11,
  kChildrenChanged = 12,
};

// State bits of AxNodeData::state.
enum AxState : uint32_t {
  kAxStateNone = 0,
  kAxStateFocusable = 1 << 0,
  kAxStateFocused = 1 << 1,
  kAxStateInvisible = 1 << 2,
  kAxStateDisabled = 1 << 3,
  kAxStateHasPopup = 1 << 4,
  kAxStateExpanded = 1 << 5,
  kAxStateChecked = 1 << 6,
};
// clang-format on

struct AxNodeData {
  AxRole role = AxRole::kNone;
  std::u16string name;
  std::u16string description;
  std::u16string value;
  uint32_t state = kAxStateNone;

  bool HasState(AxState bit) const { return (state & bit) != 0; }
  void AddState(AxState bit) { state |= bit; }
};

}  // namespace engine

#endif  // ENGINE_VIEWS_ACCESSIBILITY_H_
