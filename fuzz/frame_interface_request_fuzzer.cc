// Fuzz target: the interface requests a renderer's frame sends the main
// process (FrameHostChannel.GetInterface and GetAssociatedInterface), as the
// main process decodes and checks them. Besides not crashing:
// - a request that decodes re-encodes to bytes that decode to the same
//   encoding again;
// - a request the main process would serve has a name of 1 to
//   kMaxNameBytes letters, digits, '.', '_' or '-', and an end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/record_codec.h"

namespace {

auto Encode(engine::InterfaceRequestRecord& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::InterfaceRequestRecord record;
  if (!engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                 &record)) {
    return 0;
  }
  // No handle table: no end can decode.
  CHECK(!record.end.is_valid());
  if (engine::FrameInterfaceBinderMap::IsValidName(record.name)) {
    CHECK(!record.name.empty() &&
          record.name.size() <= engine::FrameInterfaceBinderMap::kMaxNameBytes);
    for (char c : record.name)
      CHECK(IsNameByte(c)) << "a served name holds byte " << int(c);
  }
  auto first = Encode(record);
  engine::InterfaceRequestRecord again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded request's encoding does not decode: " << error;
  CHECK(again.name == record.name);
  CHECK(Encode(again) == first) << "re-encoding changes a request";
  return 0;
}
