// The interface of a request body's stream element: whoever produces the body
// writes it into a data pipe it is given, and reports the total size once it
// knows it (usually at the end of the stream), so a reader can tell a complete
// body from a truncated one.
#ifndef ENGINE_NET_CHUNKED_DATA_PIPE_GETTER_H_
#define ENGINE_NET_CHUNKED_DATA_PIPE_GETTER_H_

#include <cstdint>
#include <tuple>

#include "engine/ipc/data_pipe.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct ChunkedDataPipeGetter {
  static constexpr char kName[] = "vornelle.net.ChunkedDataPipeGetter";
};

struct ChunkedDataPipeGetSizeParams {
  static constexpr auto Fields() { return std::make_tuple(); }
};

// `status` is 0 (kNetOk) with the total byte count in `size`, or a negative
// network error code (the stream failed; `size` means nothing then).
struct ChunkedDataPipeSizeReply {
  int32_t status = 0;
  uint64_t size = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ChunkedDataPipeSizeReply::status),
                           ipc::RecordField(&ChunkedDataPipeSizeReply::size));
  }
};

struct ChunkedDataPipeStartReadingParams {
  ipc::DataPipeProducer producer;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&ChunkedDataPipeStartReadingParams::producer));
  }
};

// Asked once per reader; the getter may answer long after, when the stream has
// ended.
using ChunkedDataPipeGetSize = ipc::CallMethod<ChunkedDataPipeGetter,
                                               0x5A1E0C01,
                                               ChunkedDataPipeGetSizeParams,
                                               ChunkedDataPipeSizeReply>;
// The getter writes the body into `producer`, from the start.
using ChunkedDataPipeStartReading =
    ipc::OneWayMethod<ChunkedDataPipeGetter,
                      0x5A1E0C02,
                      ChunkedDataPipeStartReadingParams>;

}  // namespace engine

#endif  // ENGINE_NET_CHUNKED_DATA_PIPE_GETTER_H_
