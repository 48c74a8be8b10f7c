// A frame's interface binders by name.
#include "engine/content/browser/frame_interface_binder_map.h"

namespace engine {

FrameInterfaceBinderMap::FrameInterfaceBinderMap() = default;
FrameInterfaceBinderMap::~FrameInterfaceBinderMap() = default;

// static
bool FrameInterfaceBinderMap::IsValidName(std::string_view name) {
  // The limit counts bytes and is inclusive: a name of 256 passes, one of 257 fails.
  if (name.empty() || name.size() > kMaxNameBytes)
    return false;
  for (char c : name) {
    // Spelled-out ASCII ranges keep the answer independent of the locale; a byte of a multi-byte
    // UTF-8 character matches none of them, so such a name is refused.
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                         c == '-';
    if (!allowed)
      return false;
  }
  return true;
}

bool FrameInterfaceBinderMap::Add(std::string name, Binder binder) {
  // All checks come before the moves, and `Has` keeps names unique, which lets the lookups stop at
  // their first match.
  if (!binder || !IsValidName(name) || Has(name))
    return false;
  binders_.emplace_back(std::move(name), std::move(binder));
  return true;
}

bool FrameInterfaceBinderMap::Has(std::string_view name) const {
  for (const auto& [known, binder] : binders_) {
    if (known == name)
      return true;
  }
  return false;
}

std::vector<std::string> FrameInterfaceBinderMap::GetNames() const {
  std::vector<std::string> names;
  for (const auto& [name, binder] : binders_)
    names.push_back(name);
  return names;
}

bool FrameInterfaceBinderMap::TryBind(RenderFrameHost* frame,
                                      std::string_view name,
                                      ipc::ScopedEndpoint end) const {
  for (const auto& [known, binder] : binders_) {
    if (known == name) {
      // `end` is moved only on a match, so a failed lookup leaves it whole until the return below.
      binder.Run(frame, std::move(end));
      return true;
    }
  }
  return false;  // `end` goes out of scope here: the renderer sees it close
}

}  // namespace engine
