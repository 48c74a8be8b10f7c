// The runtime's views delegate: which native widget each widget gets.
#include "browser/ui/embedder_views_delegate.h"

namespace vornelle {

EmbedderViewsDelegate::EmbedderViewsDelegate() = default;
EmbedderViewsDelegate::~EmbedderViewsDelegate() = default;

void EmbedderViewsDelegate::OnBeforeWidgetInit(
    engine::Widget::InitParams* params) {
  using Type = engine::Widget::Type;
  if (params->desktop_window_tree_host ||
      params->native_widget == engine::Widget::NativeWidgetKind::kChild) {
    return;
  }
  // Top-level windows keep their own window even when owned (a dialog
  // over its parent); menus and tooltips must float above everything.
  const bool top_level =
      params->type == Type::kWindow || params->type == Type::kWindowFrameless ||
      params->type == Type::kMenu || params->type == Type::kTooltip;
  if (params->parent && !top_level)
    params->native_widget = engine::Widget::NativeWidgetKind::kChild;
}

}  // namespace vornelle
