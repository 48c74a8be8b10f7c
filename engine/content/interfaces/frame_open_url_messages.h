// A page asks for a URL to be opened somewhere other than the frame it is
// in: a link with a target no frame of the page has ("_blank"), or a link
// clicked with a modifier that asks for a new page. Method of
// FrameHostChannel (frame -> main process).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_OPEN_URL_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_OPEN_URL_MESSAGES_H_

#include <cstdint>
#include <string>
#include <tuple>

#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct OpenUrlRecord {
  // Absolute, resolved by the frame's document. The main process checks it
  // (an invalid URL, or a file from a document that is no file, is forged).
  std::string url;
  // A WindowOpenDisposition other than kUnknown; any other value is forged.
  int32_t disposition = 0;
  static constexpr auto Fields() {
    using R = OpenUrlRecord;
    return std::make_tuple(ipc::RecordField(&R::url),
                           ipc::RecordField(&R::disposition));
  }
};

namespace frame_host_channel {

// clang-format off
using OpenUrl = ipc::OneWayMethod<FrameHostChannel, 0x4C1D4200, OpenUrlRecord>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_OPEN_URL_MESSAGES_H_
