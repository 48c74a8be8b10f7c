// Strict number parsing and number formatting.
#include "engine/base/string_number_conversions.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

#include "engine/base/string_util.h"

namespace engine {

namespace {

// Strips an optional '+' and checks that what remains starts like a number: a
// digit (or, for doubles, a '.'), or a '-' and then that, when negative values
// are allowed. from_chars takes care of the rest but would accept "-" after "+"
// and a leading '-' for unsigned types.
bool TakeSign(std::string_view* text, bool allow_minus, bool allow_dot) {
  // The bounds test comes first, so a lone "+" or "-" gives false instead of a read past the end.
  const auto starts_number = [&](size_t index) {
    return index < text->size() && (IsAsciiDigit((*text)[index]) ||
                                    (allow_dot && (*text)[index] == '.'));
  };
  if (!text->empty() && text->front() == '+') {
    // from_chars does not accept a '+', so it is removed here. What follows must start the number
    // at once, which refuses "+-1" and "++1".
    text->remove_prefix(1);
    return starts_number(0);
  }
  // The '-' stays in the text for from_chars to read; only the character after it is checked.
  if (!text->empty() && text->front() == '-')
    return allow_minus && starts_number(1);
  return starts_number(0);
}

template <typename Integer>
bool StringToInteger(std::string_view text, Integer* output) {
  // Signedness is settled by the type, so unsigned parsers refuse even "-0".
  if (!TakeSign(&text, std::is_signed_v<Integer>, /*allow_dot=*/false))
    return false;
  // Parsed into a local so that *output keeps its old value on failure.
  Integer value;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Overflow shows up in the error code and trailing text in the end pointer: for "1a" parsing
  // succeeds but stops at 'a'.
  if (error != std::errc() || end != text.data() + text.size())
    return false;
  *output = value;
  return true;
}

template <typename Number>
std::string FormatNumber(Number value) {
  // Large enough for every type used here: a 64-bit integer takes at most 20 characters and the
  // shortest form of a double at most 24, so the error code needs no check.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, end);
}

}  // namespace

bool StringToInt(std::string_view text, int* output) {
  return StringToInteger(text, output);
}
bool StringToUint(std::string_view text, unsigned* output) {
  return StringToInteger(text, output);
}
bool StringToInt64(std::string_view text, int64_t* output) {
  return StringToInteger(text, output);
}
bool StringToUint64(std::string_view text, uint64_t* output) {
  return StringToInteger(text, output);
}
bool StringToSizeT(std::string_view text, size_t* output) {
  return StringToInteger(text, output);
}

bool StringToDouble(std::string_view text, double* output) {
  if (!TakeSign(&text, /*allow_minus=*/true, /*allow_dot=*/true))
    return false;
  // from_chars would also take "inf", "nan" and hex forms; only decimal
  // notation counts here.
  for (char c : text) {
    // Filters characters, not their order. "1.2.3" and "1e" pass here and fail below, because
    // from_chars stops before the end of the text.
    if (!IsAsciiDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '-' &&
        c != '+')
      return false;
  }
  double value;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(),
                                      value, std::chars_format::general);
  // Values out of range, such as "1e309" and "1e-400", come back as an error code.
  if (error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return false;
  *output = value;
  return true;
}

std::string NumberToString(int value) {
  return FormatNumber(value);
}
std::string NumberToString(unsigned value) {
  return FormatNumber(value);
}
std::string NumberToString(long value) {
  return FormatNumber(value);
}
std::string NumberToString(unsigned long value) {
  return FormatNumber(value);
}
std::string NumberToString(long long value) {
  return FormatNumber(value);
}
std::string NumberToString(unsigned long long value) {
  return FormatNumber(value);
}
std::string NumberToString(double value) {
  // Gives one spelling for every NaN, whatever its sign bit.
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  return FormatNumber(value);
}

std::string HexEncode(const void* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* data = static_cast<const uint8_t*>(bytes);
  std::string result;
  result.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0xAB gives index 10, 'A', then index 11, 'B'.
    result.push_back(kDigits[data[i] >> 4]);
    result.push_back(kDigits[data[i] & 0xF]);
  }
  return result;
}

std::string HexEncode(std::span<const uint8_t> bytes) {
  return HexEncode(bytes.data(), bytes.size());
}

std::string HexEncode(std::string_view bytes) {
  return HexEncode(bytes.data(), bytes.size());
}

bool HexStringToBytes(std::string_view text, std::vector<uint8_t>* output) {
  if (text.size() % 2 != 0)
    return false;
  // All characters are checked before the first append, so a bad digit late in the text cannot
  // leave *output partly extended.
  for (char c : text) {
    if (!IsHexDigit(c))
      return false;
  }
  output->reserve(output->size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    // "7F" becomes 7 * 16 + 15 = 127.
    output->push_back(static_cast<uint8_t>(HexDigitToInt(text[i]) * 16 +
                                           HexDigitToInt(text[i + 1])));
  }
  return true;
}

}  // namespace engine
