// Fuzz target: the records a renderer decodes from the main process on the
// runtime's page channels: the messages and heap-snapshot request of
// RendererChannel, the answer to a page's request, and the engine's request
// to bind an interface of a frame. The first byte picks the record, the rest
// is its wire form. Besides not crashing, a record that decodes re-encodes
// to bytes that decode to the same encoding again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/api/renderer_channel_interface.h"
#include "common/api/renderer_ipc_interface.h"
#include "engine/content/interfaces/frame_associated_interfaces.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      vornelle::RendererDeliverParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 1: {
      vornelle::RendererDeliverWithPortsParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 2: {
      vornelle::RendererHeapSnapshotParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 3: {
      vornelle::RendererReplyParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    default: {
      engine::FrameInterfaceBindRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
  }
  return 0;
}
