// Generic value conversion both ways (types, skipped members, cycles, depth,
// throwing getters), dates at the epoch and the infinite times, header lists
// and running-status names.
#include "common/converters/generic_value_converters.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/test/node_test_environment.h"
#include "engine/base/json_reader.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::GenericValue;

// Converts values in both directions and compares the outcome in whichever form is easier to read.
// Values coming from script are produced by Run and mostly compared with expected values that
// FromJson parses; values going to script are rendered as text by Describe, which runs in script.
// Refusals are checked with a marker value that has to survive the call. Malformed JSON in a test
// is reported as a failure, and a default value is returned so the test can go on.
GenericValue FromJson(std::string_view json) {
  std::optional<GenericValue> value = engine::JSONReader::Read(json);
  EXPECT_TRUE(value) << json;
  return value ? std::move(*value) : GenericValue();
}

class GenericValueConvertersTest : public test::NodeTest {
 protected:
  // Uint8Array and Date are tested before the general object branch, which would otherwise list
  // their keys. Strings are quoted, so "1" and 1 differ. The function follows members without
  // looking for cycles, so it must be given a finite tree. The global "converted" stays set
  // afterwards, and a test may inspect it further.
  std::string Describe(v8::Local<v8::Value> value) {
    node_env().SetGlobal("converted", value);
    return RunToString(
        "(function describe(v) {"
        "  if (v instanceof Uint8Array) return 'bytes[' + v.join(',') + ']';"
        "  if (v instanceof Date) return 'date(' + v.getTime() + ')';"
        "  if (Array.isArray(v)) return '[' + v.map(describe).join(',') + ']';"
        "  if (v && typeof v === 'object')"
        "    return '{' + Object.keys(v).map("
        "        k => k + ':' + describe(v[k])).join(',') + '}';"
        "  return typeof v === 'string' ? JSON.stringify(v) : String(v);"
        "})(converted)");
  }
};

// Some rows come in contrasting pairs. Undefined, functions and symbols become null inside a list
// but vanish from an object, and at the top level they are refused. An object used twice is copied
// twice, while one that contains itself is refused. A BigInt anywhere refuses the whole value.
// 2147483648 is one past the largest int32, so a double is expected.
TEST_F(GenericValueConvertersTest, ScriptValuesToGenericValues) {
  // The text "null" expects a successful conversion to a null value; a null |json| pointer expects
  // a refusal.
  struct Case {
    const char* script;
    const char* json;  // Expected value as JSON; null when refused.
  } cases[] = {
      {"null", "null"},
      {"true", "true"},
      {"42", "42"},
      {"-7", "-7"},
      {"2147483648", "2147483648.0"},
      {"1.5", "1.5"},
      {"'caf\\u00e9'", "\"caf\u00e9\""},
      {"'\\ud800'", "\"\ufffd\""},
      {"[1, 'a', [true]]", "[1, \"a\", [true]]"},
      {"[1, , undefined, () => 1, Symbol()]", "[1, null, null, null, null]"},
      {"({a: 1, b: undefined, c: () => 1, d: Symbol(), [Symbol()]: 2})",
       "{\"a\": 1}"},
      {"({b: {c: 'd'}, a: []})", "{\"a\": [], \"b\": {\"c\": \"d\"}}"},
      {"Object.create({inherited: 1}, {own: {value: 2, enumerable: true},"
       " hidden: {value: 3}})",
       "{\"own\": 2}"},
      {"({get lazy() { return 5; }})", "{\"lazy\": 5}"},
      {"({'__proto__': 1, '': 2, 3: 4})",
       "{\"\": 2, \"3\": 4}"},  // __proto__ here sets the prototype.
      {"new Date(1500)", "1500.0"},
      {"new Number(3)", "3"},
      {"new String('s')", "\"s\""},
      {"(() => { const shared = {x: 1}; return [shared, shared]; })()",
       "[{\"x\": 1}, {\"x\": 1}]"},
      {"new Map([[1, 2]])", "{}"},
      {"undefined", nullptr},
      {"() => 1", nullptr},
      {"Symbol()", nullptr},
      {"10n", nullptr},
      {"[1, 10n]", nullptr},
      {"({a: {b: Object(10n)}})", nullptr},
      {"(() => { const o = {}; o.self = o; return o; })()", nullptr},
      {"(() => { const a = [[]]; a[0].push(a); return a; })()", nullptr},
      {"({get bad() { throw new Error('no'); }})", nullptr},
      {"new Proxy({}, {ownKeys() { throw new Error('no'); }})", nullptr},
      {"(() => { const a = []; a.length = 2 ** 32 - 1; return a; })()",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // No accepted row expects this string, so it shows both a missing write after success and a
    // stray write after a refusal.
    GenericValue value("untouched");
    bool converted =
        ScriptValueToGenericValue(isolate(), Run(c.script), &value);
    if (c.json) {
      ASSERT_TRUE(converted);
      EXPECT_EQ(value, FromJson(c.json));
    } else {
      EXPECT_FALSE(converted);
      EXPECT_EQ(value, GenericValue("untouched"));
    }
  }
  // Exceptions thrown while reading are dropped, not reported as uncaught.
  EXPECT_TRUE(node_env().TakeUncaughtExceptions().empty());
  // Non-finite numbers stay doubles; binary views give their bytes.
  GenericValue value;
  // Kept out of the table because JSON cannot express NaN or infinity. -0 has to be a double,
  // since an integer zero would lose its sign.
  ASSERT_TRUE(ScriptValueToGenericValue(isolate(), Run("[NaN, -Infinity, -0]"),
                                        &value));
  // NaN does not equal itself, so it needs isnan instead of a comparison.
  EXPECT_TRUE(std::isnan(value.GetList()[0].GetDouble()));
  EXPECT_EQ(value.GetList()[1].GetDouble(),
            -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(value.GetList()[2].is_double());
  // The subarray covers elements 1 and 2 of four, so its offset and length must both be respected.
  // The Uint16Array's buffer yields 0x0201 as the bytes 1, 2 on a little-endian machine, and the
  // empty buffer gives an empty blob, not a refusal.
  ASSERT_TRUE(ScriptValueToGenericValue(
      isolate(),
      Run("[Buffer.from([1, 2]), new Uint8Array([0, 1, 2, 3]).subarray(1, 3),"
          " new Uint16Array([0x0201]).buffer, new ArrayBuffer(0)]"),
      &value));
  using Bytes = GenericValue::BlobStorage;
  EXPECT_EQ(value.GetList()[0].GetBlob(), (Bytes{1, 2}));
  EXPECT_EQ(value.GetList()[1].GetBlob(), (Bytes{1, 2}));
  EXPECT_EQ(value.GetList()[2].GetBlob(), (Bytes{1, 2}));
  EXPECT_EQ(value.GetList()[3].GetBlob(), Bytes{});
}

TEST_F(GenericValueConvertersTest, DepthLimit) {
  // Wraps the number 1 in |depth| arrays, so nested(2) is [[1]]. The loop builds from the inside
  // out and needs no recursion even for 100000 levels.
  auto nested = [&](int depth) {
    return Run("(() => { let v = 1; for (let i = 0; i < " +
               std::to_string(depth) + "; ++i) v = [v]; return v; })()");
  };
  GenericValue value;
  EXPECT_TRUE(ScriptValueToGenericValue(isolate(), nested(200), &value));
  // 200 arrays around a number are accepted and one more is refused. The 100000 case after it has
  // to end in a refusal too, not in an exhausted native stack.
  EXPECT_FALSE(ScriptValueToGenericValue(isolate(), nested(201), &value));
  EXPECT_FALSE(ScriptValueToGenericValue(isolate(), nested(100000), &value));

  GenericValue deep(1);
  // Each pass moves the value so far into a new list, adding one level, so 201 lists surround the
  // number at the end.
  for (int i = 0; i < 201; ++i) {
    GenericValue::List list;
    list.Append(std::move(deep));
    deep = GenericValue(std::move(list));
  }
  EXPECT_TRUE(
      ValueViewToScriptValue(isolate(), engine::MakeValueView(deep)).IsEmpty());
  // Removing the outer list leaves 200 levels, which convert, so the limit is the same as in the
  // other direction.
  EXPECT_FALSE(ValueViewToScriptValue(isolate(),
                                      engine::MakeValueView(deep.GetList()[0]))
                   .IsEmpty());
}

TEST_F(GenericValueConvertersTest, ScriptValueToDict) {
  GenericValue::Dict dict;
  dict.Set("old", 1);
  // Undefined has no generic value, while the other four convert but are not dictionaries, so both
  // refusals in ScriptValueToDict are reached.
  for (const char* script : {"[1, 2]", "'text'", "3", "null", "undefined"}) {
    SCOPED_TRACE(script);
    EXPECT_FALSE(ScriptValueToDict(isolate(), Run(script), &dict));
    EXPECT_EQ(dict.size(), 1u);
    EXPECT_TRUE(dict.contains("old"));
  }
  // The result replaces the dictionary instead of merging into it: "old" must be gone in the
  // comparison below, which also moves |dict| away.
  ASSERT_TRUE(ScriptValueToDict(isolate(), Run("({a: {b: [1]}})"), &dict));
  EXPECT_EQ(GenericValue(std::move(dict)), FromJson("{\"a\": {\"b\": [1]}}"));
}

TEST_F(GenericValueConvertersTest, GenericValuesToScript) {
  GenericValue value = FromJson(
      "{\"list\": [null, true, 2, 2.5, \"s\"], \"nested\": {\"k\": {}},"
      " \"__proto__\": 1}");
  // Added by hand because JSON has no binary type.
  value.GetDict().Set("bytes", GenericValue(GenericValue::BlobStorage{9, 8}));
  v8::Local<v8::Value> script;
  ASSERT_TRUE(ValueViewToScriptValue(isolate(), engine::MakeValueView(value))
                  .ToLocal(&script));
  // The keys appear in the dictionary's sorted order, not in the order they were written: '_'
  // sorts before 'b', so "__proto__" precedes "bytes".
  EXPECT_EQ(Describe(script),
            "{__proto__:1,bytes:bytes[9,8],list:[null,true,2,2.5,\"s\"],"
            "nested:{k:{}}}");
  // "__proto__" is an own property, not the prototype.
  EXPECT_EQ(
      RunToString("Object.getPrototypeOf(converted) === Object.prototype"),
      "true");

  // A bare dictionary's view.
  GenericValue::Dict dict;
  dict.Set("a", "b");
  ASSERT_TRUE(ValueViewToScriptValue(isolate(), engine::ValueView(dict))
                  .ToLocal(&script));
  EXPECT_EQ(Describe(script), "{a:\"b\"}");

  // Script to generic and back keeps the value.
  GenericValue round_trip;
  // The typed array passes through a blob on the way and has to come back as a Uint8Array.
  ASSERT_TRUE(ScriptValueToGenericValue(
      isolate(), Run("({a: [1, 'x', {b: false}], c: new Uint8Array([5])})"),
      &round_trip));
  ASSERT_TRUE(
      ValueViewToScriptValue(isolate(), engine::MakeValueView(round_trip))
          .ToLocal(&script));
  EXPECT_EQ(Describe(script), "{a:[1,\"x\",{b:false}],c:bytes[5]}");
}

TEST_F(GenericValueConvertersTest, TimesToDates) {
  // Repeats the implementation's epoch offset, which sits in an unnamed namespace and cannot be
  // used from here.
  constexpr int64_t kEpoch = 11644473600000000;
  // The last row is one above the lowest int64, so subtracting the epoch offset overflows. An
  // infinite date value makes an invalid Date, whose getTime() is NaN, so both infinities read the
  // same.
  struct Case {
    engine::Time time;
    const char* date;
  } cases[] = {
      {engine::Time(), "date(0)"},
      {engine::Time::FromDeltaSinceWindowsEpoch(
           engine::TimeDelta::FromMicroseconds(kEpoch)),
       "date(0)"},
      {engine::Time::FromDeltaSinceWindowsEpoch(
           engine::TimeDelta::FromMicroseconds(kEpoch + 1000)),
       "date(1)"},
      {engine::Time::FromDeltaSinceWindowsEpoch(
           engine::TimeDelta::FromMicroseconds(kEpoch - 1500)),
       "date(-1)"},  // Dates hold whole milliseconds.
      // Infinite and overflowing times give invalid dates.
      {engine::Time::Max(), "date(NaN)"},
      {engine::Time::Min(), "date(NaN)"},
      {engine::Time::FromDeltaSinceWindowsEpoch(
           engine::TimeDelta::FromMicroseconds(
               std::numeric_limits<int64_t>::min() + 1)),
       "date(NaN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(Describe(TimeToScriptDate(isolate(), c.time)), c.date);
  }
}

TEST_F(GenericValueConvertersTest, HeaderLinesAndStatusNames) {
  // The first two names differ only in case and must share a list with "a" before "b".
  // Content-Type comes last here but first in the result, because the keys are sorted.
  const HeaderLine lines[] = {
      {"Set-Cookie", "a"}, {"set-cookie", "b"}, {"Content-Type", "x"}};
  v8::Local<v8::Value> headers;
  ASSERT_TRUE(StringListDictToScriptValue(isolate(), lines).ToLocal(&headers));
  EXPECT_EQ(Describe(headers),
            "{content-type:[\"x\"],set-cookie:[\"a\",\"b\"]}");
  // No lines must still fill the handle, with an empty object; an empty handle would mean failure.
  ASSERT_TRUE(StringListDictToScriptValue(isolate(), {}).ToLocal(&headers));
  EXPECT_EQ(Describe(headers), "{}");

  // The quotes come from Describe's JSON.stringify and prove a real string; the undefined that
  // EnumNameToScriptValue falls back to would print without them.
  EXPECT_EQ(
      Describe(EnumValueToScriptName(isolate(), WorkerRunningStatus::kStopped)),
      "\"stopped\"");
  EXPECT_EQ(Describe(EnumValueToScriptName(isolate(),
                                           WorkerRunningStatus::kStarting)),
            "\"starting\"");
  EXPECT_EQ(
      Describe(EnumValueToScriptName(isolate(), WorkerRunningStatus::kRunning)),
      "\"running\"");
  EXPECT_EQ(Describe(EnumValueToScriptName(isolate(),
                                           WorkerRunningStatus::kStopping)),
            "\"stopping\"");
}

}  // namespace
}  // namespace vornelle
