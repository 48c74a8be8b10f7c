// SubresourceLoaderChannel: how a committed document loads its
// sub-resources (scripts first). The main process makes one per commit,
// bound to the committing process's rights, and sends it in
// FrameControl.CommitNavigation; the renderer calls it from its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_SUBRESOURCE_LOADER_CHANNEL_H_
#define ENGINE_CONTENT_INTERFACES_SUBRESOURCE_LOADER_CHANNEL_H_

#include <cstdint>
#include <string>
#include <tuple>

#include "engine/ipc/data_pipe.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct SubresourceLoaderChannel {
  static constexpr char kName[] = "vornelle.content.SubresourceLoader";
};

// What the resource is for.
enum class SubresourceDestination : int32_t {
  kScript = 0,
  kStyle = 1,
  kImage = 2,
  kFetch = 3,
  kMaxValue = kFetch,
};

struct SubresourceRequestRecord {
  // Absolute, resolved by the document against its base.
  std::string url;
  SubresourceDestination destination = SubresourceDestination::kScript;
  static constexpr auto Fields() {
    using R = SubresourceRequestRecord;
    return std::make_tuple(ipc::RecordField(&R::url),
                           ipc::RecordField(&R::destination));
  }
};

struct SubresourceResponseRecord {
  // 0, or the negative net error the load failed with (then no body).
  int32_t net_error = 0;
  int32_t http_status = 0;
  std::string mime_type;
  std::string charset;
  // The body, closed after its last byte (invalid on failure).
  ipc::DataPipeConsumer body;
  static constexpr auto Fields() {
    using R = SubresourceResponseRecord;
    return std::make_tuple(
        ipc::RecordField(&R::net_error), ipc::RecordField(&R::http_status),
        ipc::RecordField(&R::mime_type), ipc::RecordField(&R::charset),
        ipc::RecordField(&R::body));
  }
};

namespace subresource_loader_channel {

// Answers once the response head is in (the body follows in its pipe).
using Load = ipc::CallMethod<SubresourceLoaderChannel,
                             0x4C1D1101,
                             SubresourceRequestRecord,
                             SubresourceResponseRecord>;

}  // namespace subresource_loader_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_SUBRESOURCE_LOADER_CHANNEL_H_
