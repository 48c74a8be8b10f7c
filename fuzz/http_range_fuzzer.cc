// Fuzzes the Range header parser and the resolution of a range against a
// size. The input's first 8 bytes (when there are that many) are the size;
// the rest is the header value.
//
// Every accepted value must write back (as "bytes=" and the ranges in the
// canonical form) to a value that parses to the same ranges; a rejected value
// leaves no ranges. A range resolved against a size lies inside it, and one
// that does not resolve is unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/check.h"
#include "engine/net/http_byte_range.h"

namespace {

std::string Write(const std::vector<engine::HttpByteRange>& ranges) {
  std::string text = "bytes=";
  for (size_t i = 0; i < ranges.size(); ++i) {
    const engine::HttpByteRange& range = ranges[i];
    if (i)
      text += ",";
    if (range.IsSuffixByteRange()) {
      text += "-" + std::to_string(range.suffix_length);
      continue;
    }
    text += std::to_string(range.first_byte_position) + "-";
    if (range.last_byte_position >= 0)
      text += std::to_string(range.last_byte_position);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t resource_size = 0;
  if (size >= sizeof(uint64_t)) {
    uint64_t raw = 0;
    std::memcpy(&raw, data, sizeof(raw));
    resource_size = static_cast<int64_t>(raw >> 1);
    data += sizeof(raw);
    size -= sizeof(raw);
  }
  std::string_view value =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();

  std::vector<engine::HttpByteRange> ranges;
  if (!engine::ParseRangeHeader(value, &ranges)) {
    CHECK(ranges.empty());
    return 0;
  }
  CHECK(!ranges.empty());
  std::vector<engine::HttpByteRange> again;
  CHECK(engine::ParseRangeHeader(Write(ranges), &again));
  CHECK(again == ranges);

  for (engine::HttpByteRange range : ranges) {
    if (range.IsSuffixByteRange()) {
      CHECK_GE(range.suffix_length, 0);
      CHECK_EQ(range.first_byte_position, -1);
    } else {
      CHECK_GE(range.first_byte_position, 0);
      CHECK(range.last_byte_position == -1 ||
            range.last_byte_position >= range.first_byte_position);
    }
    const engine::HttpByteRange before = range;
    if (!range.ComputeBounds(resource_size)) {
      CHECK(range == before);
      continue;
    }
    CHECK(!range.IsSuffixByteRange());
    CHECK_GE(range.first_byte_position, 0);
    CHECK_LE(range.first_byte_position, range.last_byte_position);
    CHECK_LT(range.last_byte_position, resource_size);
  }
  return 0;
}
