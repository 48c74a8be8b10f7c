// Charset labels of the web and decoding through ICU's converters.
#include "engine/content/renderer/text_decoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utypes.h>

#include <cctype>
#include <string>
#include <vector>

namespace engine {
namespace {

// Turns page bytes into UTF-8 in steps that can also be used alone. A label is trimmed, lowered
// and looked up in a fixed table, giving a canonical name; a byte-order mark, when present,
// decides the charset instead. UTF-8 and unknown charsets pass through unconverted, while the
// others run through a pair of ICU converters opened and closed within the call. The meta sniffer
// only finds a label in the markup and leaves its lookup to the decoder. No mutable state is
// shared between calls.
struct CharsetLabel {
  const char* label;
  // The name the page sees, which ICU knows too.
  const char* name;
};

// The web's labels for the charsets pages use (lower case). Anything else
// (utf-7, EBCDIC, the many aliases ICU knows beyond these) is unknown.
// clang-format off
constexpr CharsetLabel kLabels[] = {
    {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"unicode-1-1-utf-8", "UTF-8"},
    {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"}, {"utf-16be", "UTF-16BE"},
    {"windows-1252", "windows-1252"}, {"cp1252", "windows-1252"},
    {"x-cp1252", "windows-1252"}, {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"}, {"iso_8859-1", "windows-1252"},
    {"latin1", "windows-1252"}, {"l1", "windows-1252"},
    {"us-ascii", "windows-1252"}, {"ascii", "windows-1252"},
    {"ansi_x3.4-1968", "windows-1252"}, {"cp819", "windows-1252"},
    {"ibm819", "windows-1252"}, {"csisolatin1", "windows-1252"},
    {"iso-8859-2", "ISO-8859-2"}, {"iso8859-2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"}, {"iso8859-3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"}, {"iso8859-4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"arabic", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"}, {"iso8859-7", "ISO-8859-7"}, {"greek", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso8859-8", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-10", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"}, {"latin9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-9", "windows-1254"}, {"latin5", "windows-1254"},
    {"windows-874", "windows-874"}, {"tis-620", "windows-874"}, {"iso-8859-11", "windows-874"},
    {"windows-1250", "windows-1250"}, {"cp1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"windows-1251", "windows-1251"}, {"cp1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"windows-1253", "windows-1253"}, {"cp1253", "windows-1253"},
    {"windows-1254", "windows-1254"}, {"cp1254", "windows-1254"},
    {"windows-1255", "windows-1255"}, {"cp1255", "windows-1255"},
    {"windows-1256", "windows-1256"}, {"cp1256", "windows-1256"},
    {"windows-1257", "windows-1257"}, {"cp1257", "windows-1257"},
    {"windows-1258", "windows-1258"}, {"cp1258", "windows-1258"},
    {"koi8-r", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi", "KOI8-R"}, {"cskoi8r", "KOI8-R"},
    {"koi8-u", "KOI8-U"}, {"koi8-ru", "KOI8-U"},
    {"ibm866", "IBM866"}, {"cp866", "IBM866"}, {"866", "IBM866"},
    {"macintosh", "macintosh"}, {"mac", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"gbk", "GBK"}, {"gb2312", "GBK"}, {"x-gbk", "GBK"}, {"chinese", "GBK"},
    {"csgb2312", "GBK"}, {"gb_2312-80", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"x-x-big5", "Big5"},
    {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"}, {"csiso2022jp", "ISO-2022-JP"},
    {"shift_jis", "Shift_JIS"}, {"shift-jis", "Shift_JIS"}, {"sjis", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"windows-31j", "Shift_JIS"},
    {"x-sjis", "Shift_JIS"}, {"csshiftjis", "Shift_JIS"},
    {"euc-kr", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"windows-949", "EUC-KR"},
    {"korean", "EUC-KR"}, {"ksc5601", "EUC-KR"}, {"cseuckr", "EUC-KR"},
};
// clang-format on

// ICU's converter for a canonical name, where the web's tables are the
// Windows variants of the same names.
const char* IcuConverterName(const std::string& name) {
  // Matches canonical names exactly, so it must be given a result of CanonicalCharsetName rather
  // than a raw label. The replacement goes only to ICU; the name callers see stays "GBK" or
  // "Big5".
  if (name == "GBK")
    return "gb18030";  // the web decodes GBK with the gb18030 decoder
  if (name == "Big5")
    return "Big5-HKSCS";
  if (name == "Shift_JIS")
    return "windows-31j";
  if (name == "EUC-KR")
    return "windows-949";
  // Points into `name`, so the result is good only while the caller's string lives and is
  // unchanged.
  return name.c_str();
}

bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Changes only A to Z, whatever the C locale, and keeps the length, so bytes above 0x7F survive
// and offsets in the copy match those in the input.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return lower;
}

void WriteReplacementCharacter(const void* context,
                               UConverterToUnicodeArgs* args,
                               const char* code_units,
                               int32_t length,
                               UConverterCallbackReason reason,
                               UErrorCode* status) {
  // ICU orders the reasons so that unassigned, illegal and irregular input come first; the larger
  // values are lifecycle notices that carry no bad bytes.
  if (reason > UCNV_IRREGULAR)
    return;  // reset, close, clone: nothing to write
  // ICU enters with the conversion error in `status`. Unless it is cleared, the write below does
  // nothing and the conversion stops at the first bad byte.
  static const UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// Decodes with ICU; false when ICU has no such converter.
bool DecodeWithIcu(std::string_view bytes,
                   const std::string& name,
                   std::string* out) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(IcuConverterName(name), &status);
  if (U_FAILURE(status) || !converter)
    return false;
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  if (U_FAILURE(status) || !utf8) {
    ucnv_close(converter);
    return false;
  }
  // Bytes with no mapping become U+FFFD (the converters' own substitute is
  // U+001A for some charsets).
  ucnv_setToUCallBack(converter, &WriteReplacementCharacter, nullptr, nullptr,
                      nullptr, &status);
  if (U_FAILURE(status)) {
    ucnv_close(utf8);
    ucnv_close(converter);
    return false;
  }
  out->clear();
  // Three output bytes per input byte suits single-byte charsets, where windows-1252's 0x80
  // becomes the three-byte euro sign. The extra 16 keep the buffer non-empty for empty input, so
  // the doubling below always grows it.
  out->resize(bytes.size() * 3 + 16);
  for (;;) {
    // Each attempt starts again from the first byte: both pointers are rewound and the converters
    // reset, so output of an attempt that overflowed is simply overwritten.
    char* target = out->data();
    const char* source = bytes.data();
    status = U_ZERO_ERROR;
    // Converts through UTF-16 in ICU's internal pivot buffer, chosen by the null pivot arguments.
    // That mode needs the whole input in one call, hence flush; it also makes a character cut off
    // at the end count as an error for the callback instead of being held back.
    ucnv_convertEx(utf8, converter, &target, out->data() + out->size(), &source,
                   bytes.data() + bytes.size(), nullptr, nullptr, nullptr,
                   nullptr, /*reset=*/true, /*flush=*/true, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out->resize(out->size() * 2);
      continue;
    }
    if (U_FAILURE(status)) {
      ucnv_close(utf8);
      ucnv_close(converter);
      return false;
    }
    // Trims the oversized buffer to what was written; `target` has been advanced past the last
    // output byte.
    out->resize(size_t(target - out->data()));
    break;
  }
  ucnv_close(utf8);
  ucnv_close(converter);
  return true;
}

}  // namespace

std::string CanonicalCharsetName(std::string_view label) {
  while (!label.empty() && IsAsciiWhitespace(label.front()))
    label.remove_prefix(1);
  while (!label.empty() && IsAsciiWhitespace(label.back()))
    label.remove_suffix(1);
  const std::string lower = LowerAscii(label);
  // The comparison is exact, so table labels must be lower case to be found at all. " UTF8\t" is
  // trimmed and lowered to "utf8", which gives "UTF-8".
  for (const CharsetLabel& known : kLabels) {
    if (lower == known.label)
      return known.name;
  }
  return "";
}

std::string DecodeTextToUtf8(std::string_view bytes,
                             std::string_view label,
                             CharsetSource source) {
  std::string name;
  // Marks are tested on the raw bytes before the label is looked at. With FF FE 68 00 69 00, two
  // bytes are dropped and the rest is read as UTF-16LE, giving "hi".
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    name = "UTF-8";
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    bytes.remove_prefix(2);
    name = "UTF-16LE";
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    bytes.remove_prefix(2);
    name = "UTF-16BE";
  } else {
    name = CanonicalCharsetName(label);
    // The prefix test catches both UTF-16LE and UTF-16BE. It sits in this branch so that a real
    // byte-order mark still selects UTF-16 when the label came from a meta tag.
    if (source == CharsetSource::kMeta && name.rfind("UTF-16", 0) == 0)
      name = "UTF-8";
  }
  std::string text;
  // If ICU lacks the converter or fails midway, the input bytes are returned as they are, less any
  // mark removed above; partial output in `text` is discarded.
  if (name.empty() || name == "UTF-8" || !DecodeWithIcu(bytes, name, &text))
    return std::string(bytes);
  return text;
}

std::string SniffMetaCharset(std::string_view bytes) {
  const std::string head = LowerAscii(bytes.substr(0, 1024));
  for (size_t at = head.find("charset="); at != std::string::npos;
       at = head.find("charset=", at + 1)) {
    // Only inside a <meta ...> tag.
    const size_t meta = head.rfind("<meta", at);
    // The nearest "<meta" before the match must still be open. In "<meta name=x><p>charset=latin1"
    // the tag closes at 12 and the match is at 16, so it is passed over. With no '>' at all, find
    // gives npos, which is not below `at`, and the match counts.
    if (meta == std::string::npos || head.find('>', meta) < at)
      continue;
    size_t begin = at + 8;
    while (begin < head.size() && (head[begin] == '"' || head[begin] == '\'' ||
                                   IsAsciiWhitespace(head[begin]))) {
      ++begin;
    }
    size_t end = begin;
    while (end < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[end])) ||
            head[end] == '-' || head[end] == '_' || head[end] == '.' ||
            head[end] == ':')) {
      ++end;
    }
    // An empty value does not end the search; a later charset= may still supply one. The name
    // comes from the lowered copy, so "Shift_JIS" is returned as "shift_jis".
    if (end > begin)
      return head.substr(begin, end - begin);
  }
  return "";
}

}  // namespace engine
