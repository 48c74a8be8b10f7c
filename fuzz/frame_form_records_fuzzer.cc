// Fuzz target: the form and file-chooser records a renderer sends the main
// process (FrameHostChannel.BeginNavigation with a form's method and body
// or a frame's srcdoc text, RunFileChooser), as the main process decodes
// them. Besides not crashing: a record that decodes re-encodes to bytes
// that decode to the same encoding again, and a chooser's mode is in range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_file_chooser.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/record_codec.h"

namespace {

template <typename Record>
auto Encode(Record& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

template <typename Record>
void CheckRoundTrip(Record& record) {
  auto first = Encode(record);
  Record again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded record's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a record";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  engine::BeginNavigationRecord navigation;
  if (engine::ipc::DecodeRecord(bytes, {}, &navigation))
    CheckRoundTrip(navigation);
  engine::FileChooserRecord chooser;
  if (engine::ipc::DecodeRecord(bytes, {}, &chooser)) {
    CHECK(int(chooser.mode) >= 0 &&
          chooser.mode <= engine::FileChooserMode::kMaxValue);
    CheckRoundTrip(chooser);
  }
  return 0;
}
