// Canonical URL hosts: domains through IDNA, IPv4 and IPv6 addresses.
#include "engine/content/common/canonical_host.h"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/logging.h"
#include "engine/base/string_util.h"

namespace engine {

namespace {

// Code points no host may hold (the opaque hosts of other schemes too).
bool IsForbiddenHostByte(unsigned char c) {
  // "%" is not listed: opaque hosts may keep their escapes, while IsForbiddenDomainByte rejects it
  // for domains.
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains may in addition hold no control character and no "%".
bool IsForbiddenDomainByte(unsigned char c) {
  // Bytes from 0x80 up pass here; domains are tested only after DomainToAscii has mapped their
  // non-ASCII labels.
  return IsForbiddenHostByte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

constexpr char kLowerHexDigits[] = "0123456789abcdef";

// Lower-case hex digits: hosts are all lower case.
void AppendPercentEncodedByte(unsigned char c, std::string* out) {
  // The high four bits come first: 0xC3 gives "%c3".
  out->push_back('%');
  out->push_back(kLowerHexDigits[c >> 4]);
  out->push_back(kLowerHexDigits[c & 0xF]);
}

// An IPv4 part: decimal, "0x" hex or "0" octal; nullopt when it is none.
// Values past 2^32 are all reported as 2^32 (already out of range).
std::optional<uint64_t> ParseIpv4Number(std::string_view part) {
  if (part.empty())
    return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' &&
      (part[1] == 'x' || part[1] == 'X')) {
    // A bare "0x" leaves no digits, and the loop below then returns 0.
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    // A lone "0" does not get here and is read as decimal. "010" is 8, and "08" fails because 8 is
    // no octal digit.
    part.remove_prefix(1);
    radix = 8;
  }
  constexpr uint64_t kTooLarge = uint64_t{1} << 32;
  uint64_t value = 0;
  for (char c : part) {
    int digit = HexDigitToInt(c);
    // One digit reader serves all three radices; this test turns away "a" in a decimal part.
    if (digit < 0 || digit >= radix)
      return std::nullopt;
    // The cap below holds value to 2^32 before each step, so even times 16 it stays far inside 64
    // bits, however long the part is.
    value = value * radix + digit;
    if (value > kTooLarge)
      value = kTooLarge;
  }
  return value;
}

// Returns at least one part, so callers may use back(): "" gives one empty part and "a." gives "a"
// and an empty one. The views point into text, which must outlive them.
std::vector<std::string_view> SplitOnDots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  while (true) {
    size_t dot = text.find('.', begin);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(begin));
      return parts;
    }
    parts.push_back(text.substr(begin, dot - begin));
    begin = dot + 1;
  }
}

// Whether the last label (before an optional final dot) is a number, which
// makes the whole host an IPv4 address or no host at all.
bool EndsInANumber(std::string_view domain) {
  std::vector<std::string_view> parts = SplitOnDots(domain);
  if (parts.back().empty()) {
    // An empty host has just this one part; removing it would leave back() with nothing to return.
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last)
      all_digits = all_digits && IsAsciiDigit(c);
    if (all_digits)
      return true;
  }
  // Catches the hex form, such as "0x1f".
  return ParseIpv4Number(last).has_value();
}

// Reads one to four numbers and writes them as four decimal bytes. An empty part in the middle, as
// in "1..2", fails in ParseIpv4Number.
std::optional<std::string> ParseIpv4(std::string_view domain) {
  std::vector<std::string_view> parts = SplitOnDots(domain);
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<uint64_t> number = ParseIpv4Number(part);
    if (!number)
      return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255)
      return std::nullopt;
  }
  // The last part fills the bytes the others left.
  const size_t last_bytes = 5 - numbers.size();
  // "1.2.3" leaves two bytes for its last part, so that must be below 65536. The address is
  // 1.2.0.3.
  if (numbers.back() >= (uint64_t{1} << (8 * last_bytes)))
    return std::nullopt;
  uint64_t address = numbers.back();
  // Each earlier part takes one byte from the top: the first is shifted by 24 bits, the second by
  // 16, the third by 8.
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24)
      out.push_back('.');
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Takes the text without brackets and fills the eight pieces from the left. The index after "::"
// is kept in compress, and the pieces read after it are moved to the end once their number is
// known.
std::optional<std::array<uint16_t, 8>> ParseIpv6(std::string_view text) {
  std::array<uint16_t, 8> address = {};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t i = 0;
  const size_t n = text.size();
  // Reads past the end give a null character, so the look-ahead tests need no bounds checks of
  // their own.
  auto at = [&](size_t index) { return index < n ? text[index] : '\0'; };
  if (at(i) == ':') {
    if (at(i + 1) != ':')
      return std::nullopt;
    i += 2;
    // The "::" uses up one piece itself, so compress is the index of the first piece after it.
    compress = ++piece;
  }
  while (i < n) {
    // All eight pieces are filled but text remains.
    if (piece == 8)
      return std::nullopt;
    if (text[i] == ':') {
      // A second "::" would leave the two zero runs without a definite length.
      if (compress)
        return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && i < n && IsHexDigit(text[i])) {
      value = value * 16 + HexDigitToInt(text[i]);
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // An IPv4 address in the last two pieces ("::ffff:1.2.3.4").
      if (length == 0)
        return std::nullopt;
      // The digits just read as hex were the first decimal number, so go back and read them again.
      i -= length;
      // The IPv4 part needs two pieces, so it may start at index 6 at the latest.
      if (piece > 6)
        return std::nullopt;
      int numbers_seen = 0;
      while (i < n) {
        if (numbers_seen > 0) {
          if (text[i] != '.' || numbers_seen >= 4)
            return std::nullopt;
          ++i;
        }
        if (!IsAsciiDigit(at(i)))
          return std::nullopt;
        int ipv4_piece = -1;
        while (i < n && IsAsciiDigit(text[i])) {
          int number = text[i] - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;  // No leading zeros.
          else
            ipv4_piece = ipv4_piece * 10 + number;
          // Checked at each digit, so a long run of digits cannot overflow the int.
          if (ipv4_piece > 255)
            return std::nullopt;
          ++i;
        }
        // Two numbers share a piece: 1 and then 2 give 0x0102.
        address[piece] =
            static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return std::nullopt;
      // The inner loop ran to the end of the text, so nothing can follow the IPv4 part.
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single colon at the end, as in "1:", announces a piece that is not there.
      if (i == n)
        return std::nullopt;
    } else if (i < n) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::" all eight pieces must be written out.
    return std::nullopt;
  }
  return address;
}

// "[1:0:0:2::3]": lower-case hex without leading zeros, the first longest run
// of two or more zero pieces written "::".
std::string SerializeIpv6(const std::array<uint16_t, 8>& address) {
  // Index 8 matches no piece and length 1 must be beaten, so a single zero piece is written as
  // "0".
  size_t best_begin = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && address[end] == 0)
      ++end;
    // Strictly longer, so the first of two equal runs wins.
    if (end - i > best_length) {
      best_begin = i;
      best_length = end - i;
    }
    i = end;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0)
      continue;
    ignore_zero = false;
    if (i == best_begin) {
      // After another piece its own colon is already written, so one more completes the "::"; at
      // the start both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned digit = (address[i] >> shift) & 0xF;
      // The last digit is always written, so 0x0db8 gives "db8" and zero gives "0".
      if (leading && digit == 0 && shift != 0)
        continue;
      leading = false;
      out.push_back(kLowerHexDigits[digit]);
    }
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// The callers have already seen the opening bracket; the closing one must be the last character.
std::optional<std::string> CanonicalizeBracketedHost(std::string_view text) {
  if (text.size() < 2 || text.back() != ']')
    return std::nullopt;
  std::optional<std::array<uint16_t, 8>> address =
      ParseIpv6(text.substr(1, text.size() - 2));
  if (!address)
    return std::nullopt;
  return SerializeIpv6(*address);
}

// Such labels are ASCII but hold encoded Unicode, so DomainToAscii sends them to ICU to be checked
// as well.
bool StartsWithAcePrefix(std::string_view label) {
  return label.size() >= 4 && ToLowerASCII(label[0]) == 'x' &&
         ToLowerASCII(label[1]) == 'n' && label[2] == '-' && label[3] == '-';
}

// The UTS #46 mapper the hosts of URLs use: non-transitional, joiners and
// bidi rules checked, no STD3 rules, no DNS length limits. Made on first use
// and never freed; ICU allows concurrent use of one const mapper.
const UIDNA* UrlIdnaMapper() {
  // The static is initialized once, even with threads racing to it. A failed open is kept as null
  // and not tried again.
  static const UIDNA* const mapper = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                      UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    if (U_FAILURE(status)) {
      LOG(ERROR) << "No IDNA mapper (" << u_errorName(status)
                 << "): hosts with non-ASCII labels will not parse";
      return static_cast<UIDNA*>(nullptr);
    }
    return idna;
  }();
  return mapper;
}

// The errors that count for URL hosts: the length and hyphen checks are off.
constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Plain ASCII names are only lower-cased and do not need ICU, so they work without a mapper too.
// If one label needs mapping, the whole domain goes through it.
std::optional<std::string> DomainToAscii(const std::string& domain) {
  bool needs_mapping = false;
  for (char c : domain)
    needs_mapping = needs_mapping || static_cast<unsigned char>(c) >= 0x80;
  if (!needs_mapping) {
    for (std::string_view label : SplitOnDots(domain))
      needs_mapping = needs_mapping || StartsWithAcePrefix(label);
  }
  if (!needs_mapping) {
    std::string out = domain;
    for (char& c : out)
      c = ToLowerASCII(c);
    return out;
  }
  const UIDNA* mapper = UrlIdnaMapper();
  if (!mapper ||
      domain.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  // Room for some growth; if it is too little, ICU reports the length needed and the second
  // attempt uses that.
  std::string out(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(
        mapper, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
        static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    // ICU puts IDNA rule violations in info.errors and leaves status a success, so both must be
    // looked at.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0)
      return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CanonicalizeSpecialHost(std::string_view text) {
  if (!text.empty() && text[0] == '[')
    return CanonicalizeBracketedHost(text);
  std::optional<std::string> domain = DomainToAscii(PercentDecode(text));
  if (!domain || domain->empty())
    return std::nullopt;
  for (char c : *domain) {
    if (IsForbiddenDomainByte(static_cast<unsigned char>(c)))
      return std::nullopt;
  }
  // From here it is an address or a failure; a bad address does not fall back to a domain.
  if (EndsInANumber(*domain))
    return ParseIpv4(*domain);
  return domain;
}

// No decoding, IDNA or IPv4 reading here: "1.2.3" stays as it is. An empty host is returned as an
// empty string, where CanonicalizeSpecialHost returns nullopt.
std::optional<std::string> CanonicalizeOpaqueHost(std::string_view text) {
  if (!text.empty() && text[0] == '[')
    return CanonicalizeBracketedHost(text);
  // All of it lower case, escapes too, so that host() compares as it reads
  // ("%C3" and "%c3" name the same byte).
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsForbiddenHostByte(byte))
      return std::nullopt;
    // Null, tab and line breaks were refused above; the other control characters, 0x7F and
    // non-ASCII bytes are escaped one byte at a time.
    if (byte < 0x20 || byte > 0x7E)
      AppendPercentEncodedByte(byte, &out);
    else
      out.push_back(ToLowerASCII(c));
  }
  return out;
}

}  // namespace engine
