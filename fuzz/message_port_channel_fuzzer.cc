// Fuzz target: the messages one message port sends its peer
// (MessagePortChannel.PostMessage), as the receiving port decodes them; the
// peer may be in another process. Besides not crashing: a message that
// decodes re-encodes to bytes that decode to the same encoding again, and
// without a handle table it carries no usable port.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/message_port_channel.h"
#include "engine/ipc/record_codec.h"

namespace {

auto Encode(engine::PortMessageRecord& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::PortMessageRecord record;
  if (!engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                 &record)) {
    return 0;
  }
  for (const engine::ipc::ScopedEndpoint& port : record.ports)
    CHECK(!port.is_valid()) << "a port came out of no handle";
  auto first = Encode(record);
  engine::PortMessageRecord again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded message's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a message";
  return 0;
}
