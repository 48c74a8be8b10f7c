// Fuzz target: a renderer's answer to FrameControl.ExecuteScript as the main
// process decodes and checks it. The first byte says whether the call asked
// for a value, the rest is the reply's wire form. Besides not crashing:
// - a reply that decodes re-encodes to bytes that decode to the same
//   encoding again;
// - a reply the check accepts keeps its promises: a value only on success
//   and when asked for, starting with the clone envelope's tag; a failure
//   always says why.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/execute_script_reply_check.h"
#include "engine/ipc/record_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const bool want_result = data[0] & 1;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  engine::ExecuteScriptReplyRecord reply;
  if (!engine::ipc::DecodeRecord(bytes, {}, &reply))
    return 0;
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, reply);
  auto first = encoder.TakeBytes();
  engine::ExecuteScriptReplyRecord again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded reply's encoding does not decode: " << error;
  engine::ipc::RecordEncoder encoder_again;
  engine::ipc::EncodeRecord(encoder_again, again);
  CHECK(encoder_again.TakeBytes() == first) << "re-encoding changes a reply";

  if (engine::CheckExecuteScriptReply(reply, want_result) != nullptr)
    return 0;
  if (reply.succeeded) {
    if (!reply.value.empty()) {
      CHECK(want_result) << "a value that was not asked for";
      CHECK(reply.value.size() >= 2 &&
            reply.value[0] == engine::kScriptResultEnvelopeTag)
          << "a value that is no clone message";
    }
  } else {
    CHECK(reply.value.empty()) << "a failure with a value";
    CHECK(!reply.error.empty()) << "a failure without a reason";
  }
  return 0;
}
