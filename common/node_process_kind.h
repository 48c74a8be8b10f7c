// The four kinds of Node embedding: which thread of which process runs the
// environment.
#ifndef COMMON_NODE_PROCESS_KIND_H_
#define COMMON_NODE_PROCESS_KIND_H_

#include <cstdint>
#include <string_view>

namespace vornelle {

enum class NodeProcessKind : int32_t {
  kBrowser = 0,   // the main process's UI thread
  kRenderer = 1,  // a renderer's main thread, for pages that use Node
  kUtility = 2,   // a utility process that runs Node
  kWorker = 3,    // a renderer's worker thread that runs Node
};

// "browser", "renderer", "utility", "worker": process.type and the middle of
// the kind's initialisation bundle id.
std::string_view NodeProcessKindName(NodeProcessKind kind);

}  // namespace vornelle

#endif  // COMMON_NODE_PROCESS_KIND_H_
