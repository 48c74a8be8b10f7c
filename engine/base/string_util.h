// ASCII-oriented string helpers: trimming, case folding, prefix tests, joining,
// replacing. Case helpers touch only A-Z/a-z; every other byte (including UTF-8
// sequences) passes through.
#ifndef ENGINE_BASE_STRING_UTIL_H_
#define ENGINE_BASE_STRING_UTIL_H_

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace engine {

enum TrimPositions {
  TRIM_NONE = 0,
  TRIM_LEADING = 1 << 0,
  TRIM_TRAILING = 1 << 1,
  TRIM_ALL = TRIM_LEADING | TRIM_TRAILING,
};

enum class CompareCase {
  SENSITIVE,
  INSENSITIVE_ASCII,
};

// The ASCII whitespace set used by the trimming and splitting helpers: space,
// \t, \n, \v, \f, \r.
inline constexpr std::string_view kWhitespaceASCII = " \t\n\v\f\r";

constexpr bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}
constexpr bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAsciiUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool IsAsciiLower(char c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool IsAsciiAlphaNumeric(char c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c);
}
constexpr bool IsHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hex digit; -1 when |c| is not one.
constexpr int HexDigitToInt(char c) {
  if (IsAsciiDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
constexpr char ToLowerASCII(char c) {
  return IsAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr char ToUpperASCII(char c) {
  return IsAsciiLower(c) ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Returns |input| without ASCII whitespace at the given ends. The view points
// into |input|.
std::string_view TrimWhitespaceASCII(std::string_view input,
                                     TrimPositions positions);

// Returns |input| without any of |trim_chars| at the given ends. The view
// points into |input|.
std::string_view TrimString(std::string_view input,
                            std::string_view trim_chars,
                            TrimPositions positions);
// Writes |input| without any of |trim_chars| at both ends to *output; returns
// true when something was removed. |input| may alias *output.
bool TrimString(std::string_view input,
                std::string_view trim_chars,
                std::string* output);

std::string ToLowerASCII(std::string_view text);
std::string ToUpperASCII(std::string_view text);
// |text| with each "%" and two hex digits replaced by that byte; any other
// "%" stays as it is.
std::string PercentDecode(std::string_view text);
std::u16string ToLowerASCII(std::u16string_view text);
std::u16string ToUpperASCII(std::u16string_view text);

bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b);

bool StartsWith(std::string_view text,
                std::string_view prefix,
                CompareCase compare_case = CompareCase::SENSITIVE);
bool EndsWith(std::string_view text,
              std::string_view suffix,
              CompareCase compare_case = CompareCase::SENSITIVE);

std::string JoinString(std::span<const std::string> parts,
                       std::string_view separator);
std::string JoinString(std::span<const std::string_view> parts,
                       std::string_view separator);
std::string JoinString(std::initializer_list<std::string_view> parts,
                       std::string_view separator);

// Replaces every occurrence of |find_this| at or after |start_offset| with
// |replace_with|, scanning left to right without rescanning replaced text. An
// empty |find_this| or an offset past the end changes nothing.
void ReplaceSubstringsAfterOffset(std::string* text,
                                  size_t start_offset,
                                  std::string_view find_this,
                                  std::string_view replace_with);

bool IsStringASCII(std::string_view text);
bool IsStringASCII(std::u16string_view text);

}  // namespace engine

#endif  // ENGINE_BASE_STRING_UTIL_H_
