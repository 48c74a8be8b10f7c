// JSONWriter: compact and pretty text, escaping, doubles, failures and round
// trips through the reader.
#include "engine/base/json_writer.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/base/json_reader.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using Dict = GenericValue::Dict;
using List = GenericValue::List;

// Despite the name, a failed write does not stop the test: EXPECT_TRUE records the failure with
// the value, and the caller gets an empty string to compare.
std::string WriteOrDie(const GenericValue& value, int options = 0) {
  std::string json;
  EXPECT_TRUE(JSONWriter::WriteWithOptions(value, options, &json)) << value;
  return json;
}

// The innermost empty list is the first level, so the loop starts at 1: NestedLists(1) is [] and
// NestedLists(3) is [[[]]]. Each round moves the value built so far into a new outer list and then
// reassigns it.
GenericValue NestedLists(int levels) {
  GenericValue value(List{});
  for (int i = 1; i < levels; ++i) {
    List outer;
    outer.Append(std::move(value));
    value = GenericValue(std::move(outer));
  }
  return value;
}

TEST(JSONWriterTest, CompactScalars) {
  // The string of control characters is given with its length, 4, because it contains a NUL that
  // would otherwise end it. "bad\xFF" is separated from "byte" because the b is a hex digit and
  // would be read as part of the escape.
  struct Case {
    GenericValue value;
    std::string json;
  } cases[] = {
      {GenericValue(), "null"},
      {GenericValue(true), "true"},
      {GenericValue(false), "false"},
      {GenericValue(-42), "-42"},
      {GenericValue(std::numeric_limits<int>::min()), "-2147483648"},
      // Doubles: the shortest exact form, and always recognisable as a double.
      {GenericValue(3.0), "3.0"},
      {GenericValue(-0.0), "-0.0"},
      {GenericValue(0.1), "0.1"},
      {GenericValue(0.1 + 0.2), "0.30000000000000004"},
      {GenericValue(1e100), "1e+100"},
      {GenericValue(2147483648.0), "2147483648.0"},
      {GenericValue(5e-324), "5e-324"},
      // Strings: what JSON requires, plus the two line separators scripts choke
      // on.
      {GenericValue("plain"), "\"plain\""},
      {GenericValue("q\"b\\s/"), R"("q\"b\\s/")"},
      {GenericValue("\b\f\n\r\t"), R"("\b\f\n\r\t")"},
      {GenericValue(std::string("\x01\x1f\0\x7f", 4)),
       R"("\u0001\u001f\u0000\u007f")"},
      {GenericValue("\xE2\x80\xA8\xE2\x80\xA9"), R"("\u2028\u2029")"},
      {GenericValue("caf\xC3\xA9 \xF0\x9F\x98\x80"),
       "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {GenericValue("bad\xFF"
                    "byte"),
       "\"bad\xEF\xBF\xBD"
       "byte\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Starting from old contents shows that Write replaces the string and does not append to it.
    std::string json = "stale";
    ASSERT_TRUE(JSONWriter::Write(c.value, &json));
    EXPECT_EQ(c.json, json);
  }
}

TEST(JSONWriterTest, CompactAndPrettyContainers) {
  Dict dict;
  // Members are added as list, b, a"key but expected as a"key, b, list, so the text does not
  // follow the order of insertion. The last key also checks that keys are escaped like values.
  dict.Set("list", List());
  dict.FindList("list")->Append(1);
  dict.FindList("list")->Append(Dict());
  dict.FindList("list")->Append(List());
  dict.Set("b", "x");
  dict.Set("a\"key", GenericValue());
  GenericValue value(std::move(dict));

  EXPECT_EQ(R"({"a\"key":null,"b":"x","list":[1,{},[]]})", WriteOrDie(value));
  EXPECT_EQ(
      "{\n"
      "  \"a\\\"key\": null,\n"
      "  \"b\": \"x\",\n"
      "  \"list\": [\n"
      "    1,\n"
      "    {},\n"
      "    []\n"
      "  ]\n"
      "}\n",
      WriteOrDie(value, JSONWriter::OPTIONS_PRETTY_PRINT));
  // A scalar at the root gets the final newline as well, although it has no lines to indent.
  EXPECT_EQ("7\n",
            WriteOrDie(GenericValue(7), JSONWriter::OPTIONS_PRETTY_PRINT));
}

TEST(JSONWriterTest, WhatIsNotJSONFailsAndLeavesNothing) {
  // The blob comes second, so the failure occurs after "[1," has been written; the NaN below
  // likewise fails after its key. Both check that an error inside a container reaches the caller
  // and that the partial text is removed.
  List with_blob;
  with_blob.Append(1);
  with_blob.Append(GenericValue::BlobStorage{1});
  Dict with_nan;
  with_nan.Set("n", std::nan(""));
  // Even an empty blob must fail, because it is the type and not the content that has no JSON
  // form.
  GenericValue cases[] = {
      GenericValue(GenericValue::BlobStorage{}),
      GenericValue(std::numeric_limits<double>::infinity()),
      GenericValue(-std::numeric_limits<double>::infinity()),
      GenericValue(std::move(with_blob)),
      GenericValue(std::move(with_nan)),
  };
  for (const GenericValue& value : cases) {
    SCOPED_TRACE(value.DebugString());
    // The enumerator is converted to int so that both elements of the braced list have the same
    // type, which the loop needs to deduce it.
    for (int options : {0, int{JSONWriter::OPTIONS_PRETTY_PRINT}}) {
      std::string json = "stale";
      EXPECT_FALSE(JSONWriter::WriteWithOptions(value, options, &json));
      EXPECT_EQ("", json);
    }
  }
}

TEST(JSONWriterTest, DepthLimit) {
  std::string json;
  EXPECT_TRUE(JSONWriter::Write(NestedLists(200), &json));
  // Only the root and its nested lists produce text in compact form, so 200 levels are exactly 200
  // opening and 200 closing brackets.
  EXPECT_EQ(std::string(200, '[') + std::string(200, ']'), json);
  // What the writer writes at its limit, the reader reads at its own.
  EXPECT_TRUE(JSONReader::Read(json));
  EXPECT_FALSE(JSONWriter::Write(NestedLists(201), &json));
  EXPECT_EQ("", json);
  EXPECT_FALSE(JSONWriter::WriteWithOptions(
      NestedLists(201), JSONWriter::OPTIONS_PRETTY_PRINT, &json));
  // The innermost of three lists has two around it, and 2 + 1 = 3 is within the limit. A fourth
  // makes 3 + 1 = 4, which is not.
  EXPECT_TRUE(JSONWriter::WriteWithOptions(NestedLists(3), 0, &json, 3));
  EXPECT_FALSE(JSONWriter::WriteWithOptions(NestedLists(4), 0, &json, 3));
}

TEST(JSONWriterTest, RoundTripsThroughTheReader) {
  Dict dict;
  List doubles;
  // Picks values that a less exact conversion would change: fractions without an exact binary
  // form, a subnormal, the largest finite double and a whole number just above the int range. 3.0
  // has to stay last, because the type check at the end of the test looks at back().
  for (double d : {0.1, 1.0 / 3.0, -0.0, 1e-320, 1.7976931348623157e308,
                   2147483648.0, 3.0})
    doubles.Append(d);
  dict.Set("doubles", std::move(doubles));
  dict.Set("ints", List());
  for (int i : {0, -1, std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min()})
    dict.FindList("ints")->Append(i);
  std::string every_byte;
  for (int c = 1; c < 0x80; ++c)
    every_byte.push_back(static_cast<char>(c));
  every_byte += "\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80";
  dict.Set("text", every_byte);
  dict.Set(every_byte, "as a key");
  dict.Set("nothing", GenericValue());
  GenericValue value(std::move(dict));

  for (int options : {0, int{JSONWriter::OPTIONS_PRETTY_PRINT}}) {
    std::string json;
    ASSERT_TRUE(JSONWriter::WriteWithOptions(value, options, &json));
    // Reads with error reporting, so that a failure shows the position next to the text that was
    // written.
    JSONReader::Result back = JSONReader::ReadAndReturnValueWithError(json);
    ASSERT_TRUE(back.has_value()) << back.error().ToString() << "\n" << json;
    EXPECT_EQ(value, *back);
    // Types survive too (equality compares them): 3.0 stays a double.
    EXPECT_TRUE(back->GetDict().FindList("doubles")->back().is_double());
  }
}

TEST(JSONWriterTest, EscapeJSONStringReportsIllFormedText) {
  std::string out = "prefix:";
  // The prefix must survive, as the function appends, and without quotes requested only the inner
  // quote is changed.
  EXPECT_TRUE(EscapeJSONString("a\"b", /*put_in_quotes=*/false, &out));
  EXPECT_EQ("prefix:a\\\"b", out);
  out.clear();
  // 0xC0 can never occur in well-formed UTF-8. The call returns false and still writes a complete
  // quoted string with U+FFFD in place of the byte.
  EXPECT_FALSE(EscapeJSONString("\xC0", /*put_in_quotes=*/true, &out));
  EXPECT_EQ("\"\xEF\xBF\xBD\"", out);
}

}  // namespace
}  // namespace engine
