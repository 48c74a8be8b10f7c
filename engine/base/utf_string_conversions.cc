// UTF-8, UTF-16 and UTF-32 conversions with U+FFFD replacement of ill-formed
// input.
#include "engine/base/utf_string_conversions.h"

#include <cstdint>

#include "engine/base/check.h"

namespace engine {

namespace {

// Transcodes text one code point at a time: a reader decodes a code point and advances the
// caller's index, and an appender writes it in the target form. Both readers store U+FFFD when
// they fail, so the conversion loops can append without testing the result, and the bool forms
// just remember that a read failed. Each read consumes at least one unit, which is what makes the
// loops end. Wide input needs no reader, since one unit is already one code point and the UTF-8
// appender does the checking.
constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(uint32_t code_point) {
  return code_point >= 0xD800 && code_point <= 0xDFFF;
}

bool IsScalarValue(uint32_t code_point) {
  return code_point <= 0x10FFFF && !IsSurrogate(code_point);
}

// Expects a scalar value and does not check for one: a surrogate would be written out unchanged.
// ReadUTF8CodePoint, which supplies the values, yields nothing else.
void AppendCodePointAsUTF16(uint32_t code_point, std::u16string* output) {
  if (code_point < 0x10000) {
    output->push_back(static_cast<char16_t>(code_point));
    return;
  }
  // What is left fits in 20 bits, ten for each surrogate. U+1F600 becomes 0xF600, which gives
  // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
  code_point -= 0x10000;
  output->push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
  output->push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

// Reads one code point of UTF-16, taking a surrogate pair together. A lone
// surrogate is consumed on its own and reported as ill formed.
bool ReadUTF16CodePoint(const char16_t* text,
                        size_t length,
                        size_t* index,
                        uint32_t* code_point) {
  uint32_t unit = text[*index];
  ++*index;
  if (!IsSurrogate(unit)) {
    *code_point = unit;
    return true;
  }
  // |unit| is known to be a surrogate, so the upper bound alone tells high from low. *index is
  // already past it, and the length test stops a high surrogate at the end from reading beyond the
  // text.
  if (unit <= 0xDBFF && *index < length) {
    uint32_t low = text[*index];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      // The second unit is consumed only once it proves to be a low surrogate. Otherwise it stays
      // for the next call, which may find a valid pair starting there.
      ++*index;
      *code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      return true;
    }
  }
  *code_point = kReplacementCharacter;
  return false;
}

}  // namespace

bool ReadUTF8CodePoint(std::string_view text,
                       size_t* index,
                       uint32_t* code_point) {
  CHECK_LT(*index, text.size());
  const auto byte_at = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte_at(*index);
  ++*index;
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  // The well-formed sequences: the second byte's range depends on the lead byte
  // so that overlong forms, encoded surrogates and values above U+10FFFF are
  // all rejected.
  int continuation_bytes;
  uint32_t value;
  // The range allowed for the next continuation byte. Some lead bytes narrow it below, for the
  // second byte only.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. They fall to
  // the last branch, as do stray continuation bytes and leads from 0xF5 up.
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_bytes = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_bytes = 2;
    value = lead & 0x0F;
    // After 0xE0, a second byte below 0xA0 would encode a value under 0x800. After 0xED, one above
    // 0x9F would encode a surrogate.
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_bytes = 3;
    value = lead & 0x07;
    // After 0xF0, a second byte below 0x90 would encode a value under 0x10000. After 0xF4, one
    // above 0x8F would pass U+10FFFF.
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    *code_point = kReplacementCharacter;
    return false;
  }
  for (int i = 0; i < continuation_bytes; ++i) {
    if (*index >= text.size() || byte_at(*index) < low ||
        byte_at(*index) > high) {
      // The bytes read so far are the maximal ill-formed subpart; the offending
      // byte starts the next sequence.
      *code_point = kReplacementCharacter;
      return false;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte_at(*index) & 0x3F);
    ++*index;
    low = 0x80;
    high = 0xBF;
  }
  *code_point = value;
  return true;
}

void AppendCodePointAsUTF8(uint32_t code_point, std::string* output) {
  if (!IsScalarValue(code_point))
    code_point = kReplacementCharacter;
  if (code_point < 0x80) {
    output->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    output->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    output->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    output->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

bool UTF8ToUTF16(const char* utf8, size_t length, std::u16string* output) {
  output->clear();
  // Enough for the whole result: sequences of one to three bytes give one unit, four bytes give
  // two, and a replacement uses up at least one byte.
  output->reserve(length);
  std::string_view text(utf8, length);
  bool valid = true;
  size_t index = 0;
  while (index < length) {
    uint32_t code_point;
    if (!ReadUTF8CodePoint(text, &index, &code_point))
      valid = false;
    AppendCodePointAsUTF16(code_point, output);
  }
  return valid;
}

bool UTF16ToUTF8(const char16_t* utf16, size_t length, std::string* output) {
  output->clear();
  // A lower bound only: a single UTF-16 unit can need three bytes, so text beyond ASCII may still
  // make the string grow.
  output->reserve(length);
  bool valid = true;
  size_t index = 0;
  while (index < length) {
    uint32_t code_point;
    if (!ReadUTF16CodePoint(utf16, length, &index, &code_point))
      valid = false;
    AppendCodePointAsUTF8(code_point, output);
  }
  return valid;
}

std::u16string UTF8ToUTF16(std::string_view utf8) {
  std::u16string output;
  UTF8ToUTF16(utf8.data(), utf8.size(), &output);
  return output;
}

std::string UTF16ToUTF8(std::u16string_view utf16) {
  std::string output;
  UTF16ToUTF8(utf16.data(), utf16.size(), &output);
  return output;
}

bool IsStringUTF8(std::string_view text) {
  size_t index = 0;
  while (index < text.size()) {
    // ASCII runs are the common case.
    if (static_cast<uint8_t>(text[index]) < 0x80) {
      ++index;
      continue;
    }
    uint32_t code_point;
    if (!ReadUTF8CodePoint(text, &index, &code_point))
      return false;
  }
  return true;
}

std::wstring UTF8ToWide(std::string_view utf8) {
  static_assert(sizeof(wchar_t) == 4,
                "wide strings are UTF-32 on this platform");
  std::wstring output;
  output.reserve(utf8.size());
  size_t index = 0;
  while (index < utf8.size()) {
    uint32_t code_point;
    // The result can be ignored because a failed read has already stored U+FFFD.
    ReadUTF8CodePoint(utf8, &index, &code_point);
    output.push_back(static_cast<wchar_t>(code_point));
  }
  return output;
}

std::string WideToUTF8(std::wstring_view wide) {
  std::string output;
  output.reserve(wide.size());
  // The cast turns a negative wchar_t into a large unsigned value, which is then replaced like
  // anything else above U+10FFFF.
  for (wchar_t unit : wide)
    AppendCodePointAsUTF8(static_cast<uint32_t>(unit), &output);
  return output;
}

}  // namespace engine
