// Byte ranges of the HTTP Range request header ("bytes=0-99", "bytes=500-",
// "bytes=-500"): the parser and the resolution of one range against a
// resource's size. Pure functions and a plain record; any thread.
#ifndef ENGINE_NET_HTTP_BYTE_RANGE_H_
#define ENGINE_NET_HTTP_BYTE_RANGE_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

// One range as the header states it. Positions are inclusive; -1 stands for
// "not given". A suffix range ("-500", the last 500 bytes) has only
// |suffix_length|; "500-" has no last position.
struct HttpByteRange {
  int64_t first_byte_position = -1;
  int64_t last_byte_position = -1;
  int64_t suffix_length = -1;

  bool IsSuffixByteRange() const { return suffix_length >= 0; }

  // Turns the range into absolute, inclusive positions inside a resource of
  // |size| bytes: the last position is clamped to size - 1 and a suffix range
  // becomes the resource's last bytes (all of them when it asks for more).
  // False, leaving the range as it was, when no byte can be given: the range
  // starts at or beyond the end, the suffix is empty, or the resource is.
  bool ComputeBounds(int64_t size);

  bool operator==(const HttpByteRange&) const = default;
};

// Parses a Range header value: the unit "bytes" (any case), "=", and one or
// more comma-separated ranges, with optional spaces and tabs around each
// part. False (and |ranges| cleared) for another unit, a range whose last
// position precedes its first, a number too large for 63 bits, or anything
// else that is not of this form.
bool ParseRangeHeader(std::string_view value,
                      std::vector<HttpByteRange>* ranges);

}  // namespace engine

#endif  // ENGINE_NET_HTTP_BYTE_RANGE_H_
