// Conversions between UTF-8 (the engine's string encoding), UTF-16 (script
// strings) and wide strings (UTF-32 on Linux). Ill-formed input is never passed
// through: every maximal ill-formed subsequence becomes one U+FFFD, and the
// bool forms report that it happened.
#ifndef ENGINE_BASE_UTF_STRING_CONVERSIONS_H_
#define ENGINE_BASE_UTF_STRING_CONVERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Convert, replacing ill-formed input with U+FFFD. Use these when the text is
// for display or already known to be well formed.
std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);

// Convert into *output (replaced, not appended to). Return false when the input
// was ill formed (invalid UTF-8, or a lone surrogate in UTF-16); *output then
// holds the text with U+FFFD replacements, so nothing but the broken units is
// lost.
bool UTF8ToUTF16(const char* utf8, size_t length, std::u16string* output);
bool UTF16ToUTF8(const char16_t* utf16, size_t length, std::string* output);

// True when the text is well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no truncated sequences. Noncharacters
// (U+FFFE and the like) are valid scalar values and accepted.
bool IsStringUTF8(std::string_view text);

// wchar_t is 32 bits here; code units that are surrogates or above U+10FFFF
// become U+FFFD.
std::wstring UTF8ToWide(std::string_view utf8);
std::string WideToUTF8(std::wstring_view wide);

// Appends the UTF-8 form of |code_point| (U+FFFD for surrogates and values
// above U+10FFFF).
void AppendCodePointAsUTF8(uint32_t code_point, std::string* output);

// Reads one code point of UTF-8 at text[*index] and advances *index past it. On
// an ill-formed sequence it skips the maximal ill-formed subpart (at least one
// byte) and returns false. *index must be below text.size().
bool ReadUTF8CodePoint(std::string_view text,
                       size_t* index,
                       uint32_t* code_point);

}  // namespace engine

#endif  // ENGINE_BASE_UTF_STRING_CONVERSIONS_H_
