// The strict JSON parser behind JSONReader's error reports and fallbacks.
#include "engine/base/json_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "engine/base/check.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"
#include "engine/base/utf_string_conversions.h"

namespace engine {

namespace {

// Parses strict JSON by recursive descent into a GenericValue, or reports the first error with its
// line and column. Parse resets the state, then ParseValue looks at one character and hands over
// to the method for that kind of token; ParseDict and ParseList call it again one level deeper.
// The methods share input_ and pos_, and on success each leaves pos_ just past what it consumed.
// The first call to Fail fixes offset and message, and nullopt or false then travels up to Parse,
// which turns the offset into a position.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// For a well-formed JSON number that from_chars found out of range: true when
// its magnitude is below one, so it underflowed (and reads as zero) rather than
// overflowed.
bool MagnitudeBelowOne(std::string_view number) {
  // Relies on number having passed the grammar checks in ParseNumber: the first character and the
  // one after the 'e' are read without a bounds test.
  size_t i = 0;
  if (number[i] == '-')
    ++i;
  // Position of the first significant digit relative to the decimal point: n
  // digits before the point give n, k zeros right after the point give -k.
  int64_t order = 0;
  bool seen_nonzero = false;
  for (; i < number.size() && IsAsciiDigit(number[i]); ++i) {
    if (number[i] != '0')
      seen_nonzero = true;
    if (seen_nonzero)
      ++order;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && IsAsciiDigit(number[i]); ++i) {
      // Once a nonzero digit has been seen, further decimals cannot change the order.
      if (seen_nonzero)
        continue;
      if (number[i] != '0')
        seen_nonzero = true;
      else
        --order;
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+')
      ++i;
    int64_t exponent = 0;
    // The cap keeps a long run of exponent digits from overflowing int64_t: 1e99999999999999999999
    // stops at 2^40.
    for (; i < number.size(); ++i)
      exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'),
                                   int64_t{1} << 40);
    order += negative ? -exponent : exponent;
  }
  // The value reads as 0.d times ten to the order, so 1 has order 1, 0.5 has 0 and 0.05 has -1.
  // For 0.001e-400, two zeros give -2 and the exponent makes it -402: below one.
  return order <= 0;
}

}  // namespace

JSONParser::JSONParser(size_t max_depth) : max_depth_(max_depth) {
  // Each nesting level adds stack frames, so this limit also bounds the recursion.
  CHECK_LE(max_depth, JSONReader::kMaxSupportedDepth);
}

JSONReader::Result JSONParser::Parse(std::string_view input) {
  input_ = input;
  pos_ = StartsWith(input, kByteOrderMark) ? kByteOrderMark.size() : 0;
  error_offset_.reset();
  error_message_.clear();

  SkipWhitespace();
  std::optional<GenericValue> value = ParseValue(0);
  if (value) {
    SkipWhitespace();
    if (!AtEnd())
      Fail(pos_, "Unexpected data after the root value");
  }
  // The recorded error decides, not value: with trailing data, value is set and the parse has
  // still failed.
  if (!error_offset_) {
    CHECK(value.has_value());
    return JSONReader::Result(std::move(*value));
  }

  JSONReader::Error error;
  error.message = std::move(error_message_);
  error.line = 1;
  error.column = 1;
  // Positions are counted from after the byte order mark, which editors do not
  // show.
  const size_t text_start =
      StartsWith(input_, kByteOrderMark) ? kByteOrderMark.size() : 0;
  for (size_t i = text_start; i < *error_offset_ && i < input_.size(); ++i) {
    auto byte = static_cast<uint8_t>(input_[i]);
    if (byte == '\n') {
      ++error.line;
      error.column = 1;
    } else if ((byte & 0xC0) !=
               0x80) {  // continuation bytes share their lead's column
      ++error.column;
    }
  }
  return JSONReader::Result(std::move(error));
}

// Keeps the first error, so a caller further out cannot replace the more precise inner one.
// Returning nullopt lets parsing methods fail in a single return statement.
std::nullopt_t JSONParser::Fail(size_t offset, std::string message) {
  if (!error_offset_) {
    error_offset_ = offset;
    error_message_ = std::move(message);
  }
  return std::nullopt;
}

void JSONParser::SkipWhitespace() {
  while (!AtEnd()) {
    char c = Peek();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      return;
    ++pos_;
  }
}

// depth counts the containers around this value and is 0 for the root. Scalars ignore it; only
// ParseDict and ParseList test it.
std::optional<GenericValue> JSONParser::ParseValue(size_t depth) {
  if (AtEnd())
    return Fail(pos_, "Unexpected end of input");
  switch (Peek()) {
    case '{':
      return ParseDict(depth);
    case '[':
      return ParseList(depth);
    case '"': {
      std::string text;
      if (!ParseString(&text))
        return std::nullopt;
      return GenericValue(std::move(text));
    }
    case 't':
      if (!ParseLiteral("true"))
        return std::nullopt;
      return GenericValue(true);
    case 'f':
      if (!ParseLiteral("false"))
        return std::nullopt;
      return GenericValue(false);
    case 'n':
      if (!ParseLiteral("null"))
        return std::nullopt;
      return GenericValue();
    default:
      if (Peek() == '-' || IsAsciiDigit(Peek()))
        return ParseNumber();
      return Fail(pos_, "Unexpected token");
  }
}

std::optional<GenericValue> JSONParser::ParseDict(size_t depth) {
  // With max_depth_ 1, a root container at depth 0 passes and one nested in it fails; with 0, only
  // scalars are accepted.
  if (depth + 1 > max_depth_)
    return Fail(pos_, "Exceeded the maximum nesting depth of " +
                          NumberToString(max_depth_));
  ++pos_;  // '{'
  GenericValue::Dict dict;
  SkipWhitespace();
  if (!AtEnd() && Peek() == '}') {
    ++pos_;
    return GenericValue(std::move(dict));
  }
  bool after_comma = false;
  while (true) {
    if (AtEnd())
      return Fail(pos_, "Unexpected end of input");
    if (Peek() != '"') {
      // A '}' right after '{' has already returned above, so after_comma just selects the clearer
      // message for input such as {"a":1,}.
      return Fail(pos_, after_comma && Peek() == '}'
                            ? "Trailing comma before '}'"
                            : "Expected a string key");
    }
    std::string key;
    if (!ParseString(&key))
      return std::nullopt;
    SkipWhitespace();
    if (AtEnd())
      return Fail(pos_, "Unexpected end of input");
    if (Peek() != ':')
      return Fail(pos_, "Expected ':' after the key");
    ++pos_;
    SkipWhitespace();
    std::optional<GenericValue> value = ParseValue(depth + 1);
    if (!value)
      return std::nullopt;
    dict.Set(key, std::move(*value));  // a repeated key keeps its last value
    SkipWhitespace();
    if (AtEnd())
      return Fail(pos_, "Unexpected end of input");
    if (Peek() == '}') {
      ++pos_;
      return GenericValue(std::move(dict));
    }
    if (Peek() != ',')
      return Fail(pos_, "Expected ',' or '}'");
    ++pos_;
    SkipWhitespace();
    after_comma = true;
  }
}

std::optional<GenericValue> JSONParser::ParseList(size_t depth) {
  if (depth + 1 > max_depth_)
    return Fail(pos_, "Exceeded the maximum nesting depth of " +
                          NumberToString(max_depth_));
  ++pos_;  // '['
  GenericValue::List list;
  SkipWhitespace();
  if (!AtEnd() && Peek() == ']') {
    ++pos_;
    return GenericValue(std::move(list));
  }
  while (true) {
    // The empty list has returned above, so a ']' here follows a comma. At the end of input,
    // ParseValue reports the error.
    if (!AtEnd() && Peek() == ']' && !list.empty())
      return Fail(pos_, "Trailing comma before ']'");
    std::optional<GenericValue> value = ParseValue(depth + 1);
    if (!value)
      return std::nullopt;
    list.Append(std::move(*value));
    SkipWhitespace();
    if (AtEnd())
      return Fail(pos_, "Unexpected end of input");
    if (Peek() == ']') {
      ++pos_;
      return GenericValue(std::move(list));
    }
    if (Peek() != ',')
      return Fail(pos_, "Expected ',' or ']'");
    ++pos_;
    SkipWhitespace();
  }
}

std::optional<GenericValue> JSONParser::ParseNumber() {
  const size_t start = pos_;
  const auto skip_digits = [this] {
    while (!AtEnd() && IsAsciiDigit(Peek()))
      ++pos_;
  };
  if (Peek() == '-')
    ++pos_;
  if (AtEnd() || !IsAsciiDigit(Peek()))
    return Fail(start, "Invalid number");
  if (Peek() == '0')
    ++pos_;  // no leading zeros: "01" ends after the 0 and fails at the 1
  else
    skip_digits();
  // A fraction or exponent makes the result a double even when it is whole, as in 1.0 or 1e2.
  bool integral = true;
  if (!AtEnd() && Peek() == '.') {
    integral = false;
    ++pos_;
    if (AtEnd() || !IsAsciiDigit(Peek()))
      return Fail(start, "Invalid number");
    skip_digits();
  }
  if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
    integral = false;
    ++pos_;
    if (!AtEnd() && (Peek() == '+' || Peek() == '-'))
      ++pos_;
    if (AtEnd() || !IsAsciiDigit(Peek()))
      return Fail(start, "Invalid number");
    skip_digits();
  }
  std::string_view number = input_.substr(start, pos_ - start);
  const char* end = number.data() + number.size();
  if (integral) {
    int value;
    auto [stop, error] = std::from_chars(number.data(), end, value);
    // An integer too large for int falls through and is read as a double instead of failing: with
    // a 32-bit int, 2147483648 takes that path.
    if (error == std::errc() && stop == end)
      return GenericValue(value);
  }
  double value;
  auto [stop, error] =
      std::from_chars(number.data(), end, value, std::chars_format::general);
  // from_chars gives the same code for too large and too small and leaves value unset, so the text
  // itself decides: 1e400 is an error, while 1e-400 becomes zero with its sign kept.
  if (error == std::errc::result_out_of_range) {
    if (!MagnitudeBelowOne(number))
      return Fail(start, "Number out of range");
    value = number.front() == '-' ? -0.0 : 0.0;
  } else if (error != std::errc() || stop != end) {
    return Fail(start, "Invalid number");
  }
  return GenericValue(value);
}

// Advances pos_ only when all four digits are valid, so after a failure the caller's position
// still stands. The subtraction cannot wrap, as pos_ does not pass the end of the input.
bool JSONParser::ReadHexUnit(uint32_t* unit) {
  if (input_.size() - pos_ < 4)
    return false;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = HexDigitToInt(input_[pos_ + i]);
    if (digit < 0)
      return false;
    value = value * 16 + digit;
  }
  pos_ += 4;
  *unit = value;
  return true;
}

// Expects pos_ at the opening quote. Text is appended to out, which may hold a partial string
// after a failure, so callers pass a fresh one and drop it on error.
bool JSONParser::ParseString(std::string* out) {
  const size_t start = pos_;
  ++pos_;  // '"'
  while (true) {
    // The error points at the opening quote, since the end of the input says little about which
    // string was left open.
    if (AtEnd()) {
      Fail(start, "Unterminated string");
      return false;
    }
    const char c = Peek();
    const auto byte = static_cast<uint8_t>(c);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (byte < 0x20) {
      Fail(pos_, "Control character in string");
      return false;
    }
    // A multi-byte character is checked as a whole and then copied byte for byte; at keeps its
    // start for the copy and the error.
    if (byte >= 0x80) {
      size_t at = pos_;
      uint32_t code_point;
      if (!ReadUTF8CodePoint(input_, &pos_, &code_point)) {
        Fail(at, "Invalid UTF-8 in string");
        return false;
      }
      out->append(input_.substr(at, pos_ - at));
      continue;
    }
    if (c != '\\') {
      out->push_back(c);
      ++pos_;
      continue;
    }
    // Remembers the backslash, so that a bad escape is reported where it begins.
    const size_t escape = pos_;
    ++pos_;
    if (AtEnd()) {
      Fail(start, "Unterminated string");
      return false;
    }
    const char kind = Peek();
    ++pos_;
    switch (kind) {
      case '"':
      case '\\':
      case '/':
        out->push_back(kind);
        break;
      case 'b':
        out->push_back('\b');
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'u': {
        uint32_t unit;
        if (!ReadHexUnit(&unit)) {
          Fail(escape, "Invalid \\u escape");
          return false;
        }
        if (IsHighSurrogate(unit) && input_.substr(pos_, 2) == "\\u") {
          // Take the low half only when it is one; otherwise the next escape
          // stands alone.
          size_t after_high = pos_;
          pos_ += 2;
          uint32_t low;
          if (ReadHexUnit(&low) && IsLowSurrogate(low))
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          else
            pos_ = after_high;
        }
        // A surrogate still standing alone is written as U+FFFD.
        AppendCodePointAsUTF8(unit, out);
        break;
      }
      default:
        Fail(escape, "Invalid escape sequence");
        return false;
    }
  }
}

bool JSONParser::ParseLiteral(std::string_view literal) {
  // substr stops at the end of the input, so a cut-off "tru" simply compares unequal. Characters
  // after a match, as in "truex", are left for the caller to reject.
  if (input_.substr(pos_, literal.size()) != literal) {
    Fail(pos_, "Unexpected token");
    return false;
  }
  pos_ += literal.size();
  return true;
}

}  // namespace engine
