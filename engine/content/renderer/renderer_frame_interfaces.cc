// The frames' interfaces the main process asks for.
#include <map>
#include <string>
#include <utility>

#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

// Main thread only.
std::map<std::string, RendererFrame::AssociatedInterfaceBinder>& Binders() {
  static auto* binders =
      new std::map<std::string, RendererFrame::AssociatedInterfaceBinder>();
  return *binders;
}

}  // namespace

// static
void RendererFrame::SetAssociatedInterfaceBinder(
    const std::string& name,
    AssociatedInterfaceBinder binder) {
  if (binder)
    Binders()[name] = std::move(binder);
  else
    Binders().erase(name);
}

void RendererFrame::OnGetAssociatedInterface(
    FrameInterfaceRequestRecord record) {
  auto it = Binders().find(record.name);
  if (it == Binders().end() || !record.end.is_valid())
    return;  // the end closes here
  it->second.Run(this, std::move(record.end));
}

}  // namespace engine
