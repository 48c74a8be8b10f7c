// Tests of the kit's converters: number saturation, strict types, strings and
// arrays.
#include "engine/binding/binding_converter.h"

#include <cmath>
#include <limits>

#include "engine/binding/binding_dictionary.h"
#include "engine/binding/saturated_number_cast.h"
#include "engine/binding/test/binding_test_isolate.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks conversions in both directions. The number cast is called directly on a table of doubles.
// The fixture tests evaluate script snippets, convert the results with ConvertFromScript(), and
// check ConvertToScript() by storing its result as a global that script then compares. Several
// outputs start with a known value, so a failed conversion that wrote to its output would show.
// The last test takes the same converters through BindingDictionary, where script getters and
// inherited setters could interfere.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SaturatedNumberCastTest, TruncatesClampsAndMapsNaNToZero) {
  struct Case {
    double input;
    int32_t int32;
    uint32_t uint32;
    int64_t int64;
    uint64_t uint64;
  };
  constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
  constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
  constexpr uint64_t kUint64Max = std::numeric_limits<uint64_t>::max();
  // Fractions are dropped toward zero before the range matters: 2147483647.5 becomes 2147483647
  // and still fits int32_t, while 2147483648.0 clamps there and fits the other three types. 9.3e18
  // exceeds the int64_t maximum (about 9.22e18) but not the uint64_t one (about 1.84e19), so only
  // uint64_t keeps it.
  const Case cases[] = {
      {0.0, 0, 0, 0, 0},
      {-0.0, 0, 0, 0, 0},
      {1.9, 1, 1, 1, 1},
      {-1.9, -1, 0, -1, 0},
      {kNaN, 0, 0, 0, 0},
      {kInf, INT32_MAX, UINT32_MAX, kInt64Max, kUint64Max},
      {-kInf, INT32_MIN, 0, kInt64Min, 0},
      {2147483647.5, INT32_MAX, 2147483647u, 2147483647, 2147483647u},
      {2147483648.0, INT32_MAX, 2147483648u, 2147483648, 2147483648u},
      {-2147483648.9, INT32_MIN, 0, -2147483648, 0},
      {4294967296.0, INT32_MAX, UINT32_MAX, 4294967296, 4294967296u},
      {9.3e18, INT32_MAX, UINT32_MAX, kInt64Max, 9300000000000000000u},
      {1.9e19, INT32_MAX, UINT32_MAX, kInt64Max, kUint64Max},
      {-9.3e18, INT32_MIN, 0, kInt64Min, 0},
  };
  for (const Case& c : cases) {
    // Every row runs the same four expectations, so the trace tells which input failed.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(SaturatedNumberCast<int32_t>(c.input), c.int32);
    EXPECT_EQ(SaturatedNumberCast<uint32_t>(c.input), c.uint32);
    EXPECT_EQ(SaturatedNumberCast<int64_t>(c.input), c.int64);
    EXPECT_EQ(SaturatedNumberCast<uint64_t>(c.input), c.uint64);
  }
  // Narrow types clamp at their own limits: 300 gives 127, where wrapping to eight bits would give
  // 44.
  EXPECT_EQ(SaturatedNumberCast<int8_t>(300.0), 127);
  EXPECT_EQ(SaturatedNumberCast<uint16_t>(-5.0), 0);
}

using BindingConverterTest = test::BindingTest;

TEST_F(BindingConverterTest, OnlyValuesOfTheRightTypeConvert) {
  int32_t number = 7;
  EXPECT_FALSE(ConvertFromScript(isolate(), Run("'12'"), &number));
  EXPECT_FALSE(ConvertFromScript(isolate(), Run("null"), &number));
  // A BigInt is a type of its own in script, so it is refused even though 12 would fit.
  EXPECT_FALSE(ConvertFromScript(isolate(), Run("12n"), &number));
  EXPECT_EQ(number, 7);  // Failures leave the output alone.
  // Strictness is about type, not range: a Number too large for int32_t still converts, by
  // saturating.
  EXPECT_TRUE(ConvertFromScript(isolate(), Run("1e100"), &number));
  EXPECT_EQ(number, INT32_MAX);
  EXPECT_TRUE(ConvertFromScript(isolate(), Run("NaN"), &number));
  EXPECT_EQ(number, 0);

  bool flag = false;
  // Truthiness does not count; only a real boolean converts to bool.
  EXPECT_FALSE(ConvertFromScript(isolate(), Run("1"), &flag));
  EXPECT_TRUE(ConvertFromScript(isolate(), Run("true"), &flag));
  EXPECT_TRUE(flag);

  v8::Local<v8::Function> function;
  EXPECT_FALSE(ConvertFromScript(isolate(), Run("({})"), &function));
  EXPECT_TRUE(ConvertFromScript(isolate(), Run("(() => 1)"), &function));
}

TEST_F(BindingConverterTest, StringsRoundTripAndLoneSurrogatesAreReplaced) {
  std::string text;
  ASSERT_TRUE(
      ConvertFromScript(isolate(), Run("'h\\u00e9llo \\u{1F600}'"), &text));
  // The emoji is a surrogate pair in script and must come out as one four-byte UTF-8 sequence, not
  // two three-byte ones.
  EXPECT_EQ(text, "h\xC3\xA9llo \xF0\x9F\x98\x80");
  ASSERT_TRUE(ConvertFromScript(isolate(), Run("'a\\ud800b'"), &text));
  // A lone surrogate has no valid UTF-8 form, so U+FFFD (EF BF BD) takes its place. The literal is
  // split because a hex escape would otherwise take the following b as another digit.
  EXPECT_EQ(text,
            "a\xEF\xBF\xBD"
            "b");
  std::u16string wide;
  ASSERT_TRUE(ConvertFromScript(isolate(), Run("'a\\ud800b'"), &wide));
  // UTF-16 output can hold the unpaired unit, so here it survives unchanged.
  EXPECT_EQ(wide, (std::u16string{u'a', char16_t{0xD800}, u'b'}));

  SetGlobal(
      "value",
      ConvertToScript(isolate(), std::string("caf\xC3\xA9")).ToLocalChecked());
  EXPECT_EQ(RunToString("value === 'caf\\u00e9'"), "true");

  // Text to script, ASCII or not: each is the string the literal gives.
  struct Case {
    // A std::string carries its length, so the row with an embedded NUL keeps all three
    // characters.
    std::string text;
    const char* literal;
  } cases[] = {
      {"", "''"},
      {"https://example.test/a?b=c", "'https://example.test/a?b=c'"},
      {std::string("a\0b", 3), "'a\\0b'"},
      {"\x7F", "'\\u007f'"},
      {"x\x80y", "'x\\ufffdy'"},
      {"\xFF", "'\\ufffd'"},
      {"\xC3\xA9t\xC3\xA9", "'\\u00e9t\\u00e9'"},
      {"\xF0\x9F\x98\x80!", "'\\u{1F600}!'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    SetGlobal("value",
              ConvertToScript(isolate(), c.text).ToLocalChecked());
    // Strict equality also proves that the converted value is a primitive string.
    EXPECT_EQ(RunToString(std::string("value === ") + c.literal), "true");
  }
}

TEST_F(BindingConverterTest, ArraysConvertOnlyWhenEveryElementDoes) {
  std::vector<int> numbers = {9};
  EXPECT_FALSE(ConvertFromScript(isolate(), Run("[1, 'two', 3]"), &numbers));
  EXPECT_EQ(numbers, std::vector<int>{9});
  EXPECT_FALSE(
      ConvertFromScript(isolate(), Run("[1, , 3]"), &numbers));  // A hole.
  // A throwing element getter fails the conversion and leaves no exception;
  // so does a sparse array too long to read.
  {
    v8::TryCatch try_catch(isolate());
    // The getter sits on index 0, so reading the element runs script that throws.
    EXPECT_FALSE(ConvertFromScript(
        isolate(), Run("Object.defineProperty([1], 0, { get() { throw 1; } })"),
        &numbers));
    // The outer TryCatch would hold the exception had the converter let it escape.
    EXPECT_FALSE(try_catch.HasCaught());
    EXPECT_FALSE(
        ConvertFromScript(isolate(), Run("new Array(2 ** 32 - 1)"), &numbers));
  }
  EXPECT_EQ(numbers, std::vector<int>{9});
  ASSERT_TRUE(
      ConvertFromScript(isolate(), Run("[1, 2.5, -Infinity]"), &numbers));
  // Elements follow the scalar rules: 2.5 truncates to 2 and -Infinity saturates to the smallest
  // int.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, std::numeric_limits<int>::min()}));

  SetGlobal("list",
            ConvertToScript(isolate(), std::vector<std::string>{"a", "b"})
                .ToLocalChecked());
  EXPECT_EQ(RunToString("JSON.stringify(list)"), "[\"a\",\"b\"]");
}

TEST_F(BindingConverterTest,
       DictionaryReadsWithoutThrowingAndWritesOwnProperties) {
  v8::Local<v8::Value> value =
      Run("({ width: 3, name: 'x', get bad() { throw new Error('no'); }, "
          "nothing: undefined })");
  BindingDictionary dictionary(isolate(), value.As<v8::Object>());
  int width = 0;
  std::string name;
  EXPECT_TRUE(dictionary.Get("width", &width));
  EXPECT_EQ(width, 3);
  EXPECT_FALSE(dictionary.Get("name", &width));  // Wrong type.
  EXPECT_TRUE(dictionary.Get("name", &name));
  {
    v8::TryCatch try_catch(isolate());
    EXPECT_FALSE(dictionary.Get("bad", &width));
    EXPECT_FALSE(try_catch.HasCaught());
  }
  // A property that exists but holds undefined reads the same as a missing key.
  EXPECT_FALSE(dictionary.Get("nothing", &name));
  EXPECT_FALSE(dictionary.Get("absent", &name));

  // A setter on the prototype chain must not run.
  Run("Object.defineProperty(Object.prototype, 'trap', { set() { throw new "
      "Error('ran'); },"
      " configurable: true })");
  // The new object inherits from Object.prototype, so an ordinary assignment to trap would run the
  // throwing setter instead of creating a property.
  BindingDictionary created = BindingDictionary::CreateEmpty(isolate());
  EXPECT_TRUE(created.Set("trap", 5));
  EXPECT_TRUE(created.Set("label", std::string("y")));
  SetGlobal("created", created.GetHandle());
  // JSON.stringify lists own properties only, so seeing trap here proves that Set() defined it on
  // the object itself.
  EXPECT_EQ(
      RunToString("delete Object.prototype.trap; JSON.stringify(created)"),
      "{\"trap\":5,\"label\":\"y\"}");
}

}  // namespace
}  // namespace engine
