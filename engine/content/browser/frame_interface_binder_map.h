// FrameInterfaceBinderMap: the interfaces a frame's renderer may ask the main
// process for by name, each with the binder that serves a request. A frame
// host has two (the interfaces of FrameHostChannel.GetInterface, which the
// browser client fills in RegisterFrameBinders, and those of
// GetAssociatedInterface, filled in RegisterFrameAssociatedBinders), made
// when its renderer first asks. A name the map lacks is not served: the
// request's end is closed, so the renderer sees its pipe disconnect.
//
// Ownership: owned by its frame host, so a binder only ever runs while its
// frame exists. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_FRAME_INTERFACE_BINDER_MAP_H_
#define ENGINE_CONTENT_BROWSER_FRAME_INTERFACE_BINDER_MAP_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

class RenderFrameHost;

class FrameInterfaceBinderMap {
 public:
  // Binds `end` (valid) for `frame`, the frame that asked.
  using Binder =
      RepeatingCallback<void(RenderFrameHost* frame, ipc::ScopedEndpoint end)>;

  // Longest interface name a request may carry.
  static constexpr size_t kMaxNameBytes = 256;

  FrameInterfaceBinderMap();
  FrameInterfaceBinderMap(const FrameInterfaceBinderMap&) = delete;
  FrameInterfaceBinderMap& operator=(const FrameInterfaceBinderMap&) = delete;
  ~FrameInterfaceBinderMap();

  // Adds `binder` under `name`. A name already present keeps its first
  // binder; so does a name that could never be asked for (IsValidName) or a
  // null binder: false, nothing added.
  bool Add(std::string name, Binder binder);
  bool Has(std::string_view name) const;
  // The names in the order they were added.
  std::vector<std::string> GetNames() const;

  // Runs the binder of `name` for `frame` with `end`; false, and `end`
  // closed, when the map has none.
  bool TryBind(RenderFrameHost* frame,
               std::string_view name,
               ipc::ScopedEndpoint end) const;

  // An interface name as one arrives from a renderer: 1 to kMaxNameBytes of
  // ASCII letters, digits, '.', '_' and '-'.
  static bool IsValidName(std::string_view name);

 private:
  std::vector<std::pair<std::string, Binder>> binders_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_FRAME_INTERFACE_BINDER_MAP_H_
