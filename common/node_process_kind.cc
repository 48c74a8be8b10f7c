// Names of the Node process kinds.
#include "common/node_process_kind.h"

#include "engine/base/check.h"

namespace vornelle {

// Maps each kind to a string literal, so the returned view stays valid for the whole process; a
// value outside the enum reaches NOTREACHED.
std::string_view NodeProcessKindName(NodeProcessKind kind) {
  switch (kind) {
    case NodeProcessKind::kBrowser:
      return "browser";
    case NodeProcessKind::kRenderer:
      return "renderer";
    case NodeProcessKind::kUtility:
      return "utility";
    case NodeProcessKind::kWorker:
      return "worker";
  }
  NOTREACHED();
}

}  // namespace vornelle
