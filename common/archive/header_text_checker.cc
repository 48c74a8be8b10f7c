// A byte-at-a-time JSON checker whose whole state is a stack of open
// containers and the token in progress, so the text may be cut anywhere.
#include "common/archive/header_text_checker.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace vornelle {

namespace {

// The longest integers a 64-bit value holds, as decimal text.
constexpr std::string_view kLargestUnsigned = "18446744073709551615";
constexpr std::string_view kLargestNegativeMagnitude = "9223372036854775808";

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Decimal |digits| (no sign, no leading zero) are at most |largest|.
bool FitsDecimal(std::string_view digits, std::string_view largest) {
  if (digits.size() != largest.size())
    return digits.size() < largest.size();
  return digits <= largest;
}

// A number with a fraction or an exponent must be a finite double; one too
// small for a double reads as zero.
bool FitsDouble(std::string_view text) {
  double value;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc())
    return end == text.data() + text.size();
  if (error != std::errc::result_out_of_range)
    return false;
  // Out of range either way: its decimal magnitude tells which.
  if (!text.empty() && text.front() == '-')
    text.remove_prefix(1);
  const size_t exponent_at = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, exponent_at);
  const size_t point = mantissa.find('.');
  const std::string_view integer = mantissa.substr(0, point);
  int64_t magnitude = 0;
  if (integer != "0") {
    magnitude = static_cast<int64_t>(integer.size());
  } else if (point != std::string_view::npos) {
    const std::string_view fraction = mantissa.substr(point + 1);
    const size_t first_digit = fraction.find_first_not_of('0');
    magnitude = -static_cast<int64_t>(
        first_digit == std::string_view::npos ? fraction.size() : first_digit);
  }
  int64_t exponent = 0;
  if (exponent_at != std::string_view::npos) {
    std::string_view digits = text.substr(exponent_at + 1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    for (char digit : digits) {
      exponent = std::min<int64_t>(exponent * 10 + (digit - '0'), 1 << 30);
    }
    if (negative)
      exponent = -exponent;
  }
  return magnitude + exponent <= 0;
}

constexpr std::string_view kChildrenKey = kHeaderChildrenKey;

// The length of the run at |data| of bytes that stand for themselves inside
// a string (printable ASCII but the quote and the backslash), eight at a time
// while it lasts.
size_t PlainStringRun(const uint8_t* data, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof(word));
    const uint64_t quotes = word ^ (kOnes * '"');
    const uint64_t backslashes = word ^ (kOnes * '\\');
    // A high bit marks a byte that may be a quote, a backslash, a control
    // character or beyond ASCII (never missing one; the bytes are looked at
    // one by one from the first word with a mark).
    const uint64_t marks = ((quotes - kOnes) & ~quotes) |
                           ((backslashes - kOnes) & ~backslashes) |
                           ((word - kOnes * 0x20) & ~word) | word;
    if (marks & kHighBits)
      break;
  }
  while (i < size && data[i] >= 0x20 && data[i] < 0x80 && data[i] != '"' &&
         data[i] != '\\') {
    ++i;
  }
  return i;
}

}  // namespace

// What may come next outside a token.
enum class HeaderTextChecker::Expect : uint8_t {
  kRoot,
  kValue,
  kValueOrEnd,
  kKeyOrEnd,
  kKey,
  kColon,
  kCommaOrEnd,
  kEnd,
};

enum class HeaderTextChecker::Token : uint8_t {
  kNone,
  kString,
  kEscape,
  kHex,
  kSurrogateBackslash,
  kSurrogateU,
  kNumber,
  kLiteral,
};

// What an open object is to the index: a node (the root, or a value in a
// children object), a children object, or anything else.
enum class HeaderTextChecker::Role : uint8_t {
  kPlain,
  kNode,
  kChildren,
};

struct HeaderTextChecker::Frame {
  bool is_object;
  Role role;
  // The span of a children object.
  uint32_t span;
};

HeaderTextChecker::HeaderTextChecker()
    : expect_(Expect::kRoot), token_(Token::kNone) {}

HeaderTextChecker::~HeaderTextChecker() = default;

bool HeaderTextChecker::Fail() {
  failed_ = true;
  return false;
}

std::vector<ArchiveHeader::Span> HeaderTextChecker::TakeSpans() {
  spans_.shrink_to_fit();
  return std::move(spans_);
}

bool HeaderTextChecker::Feed(std::string_view bytes) {
  if (failed_ || finished_)
    return false;
  // Offsets into the text are 32-bit.
  if (bytes.size() > std::numeric_limits<uint32_t>::max() - offset_)
    return Fail();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  const uint64_t start = offset_;
  size_t i = 0;
  while (i < size) {
    // Most of a header is plain ASCII inside strings that are not matched
    // against a key, and digits: each is skipped in one run.
    if (token_ == Token::kString && utf8_remaining_ == 0 && key_match_ < 0) {
      i += PlainStringRun(data + i, size - i);
      if (i == size)
        break;
    } else if (token_ == Token::kNumber &&
               (number_state_ == 2 || number_state_ == 4 ||
                number_state_ == 7) &&
               IsDigit(data[i])) {
      const size_t first = i;
      while (i < size && IsDigit(data[i]))
        ++i;
      number_.append(bytes.substr(first, i - first));
      continue;
    }
    const uint8_t c = data[i];
    // The bytes met between strings, taken here rather than through the
    // general steps below.
    if (token_ == Token::kNone) {
      if (IsSpace(c)) {
        ++i;
        continue;
      }
      if (c == ':' && expect_ == Expect::kColon) {
        expect_ = Expect::kValue;
        ++i;
        continue;
      }
      if (c == ',' && expect_ == Expect::kCommaOrEnd) {
        expect_ = frames_.back().is_object ? Expect::kKey : Expect::kValue;
        ++i;
        continue;
      }
      if (c == '"' &&
          (expect_ == Expect::kKey || expect_ == Expect::kKeyOrEnd)) {
        token_ = Token::kString;
        string_is_key_ = true;
        key_match_ = frames_.back().role == Role::kNode ? 0 : -1;
        ++i;
        continue;
      }
      if (c == '"' &&
          (expect_ == Expect::kValue || expect_ == Expect::kValueOrEnd) &&
          frames_.size() < kArchiveHeaderMaxDepth) {
        token_ = Token::kString;
        string_is_key_ = false;
        key_match_ = -1;
        ++i;
        continue;
      }
    } else if (token_ == Token::kString && c == '"' && utf8_remaining_ == 0) {
      token_ = Token::kNone;
      if (string_is_key_) {
        key_is_children_ = key_match_ == static_cast<int>(kChildrenKey.size());
        expect_ = Expect::kColon;
      } else {
        EndValue();
      }
      ++i;
      continue;
    }
    offset_ = start + i;
    switch (token_) {
      case Token::kNone:
        if (IsSpace(c))
          break;
        if (!ReadStructural(c))
          return Fail();
        break;
      case Token::kNumber: {
        bool consumed = false;
        if (!ReadNumberByte(c, &consumed))
          return Fail();
        // The byte that ended the number is read again as structure.
        if (!consumed)
          continue;
        break;
      }
      case Token::kLiteral:
        if (c != static_cast<uint8_t>(literal_[literal_matched_]))
          return Fail();
        if (++literal_matched_ == literal_.size()) {
          token_ = Token::kNone;
          EndValue();
        }
        break;
      default:
        if (!ReadStringByte(c))
          return Fail();
        break;
    }
    ++i;
  }
  offset_ = start + size;
  return true;
}

bool HeaderTextChecker::Finish() {
  if (failed_ || finished_)
    return Fail();
  finished_ = true;
  if (token_ != Token::kNone || expect_ != Expect::kEnd)
    return Fail();
  return true;
}

bool HeaderTextChecker::ReadStructural(uint8_t c) {
  if (IsSpace(c))
    return true;
  switch (expect_) {
    case Expect::kRoot:
      return c == '{' && StartValue(c);
    case Expect::kValue:
      return StartValue(c);
    case Expect::kValueOrEnd:
      return c == ']' ? CloseContainer(c) : StartValue(c);
    case Expect::kKeyOrEnd:
    case Expect::kKey:
      if (c == '}' && expect_ == Expect::kKeyOrEnd)
        return CloseContainer(c);
      if (c != '"')
        return false;
      token_ = Token::kString;
      string_is_key_ = true;
      key_match_ = frames_.back().role == Role::kNode ? 0 : -1;
      return true;
    case Expect::kColon:
      if (c != ':')
        return false;
      expect_ = Expect::kValue;
      return true;
    case Expect::kCommaOrEnd:
      if (c == ',') {
        expect_ = frames_.back().is_object ? Expect::kKey : Expect::kValue;
        return true;
      }
      return (c == '}' || c == ']') && CloseContainer(c);
    case Expect::kEnd:
      return false;
  }
  return false;
}

bool HeaderTextChecker::StartValue(uint8_t c) {
  // The root is level 1 and each container adds one.
  if (frames_.size() + 1 > kArchiveHeaderMaxDepth)
    return false;
  switch (c) {
    case '{':
    case '[': {
      Frame frame{c == '{', Role::kPlain, 0};
      if (frame.is_object) {
        if (frames_.empty()) {
          frame.role = Role::kNode;
        } else if (frames_.back().is_object) {
          if (frames_.back().role == Role::kChildren)
            frame.role = Role::kNode;
          else if (frames_.back().role == Role::kNode && key_is_children_)
            frame.role = Role::kChildren;
        }
      }
      if (frame.role == Role::kChildren) {
        frame.span = static_cast<uint32_t>(spans_.size());
        spans_.push_back({static_cast<uint32_t>(offset_), 0});
      }
      frames_.push_back(frame);
      expect_ = frame.is_object ? Expect::kKeyOrEnd : Expect::kValueOrEnd;
      return true;
    }
    case '"':
      token_ = Token::kString;
      string_is_key_ = false;
      key_match_ = -1;
      return true;
    case 't':
    case 'f':
    case 'n':
      token_ = Token::kLiteral;
      literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
      literal_matched_ = 1;
      return true;
    default:
      if (c != '-' && !IsDigit(c))
        return false;
      token_ = Token::kNumber;
      number_.assign(1, static_cast<char>(c));
      number_state_ = c == '-' ? 0 : c == '0' ? 1 : 2;
      return true;
  }
}

void HeaderTextChecker::EndValue() {
  expect_ = frames_.empty() ? Expect::kEnd : Expect::kCommaOrEnd;
}

bool HeaderTextChecker::CloseContainer(uint8_t c) {
  const Frame& frame = frames_.back();
  if (frame.is_object != (c == '}'))
    return false;
  if (frame.role == Role::kChildren)
    spans_[frame.span].end = static_cast<uint32_t>(offset_ + 1);
  frames_.pop_back();
  EndValue();
  return true;
}

void HeaderTextChecker::MatchKey(uint32_t code_point) {
  if (key_match_ < 0)
    return;
  if (static_cast<size_t>(key_match_) < kChildrenKey.size() &&
      code_point == static_cast<uint8_t>(kChildrenKey[key_match_])) {
    ++key_match_;
  } else {
    key_match_ = -1;
  }
}

bool HeaderTextChecker::ReadStringByte(uint8_t c) {
  switch (token_) {
    case Token::kString:
      if (utf8_remaining_ > 0) {
        if (c < utf8_low_ || c > utf8_high_)
          return false;
        utf8_low_ = 0x80;
        utf8_high_ = 0xbf;
        --utf8_remaining_;
        return true;
      }
      if (c == '"') {
        token_ = Token::kNone;
        if (string_is_key_) {
          key_is_children_ =
              key_match_ == static_cast<int>(kChildrenKey.size());
          expect_ = Expect::kColon;
        } else {
          EndValue();
        }
        return true;
      }
      if (c == '\\') {
        token_ = Token::kEscape;
        return true;
      }
      if (c < 0x20)
        return false;
      if (c < 0x80) {
        MatchKey(c);
        return true;
      }
      // The lead byte of a UTF-8 sequence: how many follow, and the range of
      // the first of them that keeps out overlong forms, surrogates and code
      // points beyond U+10FFFF.
      MatchKey(c);
      if (c >= 0xc2 && c <= 0xdf) {
        utf8_remaining_ = 1;
      } else if (c >= 0xe0 && c <= 0xef) {
        utf8_remaining_ = 2;
        if (c == 0xe0)
          utf8_low_ = 0xa0;
        if (c == 0xed)
          utf8_high_ = 0x9f;
      } else if (c >= 0xf0 && c <= 0xf4) {
        utf8_remaining_ = 3;
        if (c == 0xf0)
          utf8_low_ = 0x90;
        if (c == 0xf4)
          utf8_high_ = 0x8f;
      } else {
        return false;
      }
      return true;
    case Token::kEscape: {
      uint32_t decoded;
      switch (c) {
        case '"':
        case '\\':
        case '/':
          decoded = c;
          break;
        case 'b':
          decoded = '\b';
          break;
        case 'f':
          decoded = '\f';
          break;
        case 'n':
          decoded = '\n';
          break;
        case 'r':
          decoded = '\r';
          break;
        case 't':
          decoded = '\t';
          break;
        case 'u':
          token_ = Token::kHex;
          hex_digits_ = 0;
          code_unit_ = 0;
          return true;
        default:
          return false;
      }
      MatchKey(decoded);
      token_ = Token::kString;
      return true;
    }
    case Token::kHex: {
      const int value = HexValue(c);
      if (value < 0)
        return false;
      code_unit_ = code_unit_ << 4 | static_cast<uint32_t>(value);
      if (++hex_digits_ < 4)
        return true;
      const bool is_high = code_unit_ >= 0xd800 && code_unit_ <= 0xdbff;
      const bool is_low = code_unit_ >= 0xdc00 && code_unit_ <= 0xdfff;
      if (high_surrogate_ != 0) {
        // The second half of a pair must be a low surrogate.
        if (!is_low)
          return false;
        high_surrogate_ = 0;
        MatchKey(0x10000);
        token_ = Token::kString;
        return true;
      }
      if (is_low)
        return false;
      if (is_high) {
        high_surrogate_ = code_unit_;
        token_ = Token::kSurrogateBackslash;
        return true;
      }
      MatchKey(code_unit_);
      token_ = Token::kString;
      return true;
    }
    case Token::kSurrogateBackslash:
      if (c != '\\')
        return false;
      token_ = Token::kSurrogateU;
      return true;
    case Token::kSurrogateU:
      if (c != 'u')
        return false;
      token_ = Token::kHex;
      hex_digits_ = 0;
      code_unit_ = 0;
      return true;
    default:
      return false;
  }
}

// Number states: 0 after the minus sign, 1 after a leading zero, 2 in the
// integer digits, 3 after the point, 4 in the fraction, 5 after the exponent
// mark, 6 after its sign, 7 in its digits.
bool HeaderTextChecker::ReadNumberByte(uint8_t c, bool* consumed) {
  int next = -1;
  switch (number_state_) {
    case 0:
      next = c == '0' ? 1 : IsDigit(c) ? 2 : -1;
      if (next < 0)
        return false;
      break;
    case 1:
    case 2:
      if (number_state_ == 2 && IsDigit(c))
        next = 2;
      else if (c == '.')
        next = 3;
      else if (c == 'e' || c == 'E')
        next = 5;
      break;
    case 3:
      if (!IsDigit(c))
        return false;
      next = 4;
      break;
    case 4:
      if (IsDigit(c))
        next = 4;
      else if (c == 'e' || c == 'E')
        next = 5;
      break;
    case 5:
      if (c == '+' || c == '-')
        next = 6;
      else if (IsDigit(c))
        next = 7;
      else
        return false;
      break;
    case 6:
      if (!IsDigit(c))
        return false;
      next = 7;
      break;
    case 7:
      if (IsDigit(c))
        next = 7;
      break;
  }
  if (next >= 0) {
    number_state_ = next;
    number_.push_back(static_cast<char>(c));
    *consumed = true;
    return true;
  }
  *consumed = false;
  return EndNumber();
}

bool HeaderTextChecker::EndNumber() {
  token_ = Token::kNone;
  bool fits;
  if (number_state_ == 1 || number_state_ == 2) {
    std::string_view digits = number_;
    const bool negative = digits.front() == '-';
    if (negative)
      digits.remove_prefix(1);
    fits = FitsDecimal(digits,
                       negative ? kLargestNegativeMagnitude : kLargestUnsigned);
  } else if (number_state_ == 4 || number_state_ == 7) {
    fits = FitsDouble(number_);
  } else {
    fits = false;
  }
  if (!fits)
    return false;
  EndValue();
  return true;
}

}  // namespace vornelle
