// What every fuzz target of a renderer-sent record checks: bytes that decode
// give a record whose encoding decodes again and encodes to the same bytes.
#ifndef FUZZ_RECORD_ROUND_TRIP_H_
#define FUZZ_RECORD_ROUND_TRIP_H_

#include <cstdint>
#include <span>
#include <utility>

#include "engine/base/check.h"
#include "engine/ipc/record_codec.h"

namespace fuzz {

template <typename R>
auto EncodeRecordBytes(R& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

// False when `bytes` do not decode as an R; else `*out` is the record, after
// the round trip was checked.
template <typename R>
bool DecodeAndCheckRoundTrip(std::span<const uint8_t> bytes, R* out) {
  R record;
  if (!engine::ipc::DecodeRecord(bytes, {}, &record))
    return false;
  auto first = EncodeRecordBytes(record);
  R again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded record's encoding does not decode: " << error;
  CHECK(EncodeRecordBytes(again) == first) << "re-encoding changes a record";
  *out = std::move(record);
  return true;
}

}  // namespace fuzz

#endif  // FUZZ_RECORD_ROUND_TRIP_H_
