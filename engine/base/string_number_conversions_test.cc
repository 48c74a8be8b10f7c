// Strict number parsing, number formatting and hex coding.
#include "engine/base/string_number_conversions.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs the parsers over tables of accepted and refused texts, then checks formatting and hex
// coding against fixed strings and by reading results back. Each table row holds an optional
// expected value: whether it is present predicts the return value, and its content predicts the
// output. This constant is put in the output before most parses, so a refused text must leave it
// in place; it must not equal an expected value in the tables, or a stray write could go
// unnoticed.
constexpr int kUnchanged = 4242;

// One row per input; std::nullopt means the parser must refuse and leave the
// output alone.
TEST(StringNumberConversionsTest, StrictIntegerParsing) {
  struct Case {
    // A std::string rather than a C string, so that the row with an embedded NUL keeps its full
    // length of two.
    std::string input;
    // Wider than int, yet it holds only values that fit int; larger ones are std::nullopt.
    std::optional<int64_t> as_int;
    // Also serves the size_t and unsigned checks below.
    std::optional<uint64_t> as_uint64;
  } cases[] = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"+42", 42, 42},
      {"-42", -42, std::nullopt},
      {"-0", 0, std::nullopt},
      {"007", 7, 7},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", std::nullopt, 2147483648u},
      {"-2147483648", -2147483648LL, std::nullopt},
      {"-2147483649", std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, UINT64_MAX},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"--1", std::nullopt, std::nullopt},
      {"++1", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt},
      {"\t1", std::nullopt, std::nullopt},
      {"1\n", std::nullopt, std::nullopt},
      {"1a", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {std::string("1\0", 2), std::nullopt, std::nullopt},
      {"\xEF\xBC\x91", std::nullopt, std::nullopt},  // a full-width digit one
  };
  for (const Case& c : cases) {
    // Quotes make leading and trailing blanks visible in a failure message.
    SCOPED_TRACE("\"" + c.input + "\"");
    int as_int = kUnchanged;
    EXPECT_EQ(c.as_int.has_value(), StringToInt(c.input, &as_int));
    EXPECT_EQ(c.as_int.value_or(kUnchanged), as_int);

    int64_t as_int64 = kUnchanged;
    bool int64_ok = StringToInt64(c.input, &as_int64);
    // Checked in one direction only: a text refused as int may still fit int64_t, as "2147483648"
    // does.
    if (c.as_int) {
      EXPECT_TRUE(int64_ok);
      EXPECT_EQ(*c.as_int, as_int64);
    }

    uint64_t as_uint64 = kUnchanged;
    EXPECT_EQ(c.as_uint64.has_value(), StringToUint64(c.input, &as_uint64));
    EXPECT_EQ(c.as_uint64.value_or(kUnchanged), as_uint64);

    size_t as_size = kUnchanged;
    // Shares the 64-bit column, so the row with UINT64_MAX passes only where size_t is 64 bits
    // wide.
    EXPECT_EQ(c.as_uint64.has_value(), StringToSizeT(c.input, &as_size));

    unsigned as_uint = kUnchanged;
    // Derives the unsigned result from the 64-bit one. With a 32-bit unsigned, 2147483648 fits and
    // UINT64_MAX does not.
    bool uint_fits =
        c.as_uint64 && *c.as_uint64 <= std::numeric_limits<unsigned>::max();
    EXPECT_EQ(uint_fits, StringToUint(c.input, &as_uint));
  }

  int64_t value = 0;
  // The table has no int64_t column, so its limits are tested here: the lowest value is accepted
  // and one above the highest is refused.
  EXPECT_TRUE(StringToInt64("-9223372036854775808", &value));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), value);
  EXPECT_FALSE(StringToInt64("9223372036854775808", &value));
  unsigned small = 0;
  EXPECT_FALSE(StringToUint("4294967296", &small));
}

TEST(StringNumberConversionsTest, StrictDoubleParsing) {
  struct Case {
    std::string input;
    std::optional<double> expected;
  } cases[] = {
      {"0", 0.0},
      {"1.5", 1.5},
      {"-1.5", -1.5},
      {"+1.5", 1.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"2.", 2.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"1e-3", 0.001},
      {"0.1", 0.1},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"5e-324", std::numeric_limits<double>::denorm_min()},
      {"1e309", std::nullopt},
      {"1e-400", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1.5", std::nullopt},
      {"1.5 ", std::nullopt},
      {"inf", std::nullopt},
      {"-inf", std::nullopt},
      {"infinity", std::nullopt},
      {"nan", std::nullopt},
      {"0x1p3", std::nullopt},
      {"1,5", std::nullopt},
      {"e5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.input + "\"");
    double value = kUnchanged;
    EXPECT_EQ(c.expected.has_value(), StringToDouble(c.input, &value));
    // Exact comparison is intended: parsing must give the very double the compiler makes from the
    // literal.
    EXPECT_EQ(c.expected.value_or(kUnchanged), value);
  }
  // Zero and negative zero compare equal, so a table row could not detect a lost sign; signbit
  // does.
  double negative_zero = 1;
  ASSERT_TRUE(StringToDouble("-0", &negative_zero));
  EXPECT_TRUE(std::signbit(negative_zero));
}

TEST(StringNumberConversionsTest, NumberToString) {
  EXPECT_EQ("-2147483648", NumberToString(std::numeric_limits<int>::min()));
  EXPECT_EQ("4294967295", NumberToString(std::numeric_limits<unsigned>::max()));
  EXPECT_EQ("-9223372036854775808",
            NumberToString(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ("18446744073709551615",
            NumberToString(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ("0.1", NumberToString(0.1));
  EXPECT_EQ("5", NumberToString(5.0));
  EXPECT_EQ("1e+100", NumberToString(1e100));
  EXPECT_EQ("inf", NumberToString(std::numeric_limits<double>::infinity()));
  EXPECT_EQ("-inf", NumberToString(-std::numeric_limits<double>::infinity()));
  EXPECT_EQ("nan", NumberToString(std::nan("")));
  // Every finite double reads back exactly.
  for (double value : {0.1 + 0.2, 1.0 / 3.0, -123456.789e-200, 4.9e-324,
                       1.7976931348623157e308}) {
    double back = 0;
    ASSERT_TRUE(StringToDouble(NumberToString(value), &back))
        << NumberToString(value);
    EXPECT_EQ(value, back);
  }
}

TEST(StringNumberConversionsTest, Hex) {
  const std::vector<uint8_t> bytes = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF};
  EXPECT_EQ("00017F80ABFF", HexEncode(bytes));
  EXPECT_EQ("616263", HexEncode(std::string_view("abc")));
  // With size 0 the loop never runs, so the null pointer is not read.
  EXPECT_EQ("", HexEncode(nullptr, 0));

  // Starts with one byte to show that decoding appends rather than replaces.
  std::vector<uint8_t> decoded = {0x42};
  ASSERT_TRUE(HexStringToBytes("00017f80AbFF", &decoded));
  EXPECT_EQ((std::vector<uint8_t>{0x42, 0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF}),
            decoded);

  // "0", "abc" and " 01" fail on their odd length; "0g", "+1" and "0x01" have an even length and
  // fail on a character.
  for (const char* bad : {"0", "abc", "0g", "+1", " 01", "0x01"}) {
    SCOPED_TRACE(bad);
    std::vector<uint8_t> output = {0x42};
    EXPECT_FALSE(HexStringToBytes(bad, &output));
    EXPECT_EQ(std::vector<uint8_t>{0x42}, output);
  }
}

}  // namespace
}  // namespace engine
