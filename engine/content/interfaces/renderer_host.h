// RendererHost: what a renderer tells the main process. The renderer binds it
// by name at start; the main process serves it on its UI thread.
#ifndef ENGINE_CONTENT_INTERFACES_RENDERER_HOST_H_
#define ENGINE_CONTENT_INTERFACES_RENDERER_HOST_H_

#include <tuple>

#include "engine/content/interfaces/child_process_control.h"
#include "engine/ipc/interface_method.h"

namespace engine {

struct RendererHost {
  static constexpr char kName[] = "vornelle.content.RendererHost";
};

namespace renderer_host {

// The renderer's thread runs and its client's start hooks have run.
using Ready =
    ipc::OneWayMethod<RendererHost, 0x4C1D0B01, ChildControlEmptyRecord>;

}  // namespace renderer_host

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_RENDERER_HOST_H_
