// Fuzz target: the records of the runtime's renderer-to-browser interface
// (RendererIpcInterface: messages, invocations, synchronous messages, host
// messages and messages with ports) as the main process decodes them. The
// first byte picks the record, the rest are its bytes. Besides not
// crashing: a record that decodes re-encodes to bytes that decode to the
// same encoding again, and without a handle table a ports message carries
// no usable port.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/api/renderer_ipc_interface.h"
#include "engine/base/check.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // SendMessage, InvokeWithReply and SendMessageSync.
      vornelle::RendererMessageParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 1: {
      vornelle::RendererHostMessageParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 2: {
      vornelle::RendererPortMessageParams record;
      if (fuzz::DecodeAndCheckRoundTrip(bytes, &record)) {
        for (const engine::ipc::ScopedEndpoint& port : record.message.ports)
          CHECK(!port.is_valid()) << "a port came out of no handle";
      }
      break;
    }
  }
  return 0;
}
