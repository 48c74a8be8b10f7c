// Fuzz target: the chosen-file records a renderer sends the main process
// (FrameFileHost's form submission with its parts, and a read of a chosen
// file), as the main process decodes them. Besides not crashing: a record
// that decodes re-encodes to bytes that decode to the same encoding again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_file_host.h"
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
  engine::FormSubmissionRecord submission;
  if (engine::ipc::DecodeRecord(bytes, {}, &submission))
    CheckRoundTrip(submission);
  engine::ChosenFileReadRecord read;
  if (engine::ipc::DecodeRecord(bytes, {}, &read))
    CheckRoundTrip(read);
  return 0;
}
