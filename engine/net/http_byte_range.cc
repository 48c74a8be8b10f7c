// The Range header parser.
#include "engine/net/http_byte_range.h"

#include <limits>
#include <optional>

namespace engine {

namespace {

// Turns a Range header value into records and later fits one record to a resource's size.
// ParseRangeHeader checks the unit, cuts the rest at commas and gives each piece to ParseOneRange,
// which splits it at the dash and reads the numbers. A single bad piece rejects the whole header.
// ComputeBounds is a separate step for when the size is known; until then a record may be
// open-ended or a suffix.
std::string_view TrimWhitespace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// Decimal digits only; nullopt for anything else or a value above int64.
std::optional<int64_t> ParsePosition(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    int digit = c - '0';
    // Tests before multiplying, so the sum cannot overflow. With value 922337203685477580, a digit
    // 7 passes and gives the int64 maximum, while a digit 8 lowers the limit to 922337203685477579
    // and is refused.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The second argument must already be lower case; only the first is folded.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i])
      return false;
  }
  return true;
}

std::optional<HttpByteRange> ParseOneRange(std::string_view spec) {
  spec = TrimWhitespace(spec);
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  std::string_view first = TrimWhitespace(spec.substr(0, dash));
  std::string_view last = TrimWhitespace(spec.substr(dash + 1));
  HttpByteRange range;
  // Nothing before the dash means a suffix: "-500" gives suffix_length 500. A lone "-" fails, as
  // ParsePosition refuses empty text.
  if (first.empty()) {
    std::optional<int64_t> suffix = ParsePosition(last);
    if (!suffix)
      return std::nullopt;
    range.suffix_length = *suffix;
    return range;
  }
  std::optional<int64_t> first_position = ParsePosition(first);
  if (!first_position)
    return std::nullopt;
  range.first_byte_position = *first_position;
  if (last.empty())
    return range;
  std::optional<int64_t> last_position = ParsePosition(last);
  if (!last_position || *last_position < *first_position)
    return std::nullopt;
  range.last_byte_position = *last_position;
  return range;
}

}  // namespace

bool HttpByteRange::ComputeBounds(int64_t size) {
  if (size <= 0)
    return false;
  if (IsSuffixByteRange()) {
    if (suffix_length == 0)
      return false;
    // The last 500 of 2000 bytes start at 1500; asking for 5000 starts at 0 instead of a negative
    // position.
    first_byte_position = suffix_length >= size ? 0 : size - suffix_length;
    last_byte_position = size - 1;
    // The range is now absolute, so IsSuffixByteRange must no longer hold.
    suffix_length = -1;
    return true;
  }
  if (first_byte_position < 0 || first_byte_position >= size)
    return false;
  if (last_byte_position < 0 || last_byte_position >= size)
    last_byte_position = size - 1;
  return true;
}

bool ParseRangeHeader(std::string_view value,
                      std::vector<HttpByteRange>* ranges) {
  ranges->clear();
  size_t equals = value.find('=');
  if (equals == std::string_view::npos ||
      !EqualsIgnoringAsciiCase(TrimWhitespace(value.substr(0, equals)),
                               "bytes")) {
    return false;
  }
  std::string_view specs = value.substr(equals + 1);
  for (;;) {
    size_t comma = specs.find(',');
    // With no comma left, substr takes the whole rest. After a trailing comma, as in "1-2,", an
    // empty piece is parsed and fails.
    std::optional<HttpByteRange> range = ParseOneRange(specs.substr(0, comma));
    if (!range) {
      ranges->clear();
      return false;
    }
    ranges->push_back(*range);
    if (comma == std::string_view::npos)
      return true;
    specs.remove_prefix(comma + 1);
  }
}

}  // namespace engine
