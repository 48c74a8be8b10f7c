// Strict conversions between numbers and their decimal (or hex) text.
//
// The parsers accept only the whole string as one number: no leading or
// trailing whitespace, no trailing characters, no overflow. An optional '+' is
// accepted; '-' only for signed types. On failure they return false and leave
// *output unchanged.
#ifndef ENGINE_BASE_STRING_NUMBER_CONVERSIONS_H_
#define ENGINE_BASE_STRING_NUMBER_CONVERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

bool StringToInt(std::string_view text, int* output);
bool StringToUint(std::string_view text, unsigned* output);
bool StringToInt64(std::string_view text, int64_t* output);
bool StringToUint64(std::string_view text, uint64_t* output);
bool StringToSizeT(std::string_view text, size_t* output);

// Decimal notation with optional fraction and exponent ("1", "-0.5", ".5",
// "1e-3", "2.E5"). Rejects hex forms, "inf", "nan", and values outside the
// range of double (underflow to zero included); subnormal results are accepted.
bool StringToDouble(std::string_view text, double* output);

std::string NumberToString(int value);
std::string NumberToString(unsigned value);
std::string NumberToString(long value);
std::string NumberToString(unsigned long value);
std::string NumberToString(long long value);
std::string NumberToString(unsigned long long value);
// The shortest text that reads back as the same double ("0.1", "1e+100", "5");
// non-finite values give "inf", "-inf" or "nan".
std::string NumberToString(double value);

// Upper-case hex, two digits per byte.
std::string HexEncode(const void* bytes, size_t size);
std::string HexEncode(std::span<const uint8_t> bytes);
std::string HexEncode(std::string_view bytes);

// Decodes an even number of hex digits (either case) and appends the bytes to
// *output. Returns false on an odd length or a non-hex character; *output is
// then unchanged.
bool HexStringToBytes(std::string_view text, std::vector<uint8_t>* output);

}  // namespace engine

#endif  // ENGINE_BASE_STRING_NUMBER_CONVERSIONS_H_
