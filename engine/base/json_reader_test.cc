// JSONReader (and the JSONParser it falls back to): the values read, the errors
// with their positions, the depth limit and large documents.
#include "engine/base/json_reader.h"

#include <string>

#include "engine/base/json_parser.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using Dict = GenericValue::Dict;
using List = GenericValue::List;

// Takes the value by value and moves it in, so calls can be nested: DictOf("", DictOf("k",
// GenericValue())) builds {"": {"k": null}}.
GenericValue DictOf(std::string_view key, GenericValue value) {
  Dict dict;
  dict.Set(key, std::move(value));
  return GenericValue(std::move(dict));
}

// Two by-value parameters rather than an initializer list, whose elements are const and could not
// be moved out.
GenericValue ListOf(GenericValue a, GenericValue b) {
  List list;
  list.Append(std::move(a));
  list.Append(std::move(b));
  return GenericValue(std::move(list));
}

// Repeats |open| and |close| |levels| times around |inner|: Nested(2, "[", "1", "]") is "[[1]]",
// and with "{\"k\":" and "}" it is {"k":{"k":1}}. An |inner| of "[]" is itself a container, so the
// text is then nested one level deeper than |levels|. An empty |inner| with brackets gives exactly
// |levels| levels.
std::string Nested(int levels,
                   std::string_view open,
                   std::string_view inner,
                   std::string_view close) {
  std::string text;
  for (int i = 0; i < levels; ++i)
    text += open;
  text += inner;
  for (int i = 0; i < levels; ++i)
    text += close;
  return text;
}

// Both parsers must agree on every valid document: simdjson reads most of them,
// JSONParser the rest, and the rules are the same.
TEST(JSONReaderTest, ReadsValues) {
  // In the expected values, INT_MIN is spelled -2147483647 - 1 because 2147483648 does not fit an
  // int, so negating it would not give an int. Literals are split after a hex escape when the next
  // character is a hex digit: in "\xBD" "A" the A would otherwise be taken into the escape. The
  // string holding a NUL needs an explicit length.
  struct Case {
    std::string json;
    GenericValue expected;
  } cases[] = {
      {"null", GenericValue()},
      {" \t\r\n true \n", GenericValue(true)},
      {"false", GenericValue(false)},
      {"0", GenericValue(0)},
      {"-0", GenericValue(0)},
      {"2147483647", GenericValue(2147483647)},
      {"-2147483648", GenericValue(-2147483647 - 1)},
      {"2147483648", GenericValue(2147483648.0)},
      {"-2147483649", GenericValue(-2147483649.0)},
      {"9223372036854775807", GenericValue(9223372036854775807.0)},
      {"18446744073709551615", GenericValue(18446744073709551615.0)},
      {"18446744073709551616",
       GenericValue(18446744073709551616.0)},  // beyond 64 bits
      {"-123456789012345678901234567890",
       GenericValue(-123456789012345678901234567890.0)},
      {"1.0", GenericValue(1.0)},
      {"1e2", GenericValue(100.0)},
      {"-1.5E-3", GenericValue(-0.0015)},
      {"0.1", GenericValue(0.1)},
      {"1e-400", GenericValue(0.0)},  // underflow reads as zero
      {"4.9e-324", GenericValue(4.9e-324)},
      {"\"\"", GenericValue("")},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
       GenericValue("caf\xC3\xA9 \xF0\x9F\x98\x80")},
      {R"("\"\\\/\b\f\n\r\t")", GenericValue("\"\\/\b\f\n\r\t")},
      {R"("\u0041\u00e9\u20AC")", GenericValue("A\xC3\xA9\xE2\x82\xAC")},
      {R"("\ud83d\ude00")", GenericValue("\xF0\x9F\x98\x80")},
      {R"("\u0000")", GenericValue(std::string("\0", 1))},
      // Lone surrogate escapes are valid JSON; they become U+FFFD.
      {R"("\ud800")", GenericValue("\xEF\xBF\xBD")},
      {R"("\udc00x")", GenericValue("\xEF\xBF\xBDx")},
      {R"("\ud800\u0041")", GenericValue("\xEF\xBF\xBD"
                                         "A")},
      {R"("\ud800\ud800\udc00")", GenericValue("\xEF\xBF\xBD\xF0\x90\x80\x80")},
      {"[]", GenericValue(List())},
      {"{}", GenericValue(Dict())},
      {"[1, \"a\"]", ListOf(GenericValue(1), GenericValue("a"))},
      {"{\"a\": 1, \"a\": 2}",
       DictOf("a", GenericValue(2))},  // the last key wins
      {"{\"\": {\"k\": null}}", DictOf("", DictOf("k", GenericValue()))},
      {"\xEF\xBB\xBF{\"bom\": true}", DictOf("bom", GenericValue(true))},
  };
  // Each document goes through three entry points: the reader with error reporting, the plain
  // Read, and JSONParser directly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    JSONReader::Result result = JSONReader::ReadAndReturnValueWithError(c.json);
    // ASSERT rather than EXPECT, because dereferencing a Result that holds an error is a CHECK
    // failure. The streamed error() is evaluated only when the assertion fails, which is exactly
    // when an error exists.
    ASSERT_TRUE(result.has_value()) << result.error().ToString();
    EXPECT_EQ(c.expected, *result);
    // Pins down the integer or double choice by itself: 2147483647 must be INTEGER, while
    // 2147483648, one past the 32-bit range, must be DOUBLE, and so must 1.0 and 1e2, although
    // they are whole numbers.
    EXPECT_EQ(c.expected.type(), result->type());
    std::optional<GenericValue> read = JSONReader::Read(c.json);
    ASSERT_TRUE(read);
    EXPECT_EQ(c.expected, *read);

    // Calling the parser directly makes it read the whole table. Through JSONReader it would see
    // only the documents simdjson refuses, such as 18446744073709551616, and a difference between
    // the two on ordinary input would go unnoticed.
    JSONReader::Result parsed =
        JSONParser(JSONReader::kDefaultMaxDepth).Parse(c.json);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().ToString();
    EXPECT_EQ(c.expected, *parsed);
  }
}

// Positions follow the kind of error. A bad number, an unterminated string or an unknown word is
// reported where the token starts, so "1e" fails at column 1. A control character or ill-formed
// UTF-8 is reported at the character itself, so "a<tab>b" in quotes fails at column 3. A bad
// escape is reported at its backslash.
TEST(JSONReaderTest, ErrorsSayWhatAndWhere) {
  // Columns are worked out by hand. In ["éé", ?] the question mark is the 8th code point but the
  // 10th byte, so a byte count would give 10. A leading byte order mark takes no column: [1,]
  // fails at column 4 with or without it. "01" fails at column 2 because the 0 is already a
  // complete number and the 1 is left over.
  struct Case {
    std::string json;
    std::string message;
    int line;
    int column;
  } cases[] = {
      {"", "Unexpected end of input", 1, 1},
      {"   \n ", "Unexpected end of input", 2, 2},
      {"[1,]", "Trailing comma before ']'", 1, 4},
      {"{\"a\": 1,}", "Trailing comma before '}'", 1, 9},
      {"[1 2]", "Expected ',' or ']'", 1, 4},
      {"{\"a\" 1}", "Expected ':' after the key", 1, 6},
      {"{\"a\": 1 \"b\": 2}", "Expected ',' or '}'", 1, 9},
      {"{1: 2}", "Expected a string key", 1, 2},
      {"{'a': 2}", "Expected a string key", 1, 2},
      {"[1", "Unexpected end of input", 1, 3},
      {"tru", "Unexpected token", 1, 1},
      {"nul", "Unexpected token", 1, 1},
      {"True", "Unexpected token", 1, 1},
      {"NaN", "Unexpected token", 1, 1},
      {"Infinity", "Unexpected token", 1, 1},
      {"-Infinity", "Invalid number", 1, 1},
      {"01", "Unexpected data after the root value", 1, 2},
      {"1.", "Invalid number", 1, 1},
      {".5", "Unexpected token", 1, 1},
      {"+1", "Unexpected token", 1, 1},
      {"1e", "Invalid number", 1, 1},
      {"0x10", "Unexpected data after the root value", 1, 2},
      {"1e400", "Number out of range", 1, 1},
      {"[-1e999]", "Number out of range", 1, 2},
      {"\"abc", "Unterminated string", 1, 1},
      {"\"a\tb\"", "Control character in string", 1, 3},
      {"\"a\nb\"", "Control character in string", 1, 3},
      {R"("\x41")", "Invalid escape sequence", 1, 2},
      {R"("\u12")", "Invalid \\u escape", 1, 2},
      {R"("\u12G4")", "Invalid \\u escape", 1, 2},
      {"[1] x", "Unexpected data after the root value", 1, 5},
      {"1 2", "Unexpected data after the root value", 1, 3},
      {"/* comment */ 1", "Unexpected token", 1, 1},
      {"[1] // comment", "Unexpected data after the root value", 1, 5},
      {"\"ok\xFF\"", "Invalid UTF-8 in string", 1, 4},
      {"\"\xC3\xA9\xED\xA0\x80\"", "Invalid UTF-8 in string", 1,
       3},                                                // encoded surrogate
      {"\"\xC0\xAF\"", "Invalid UTF-8 in string", 1, 2},  // overlong
      {"\xFF", "Unexpected token", 1, 1},
      {"\xEF\xBB\xBF", "Unexpected end of input", 1, 1},
      {"\xEF\xBB\xBF[1,]", "Trailing comma before ']'", 1, 4},
      // Columns count code points, lines start after each \n.
      {"{\n  \"a\": 1,\n  \"b\": tru\n}", "Unexpected token", 3, 8},
      {"[\"\xC3\xA9\xC3\xA9\", ?]", "Unexpected token", 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Read has no way to report the reason, but it must refuse the same documents.
    EXPECT_FALSE(JSONReader::Read(c.json));
    JSONReader::Result result = JSONReader::ReadAndReturnValueWithError(c.json);
    // Stops here on an unexpected success, since error() may be called only on a Result without a
    // value. The message prints the value that was read instead.
    ASSERT_FALSE(result.has_value()) << result->DebugString();
    EXPECT_EQ(c.message, result.error().message);
    EXPECT_EQ(c.line, result.error().line);
    EXPECT_EQ(c.column, result.error().column);
  }
  JSONReader::Result result =
      JSONReader::ReadAndReturnValueWithError("[1,\n ]");
  EXPECT_EQ("Line: 2, column: 2, Trailing comma before ']'.",
            result.error().ToString());
}

TEST(JSONReaderTest, DepthLimit) {
  // Lists and dicts must count towards the same limit, so every check in the loop runs for both.
  // The dict form opens with five characters, {"k":, against one for the list.
  for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\":", "}"}}) {
    SCOPED_TRACE(open);
    // Exactly the limit reads; one more level fails and names the limit.
    EXPECT_TRUE(JSONReader::Read(Nested(200, open, "1", close)));
    JSONReader::Result too_deep =
        JSONReader::ReadAndReturnValueWithError(Nested(201, open, "1", close));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_EQ("Exceeded the maximum nesting depth of 200",
              too_deep.error().message);
    // The error points at the opening bracket of level 201, which comes after 200 complete
    // openers: column 201 for lists, and 1 + 200 * 5 = 1001 for dicts.
    EXPECT_EQ(1 + 200 * static_cast<int>(std::string_view(open).size()),
              too_deep.error().column);

    // The inner "[]" counts as a level although it is empty: two levels around it make three,
    // which a limit of 3 allows, and three around it make four, which it does not.
    EXPECT_TRUE(JSONReader::Read(Nested(2, open, "[]", close), 0, 3));
    EXPECT_FALSE(JSONReader::Read(Nested(3, open, "[]", close), 0, 3));
    // A scalar is not a container, so it reads even at a limit of 0, where a single list or dict
    // around it already fails.
    EXPECT_TRUE(JSONReader::Read("7", 0, 0));
    EXPECT_FALSE(JSONReader::Read(Nested(1, open, "7", close), 0, 0));
  }
  // Far deeper input, even unterminated, stops at the limit without exhausting
  // the stack.
  EXPECT_FALSE(JSONReader::Read(std::string(1000000, '[')));
  // Brackets are balanced here, so only the depth limit can refuse this text, whereas the one
  // above would also fail for being unterminated.
  EXPECT_FALSE(JSONReader::Read(Nested(100000, "[", "", "]")));
  // Asking for more than the supported depth is fine up to the maximum.
  EXPECT_TRUE(JSONReader::Read(Nested(1000, "[", "", "]"), 0,
                               JSONReader::kMaxSupportedDepth));
}

TEST(JSONReaderTest, LargeDocuments) {
  // A long list, a long string and a wide object, through both parsers.
  std::string list = "[";
  // Every number is followed by a comma, and the last comma is then overwritten with the closing
  // bracket, which leaves [0,1,...,199999]. The object below is closed the same way.
  for (int i = 0; i < 200000; ++i)
    list += std::to_string(i) + ",";
  list.back() = ']';
  std::string long_text(4 * 1024 * 1024, 'x');
  std::string object = "{";
  for (int i = 0; i < 50000; ++i)
    object += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  object.back() = '}';

  std::optional<GenericValue> read_list = JSONReader::Read(list);
  // The optional is dereferenced below, so the test has to stop here if nothing was read.
  ASSERT_TRUE(read_list);
  ASSERT_EQ(200000u, read_list->GetList().size());
  EXPECT_EQ(199999, read_list->GetList().back().GetInt());

  std::optional<GenericValue> read_text =
      JSONReader::Read("\"" + long_text + "\"");
  ASSERT_TRUE(read_text);
  EXPECT_EQ(long_text, read_text->GetString());

  std::optional<GenericValue> read_object = JSONReader::Read(object);
  ASSERT_TRUE(read_object);
  // The keys are all different, so none may be dropped or merged as a duplicate: the size must
  // equal the number of members written.
  EXPECT_EQ(50000u, read_object->GetDict().size());
  EXPECT_EQ(49999, read_object->GetDict().FindInt("key49999"));

  // The same documents with one fault at the very end still fail, at the right
  // place.
  JSONReader::Result broken =
      JSONReader::ReadAndReturnValueWithError(list + ",");
  ASSERT_FALSE(broken.has_value());
  // The text is one line of ASCII, so bytes and code points agree and the extra comma, just past
  // the closing bracket, has column size + 1.
  EXPECT_EQ(static_cast<int>(list.size()) + 1, broken.error().column);
  JSONParser parser(JSONReader::kDefaultMaxDepth);
  // The parser gets the wide object directly, and its result must equal what the reader returned
  // for the same text.
  JSONReader::Result parsed = parser.Parse(object);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*read_object, *parsed);
}

// The same bits are passed with a valid and an invalid document. The second shows that none of
// them turns on trailing commas.
TEST(JSONReaderTest, OptionBitsAreAcceptedAndReadStandardJSON) {
  EXPECT_TRUE(JSONReader::Read("[1]", 0x64));
  EXPECT_FALSE(JSONReader::Read("[1,]", 0x64));
}

}  // namespace
}  // namespace engine
