// ASCII-oriented string helpers.
#include "engine/base/string_util.h"

#include <algorithm>

namespace engine {

namespace {

// Trims, joins, compares, decodes and replaces text without consulting the locale; case changes
// touch only the ASCII letters. The public overloads mostly pass through to a few shared routines:
// joining and case mapping go to templates, and the trimming variants end in the one that returns
// a view. That view points into the caller's text, while the joining and mapping functions return
// new strings.
template <typename View>
std::string JoinViews(const View& parts, std::string_view separator) {
  std::string result;
  // Counts one separator too many, which only over-reserves: "a" and "b" joined by ", " reserve 6
  // characters and use 4.
  size_t total = 0;
  for (const auto& part : parts)
    total += part.size() + separator.size();
  result.reserve(total);
  bool first = true;
  for (const auto& part : parts) {
    // Uses a flag rather than testing whether result is empty, so an empty first part still gets
    // its separator: "" and "a" joined by "," give ",a".
    if (!first)
      result.append(separator);
    first = false;
    result.append(part);
  }
  return result;
}

template <typename Char>
std::basic_string<Char> MapASCII(std::basic_string_view<Char> text,
                                 bool to_lower) {
  std::basic_string<Char> result(text);
  for (Char& c : result) {
    if (to_lower && c >= 'A' && c <= 'Z')
      c = static_cast<Char>(c + ('a' - 'A'));
    else if (!to_lower && c >= 'a' && c <= 'z')
      c = static_cast<Char>(c - ('a' - 'A'));
  }
  return result;
}

}  // namespace

std::string_view TrimString(std::string_view input,
                            std::string_view trim_chars,
                            TrimPositions positions) {
  if (positions & TRIM_LEADING) {
    size_t begin = input.find_first_not_of(trim_chars);
    // Nothing but trimmed characters. The empty view still points at the end of the caller's text.
    if (begin == std::string_view::npos)
      return input.substr(input.size());
    input.remove_prefix(begin);
  }
  if (positions & TRIM_TRAILING) {
    size_t last = input.find_last_not_of(trim_chars);
    // For "ab  " with blanks trimmed, last is 1 and two characters stay. The npos case arises only
    // when leading trimming was not requested, since otherwise a kept character is known to
    // remain.
    input = last == std::string_view::npos ? input.substr(input.size())
                                           : input.substr(0, last + 1);
  }
  return input;
}

bool TrimString(std::string_view input,
                std::string_view trim_chars,
                std::string* output) {
  std::string_view trimmed = TrimString(input, trim_chars, TRIM_ALL);
  // Trimming can only shorten the text, so comparing sizes is enough.
  bool changed = trimmed.size() != input.size();
  // Copy through a temporary: |input| may point into *output.
  *output = std::string(trimmed);
  return changed;
}

std::string_view TrimWhitespaceASCII(std::string_view input,
                                     TrimPositions positions) {
  return TrimString(input, kWhitespaceASCII, positions);
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the '%', so a '%' nearer the end is taken literally. A
    // negative value means no escape here.
    const int high = text[i] == '%' && i + 2 < text.size()
                         ? HexDigitToInt(text[i + 1])
                         : -1;
    const int low = high >= 0 ? HexDigitToInt(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      // Skips the two digits; the loop steps past the '%'. Decoded output is not scanned again, so
      // "%2541" gives "%41", not "A".
      i += 2;
    } else {
      // A malformed escape is kept: only its '%' is copied now, and the following characters are
      // handled in their own turn.
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string ToLowerASCII(std::string_view text) {
  return MapASCII(text, /*to_lower=*/true);
}
std::string ToUpperASCII(std::string_view text) {
  return MapASCII(text, /*to_lower=*/false);
}
std::u16string ToLowerASCII(std::u16string_view text) {
  return MapASCII(text, /*to_lower=*/true);
}
std::u16string ToUpperASCII(std::u16string_view text) {
  return MapASCII(text, /*to_lower=*/false);
}

bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b) {
  // The size test must come first, because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToLowerASCII(x) == ToLowerASCII(y);
         });
}

bool StartsWith(std::string_view text,
                std::string_view prefix,
                CompareCase compare_case) {
  if (prefix.size() > text.size())
    return false;
  text = text.substr(0, prefix.size());
  return compare_case == CompareCase::SENSITIVE
             ? text == prefix
             : EqualsCaseInsensitiveASCII(text, prefix);
}

bool EndsWith(std::string_view text,
              std::string_view suffix,
              CompareCase compare_case) {
  if (suffix.size() > text.size())
    return false;
  // The size check above keeps this subtraction from wrapping around.
  text = text.substr(text.size() - suffix.size());
  return compare_case == CompareCase::SENSITIVE
             ? text == suffix
             : EqualsCaseInsensitiveASCII(text, suffix);
}

std::string JoinString(std::span<const std::string> parts,
                       std::string_view separator) {
  return JoinViews(parts, separator);
}
std::string JoinString(std::span<const std::string_view> parts,
                       std::string_view separator) {
  return JoinViews(parts, separator);
}
std::string JoinString(std::initializer_list<std::string_view> parts,
                       std::string_view separator) {
  return JoinViews(parts, separator);
}

void ReplaceSubstringsAfterOffset(std::string* text,
                                  size_t start_offset,
                                  std::string_view find_this,
                                  std::string_view replace_with) {
  // An empty search text would match at the same position forever and the loop below would not
  // end.
  if (find_this.empty() || start_offset > text->size())
    return;
  std::string result;
  size_t copied = 0;
  size_t found = text->find(find_this, start_offset);
  if (found == std::string::npos)
    return;
  while (found != std::string::npos) {
    result.append(*text, copied, found - copied);
    result.append(replace_with);
    // The search goes on in the original text after the match, so inserted text is never searched
    // and matches do not overlap: replacing "aa" with "b" in "aaa" gives "ba".
    copied = found + find_this.size();
    found = text->find(find_this, copied);
  }
  // Adds what follows the last match. *text stays unmodified until the swap.
  result.append(*text, copied, std::string::npos);
  text->swap(result);
}

bool IsStringASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return static_cast<unsigned char>(c) < 0x80;
  });
}

bool IsStringASCII(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return c < 0x80; });
}

}  // namespace engine
