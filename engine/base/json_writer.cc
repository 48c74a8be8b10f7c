// JSON writing, and the debug text of GenericValue (the same formatting, made
// infallible).
#include "engine/base/json_writer.h"

#include <charconv>
#include <cmath>

#include "engine/base/check.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/utf_string_conversions.h"

namespace engine {

namespace {

// Writes one value tree. In debug mode nothing fails: binary and non-finite
// doubles get a readable stand-in and depth is not limited (values this deep
// cannot be built by the reader and are not worth a special case).
class Serializer {
 public:
  // Only appends to |out|, which must outlive the serializer; a caller that wants fresh text
  // clears it first. |max_depth| is not looked at when |debug| is set.
  Serializer(bool pretty, bool debug, size_t max_depth, std::string* out)
      : pretty_(pretty), debug_(debug), max_depth_(max_depth), out_(out) {}

  // |depth| is the number of containers around |value|, 0 for the root. Containers recurse through
  // WriteDict and WriteList, which call back here with depth + 1. A false result travels straight
  // up and leaves the text written so far in |out_|, so the caller has to discard it.
  bool Write(const GenericValue& value, size_t depth) {
    switch (value.type()) {
      case GenericValue::Type::NONE:
        out_->append("null");
        return true;
      case GenericValue::Type::BOOLEAN:
        out_->append(value.GetBool() ? "true" : "false");
        return true;
      case GenericValue::Type::INTEGER:
        out_->append(NumberToString(value.GetInt()));
        return true;
      case GenericValue::Type::DOUBLE:
        return WriteDouble(value.GetDouble());
      case GenericValue::Type::STRING:
        // The return value is dropped on purpose: ill-formed UTF-8 is replaced with U+FFFD and
        // does not make the write fail.
        EscapeJSONString(value.GetString(), /*put_in_quotes=*/true, out_);
        return true;
      case GenericValue::Type::BINARY:
        if (!debug_)
          return false;
        out_->append("<binary ");
        out_->append(HexEncode(value.GetBlob()));
        out_->append(">");
        return true;
      case GenericValue::Type::DICT:
        return WriteDict(value.GetDict(), depth);
      case GenericValue::Type::LIST:
        return WriteList(value.GetList(), depth);
    }
    NOTREACHED();
    return false;
  }

  // Like WriteList, callable from outside the class, so that a bare Dict can be written without
  // being wrapped in a GenericValue.
  bool WriteDict(const GenericValue::Dict& dict, size_t depth) {
    // The + 1 counts this container itself, empty or not. With a limit of 3, a dict inside two
    // others passes (2 + 1 = 3) and one inside three fails (3 + 1 = 4). Scalars are never checked,
    // so they can be written even at a limit of 0.
    if (!debug_ && depth + 1 > max_depth_)
      return false;
    out_->push_back('{');
    bool first = true;
    for (const auto [key, child] : dict) {
      // The comma goes before every member but the first, so no trailing comma can appear.
      if (!first)
        out_->push_back(',');
      first = false;
      NewLine(depth + 1);
      EscapeJSONString(key, /*put_in_quotes=*/true, out_);
      out_->append(pretty_ ? ": " : ":");
      if (!Write(child, depth + 1))
        return false;
    }
    // Puts the closing brace on its own line, indented like the line that opened it. An empty dict
    // skips this and stays "{}" in pretty text too.
    if (!dict.empty())
      NewLine(depth);
    out_->push_back('}');
    return true;
  }

  bool WriteList(const GenericValue::List& list, size_t depth) {
    if (!debug_ && depth + 1 > max_depth_)
      return false;
    out_->push_back('[');
    bool first = true;
    for (const GenericValue& child : list) {
      if (!first)
        out_->push_back(',');
      first = false;
      NewLine(depth + 1);
      if (!Write(child, depth + 1))
        return false;
    }
    if (!list.empty())
      NewLine(depth);
    out_->push_back(']');
    return true;
  }

 private:
  bool WriteDouble(double value) {
    // JSON has no notation for infinities or NaN.
    if (!std::isfinite(value)) {
      if (!debug_)
        return false;
      out_->append(NumberToString(value));
      return true;
    }
    // The shortest text that reads back as the same double; a whole number gets
    // ".0" so that it reads back as a double and not as an integer.
    char buffer[64];
    // Without a format argument, to_chars picks the shorter of fixed and scientific notation. The
    // longest results, such as -1.7976931348623157e+308, take 24 characters, so the buffer cannot
    // run out. No terminating NUL is written, hence the length from |end|.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    CHECK(error == std::errc());
    std::string_view text(buffer, end - buffer);
    out_->append(text);
    // 3.0 comes out as "3" and becomes "3.0", and -0.0 becomes "-0.0". 1e100 comes out as
    // "1e+100", and its exponent already marks it as a double.
    if (text.find_first_of(".e") == std::string_view::npos)
      out_->append(".0");
    return true;
  }

  // Does nothing in compact mode, so callers need not check. |indent| counts levels, at two spaces
  // each.
  void NewLine(size_t indent) {
    if (!pretty_)
      return;
    out_->push_back('\n');
    out_->append(indent * 2, ' ');
  }

  const bool pretty_;
  const bool debug_;
  const size_t max_depth_;
  std::string* const out_;
};

// Writes exactly four hex digits, highest first: 0x2028 gives 2, 0, 2, 8 at shifts 12, 8, 4 and 0.
// |unit| must fit in 16 bits, as higher bits would be lost; the callers pass only ASCII, U+2028 or
// U+2029.
void AppendUnicodeEscape(uint32_t unit, std::string* output) {
  static constexpr char kDigits[] = "0123456789abcdef";
  output->append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4)
    output->push_back(kDigits[(unit >> shift) & 0xF]);
}

// The depth limit of 0 has no effect in debug mode, and the result of Write is ignored because its
// failures are all limited to non-debug mode.
std::string DebugText(const GenericValue& value) {
  std::string text;
  Serializer(/*pretty=*/true, /*debug=*/true, 0, &text).Write(value, 0);
  text.push_back('\n');
  return text;
}

}  // namespace

bool EscapeJSONString(std::string_view text,
                      bool put_in_quotes,
                      std::string* output) {
  if (put_in_quotes)
    output->push_back('"');
  bool valid = true;
  size_t index = 0;
  while (index < text.size()) {
    char c = text[index];
    if (static_cast<uint8_t>(c) >= 0x80) {
      size_t start = index;
      uint32_t code_point;
      // The loop relies on this call moving |index| forward even when the bytes are ill-formed;
      // otherwise it would never end.
      if (!ReadUTF8CodePoint(text, &index, &code_point)) {
        valid = false;
        AppendCodePointAsUTF8(code_point, output);  // U+FFFD
      } else if (code_point == 0x2028 || code_point == 0x2029) {
        AppendUnicodeEscape(code_point, output);
      } else {
        // Well-formed text is copied byte for byte, not escaped: the two bytes of é stay as they
        // are.
        output->append(text.substr(start, index - start));
      }
      continue;
    }
    ++index;
    switch (c) {
      case '"':
        output->append("\\\"");
        break;
      case '\\':
        output->append("\\\\");
        break;
      case '\b':
        output->append("\\b");
        break;
      case '\f':
        output->append("\\f");
        break;
      case '\n':
        output->append("\\n");
        break;
      case '\r':
        output->append("\\r");
        break;
      case '\t':
        output->append("\\t");
        break;
      default:
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
          AppendUnicodeEscape(static_cast<uint8_t>(c), output);
        else
          output->push_back(c);
    }
  }
  if (put_in_quotes)
    output->push_back('"');
  return valid;
}

bool JSONWriter::Write(const GenericValue& value, std::string* json) {
  return WriteWithOptions(value, 0, json);
}

bool JSONWriter::WriteWithOptions(const GenericValue& value,
                                  int options,
                                  std::string* json,
                                  size_t max_depth) {
  // The serializer appends, so old contents have to go first.
  json->clear();
  bool pretty = options & OPTIONS_PRETTY_PRINT;
  if (!Serializer(pretty, /*debug=*/false, max_depth, json).Write(value, 0)) {
    // Drops the partial text: a list whose second element is binary has already produced "[1,"
    // when it fails.
    json->clear();
    return false;
  }
  if (pretty)
    json->push_back('\n');
  return true;
}

std::string GenericValue::DebugString() const {
  return DebugText(*this);
}

std::string GenericValue::Dict::DebugString() const {
  std::string text;
  // Calls WriteDict directly, since DebugText takes a GenericValue and would need one built around
  // this dict.
  Serializer(/*pretty=*/true, /*debug=*/true, 0, &text).WriteDict(*this, 0);
  text.push_back('\n');
  return text;
}

std::string GenericValue::List::DebugString() const {
  std::string text;
  Serializer(/*pretty=*/true, /*debug=*/true, 0, &text).WriteList(*this, 0);
  text.push_back('\n');
  return text;
}

}  // namespace engine
