// Page state bytes: one record of the IPC record codec behind a version.
#include "engine/content/interfaces/page_state.h"

#include <span>
#include <tuple>
#include <vector>

#include "engine/ipc/record_codec.h"

namespace engine {
namespace {

// Converts a PageState to a byte string and back through a private record that adds a version,
// which the encoder stamps and the decoder requires.
constexpr int32_t kPageStateVersion = 1;

struct PageStateRecord {
  int32_t version = 0;
  int64_t document_sequence_number = 0;
  std::string url;
  std::optional<std::string> history_state;
  static constexpr auto Fields() {
    using R = PageStateRecord;
    // Both directions use this one field list, so a change here changes the stored bytes; version
    // stays first, where page_state_test.cc patches it.
    return std::make_tuple(ipc::RecordField(&R::version),
                           ipc::RecordField(&R::document_sequence_number),
                           ipc::RecordField(&R::url),
                           ipc::RecordField(&R::history_state));
  }
};

}  // namespace

std::string EncodePageState(const PageState& state) {
  PageStateRecord record;
  record.version = kPageStateVersion;
  record.document_sequence_number = state.document_sequence_number;
  record.url = state.url;
  record.history_state = state.history_state;
  ipc::RecordEncoder encoder;
  ipc::EncodeRecord(encoder, record);
  auto bytes = encoder.TakeBytes();
  // The explicit length matters: the bytes may contain zeros, and a string built from the pointer
  // alone would stop at the first.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<PageState> DecodePageState(std::string_view bytes) {
  if (bytes.empty())
    return std::nullopt;
  PageStateRecord record;
  // The version is compared only once decoding succeeds; a record that decodes with version 2
  // still yields nullopt.
  if (!ipc::DecodeRecord(
          std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
          {}, &record) ||
      record.version != kPageStateVersion) {
    return std::nullopt;
  }
  PageState state;
  state.url = std::move(record.url);
  // An absent state stays absent, distinct from an empty string.
  state.history_state = std::move(record.history_state);
  state.document_sequence_number = record.document_sequence_number;
  return state;
}

}  // namespace engine
