// Reading and writing the framed size and header records of an archive.
#include "common/archive/archive_framing.h"

#include <endian.h>

#include <cstring>
#include <limits>

namespace vornelle {

namespace {

uint32_t ReadUint32(const char* data) {
  uint32_t value;
  std::memcpy(&value, data, sizeof(value));
  return le32toh(value);
}

void AppendUint32(std::string* out, uint32_t value) {
  value = htole32(value);
  out->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The payload of a framed record, or std::nullopt when its framing is refused:
// the payload must begin after the length word, at a multiple of 4, and inside
// the record.
std::optional<std::string_view> RecordPayload(std::string_view record) {
  if (record.size() < sizeof(uint32_t))
    return std::nullopt;
  const uint32_t payload_length = ReadUint32(record.data());
  if (payload_length > record.size())
    return std::nullopt;
  const size_t payload_start = record.size() - payload_length;
  if (payload_start == 0 || payload_start % 4 != 0)
    return std::nullopt;
  return record.substr(payload_start);
}

}  // namespace

std::optional<uint32_t> ParseArchiveSizeRecord(std::string_view record) {
  if (record.size() != kArchiveSizeRecordLength)
    return std::nullopt;
  std::optional<std::string_view> payload = RecordPayload(record);
  if (!payload || payload->size() < sizeof(uint32_t))
    return std::nullopt;
  return ReadUint32(payload->data());
}

std::optional<std::string_view> ParseArchiveHeaderRecord(
    std::string_view record) {
  std::optional<std::string_view> payload = RecordPayload(record);
  if (!payload || payload->size() < sizeof(int32_t))
    return std::nullopt;
  const int32_t text_length = static_cast<int32_t>(ReadUint32(payload->data()));
  if (text_length < 0)
    return std::nullopt;
  payload->remove_prefix(sizeof(int32_t));
  if (static_cast<size_t>(text_length) > payload->size())
    return std::nullopt;
  return payload->substr(0, static_cast<size_t>(text_length));
}

std::optional<std::string> FrameArchiveHeader(std::string_view header_text) {
  // N = 4 (payload length) + 4 (text length) + text rounded up to 4, and N + 8
  // must still be a 32-bit header size.
  constexpr size_t kLimit = std::numeric_limits<uint32_t>::max() - 16;
  if (header_text.size() >
          static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      header_text.size() > kLimit) {
    return std::nullopt;
  }
  const size_t padded_text = (header_text.size() + 3) / 4 * 4;
  const uint32_t header_record_length = static_cast<uint32_t>(8 + padded_text);
  std::string out;
  out.reserve(kArchiveSizeRecordLength + header_record_length);
  AppendUint32(&out, 4);
  AppendUint32(&out, header_record_length);
  AppendUint32(&out, header_record_length - 4);
  AppendUint32(&out, static_cast<uint32_t>(header_text.size()));
  out.append(header_text);
  out.append(padded_text - header_text.size(), '\0');
  return out;
}

}  // namespace vornelle
