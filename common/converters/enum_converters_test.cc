// Enumeration converters: case rules, prefixes, defaults for unlisted values,
// and both directions agreeing on every name.
#include "common/converters/enum_converters.h"

#include <string>

#include "common/converters/enum_name_table.h"
#include "common/test/node_test_environment.h"
#include "engine/content/common/permission_type.h"
#include "engine/content/common/referrer_policy.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Runs the converters in a live isolate supplied by the fixture's base. Script values come from
// Run or Str, and native results go back into script through Text, which reports their type as
// well as their content. The tests take script names to numbers, then the table lookups on small
// tables of their own, then numbers to names, and finally send numbers out and back. Most expected
// numbers are written as literals, so a renumbered engine enumeration shows up as a failure here.
class EnumConvertersTest : public test::NodeTest {
 protected:
  // The typeof prefix separates values that print alike: the string "undefined" gives
  // "string:undefined", while a real undefined gives "undefined:undefined". Each call overwrites
  // the global "converted".
  std::string Text(v8::Local<v8::Value> value) {
    node_env().SetGlobal("converted", value);
    return RunToString("typeof converted + ':' + converted");
  }
};

// Referrer names match in mixed case because that converter lower-cases first; 'Mouse' and
// 'touchmenu' are refused because menu names are compared as written. 'strict' and 'origin-when'
// only begin longer names, ' origin' shows that spaces are not trimmed, and the number 3 is not
// taken as a policy value.
TEST_F(EnumConvertersTest, ScriptNamesToValues) {
  using Converter = bool (*)(v8::Isolate*, v8::Local<v8::Value>, int32_t*);
  // -1 can mark a refusal because no row expects it as a converted value.
  struct Case {
    const char* label;
    Converter converter;
    const char* script;
    int32_t value;  // -1: refused.
  } cases[] = {
      {"referrer", ScriptValueToReferrerPolicy, "'no-referrer'", 3},
      {"referrer", ScriptValueToReferrerPolicy, "'No-Referrer-When-Downgrade'",
       2},
      {"referrer", ScriptValueToReferrerPolicy, "'UNSAFE-URL'", 0},
      {"referrer", ScriptValueToReferrerPolicy, "'strict-origin'", 8},
      {"referrer", ScriptValueToReferrerPolicy, "'strict'", -1},
      {"referrer", ScriptValueToReferrerPolicy, "'origin-when'", -1},
      {"referrer", ScriptValueToReferrerPolicy, "' origin'", -1},
      {"referrer", ScriptValueToReferrerPolicy, "'default'", -1},
      {"referrer", ScriptValueToReferrerPolicy, "3", -1},
      {"menu", ScriptValueToMenuSourceType, "'mouse'", 1},
      {"menu", ScriptValueToMenuSourceType, "'adjustSelectionReset'", 10},
      {"menu", ScriptValueToMenuSourceType, "'adjustSelection'", 9},
      {"menu", ScriptValueToMenuSourceType, "'touchMenu'", 4},
      {"menu", ScriptValueToMenuSourceType, "'Mouse'", -1},
      {"menu", ScriptValueToMenuSourceType, "'touchmenu'", -1},
      {"menu", ScriptValueToMenuSourceType, "'adjust'", -1},
      {"menu", ScriptValueToMenuSourceType, "null", -1},
      {"inverted", ScriptValueToInvertedFlag, "true", 0},
      {"inverted", ScriptValueToInvertedFlag, "'yes'", 0},
      {"inverted", ScriptValueToInvertedFlag, "({})", 0},
      {"inverted", ScriptValueToInvertedFlag, "false", 1},
      {"inverted", ScriptValueToInvertedFlag, "0", 1},
      {"inverted", ScriptValueToInvertedFlag, "undefined", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.script);
    // 77 is not the expected number of any row, so a converter that wrote |value| before refusing
    // would be caught by the second expectation.
    int32_t value = 77;
    EXPECT_EQ(c.converter(isolate(), Run(c.script), &value), c.value != -1);
    EXPECT_EQ(value, c.value == -1 ? 77 : c.value);
  }
}

// Uses its own tables, so the lookup rules are tested apart from the names of real enumerations.
// "alpha" is a prefix of "alphabet" and has to come first in byte order.
TEST_F(EnumConvertersTest, TablesWithAndWithoutNormalising) {
  static constexpr EnumNameTable<3> kTable = {{
      {"alpha", 1},
      {"alphabet", 2},
      {"beta", 3},
  }};
  // The lookup is a binary search and could miss rows of an unsorted table; checking here turns a
  // misplaced row into a build error.
  static_assert(IsSortedByName(kTable));
  int32_t value = 0;
  EXPECT_TRUE(
      ScriptValueToEnumFromTable3(isolate(), Str("alphabet"), kTable, &value));
  EXPECT_EQ(value, 2);
  // Without a normaliser 'B' (0x42) sorts before 'a' (0x61), so the search stops at "alpha" and
  // the equality test refuses it.
  EXPECT_FALSE(
      ScriptValueToEnumFromTable3(isolate(), Str("Beta"), kTable, &value));
  EXPECT_TRUE(ScriptValueToEnumFromTable3(isolate(), Str("Beta"), kTable,
                                          &value, LowerAsciiInPlace));
  EXPECT_EQ(value, 3);
  // The search lands on "alpha", the first name not below "alph"; only the exact comparison after
  // it turns this into a refusal.
  EXPECT_FALSE(
      ScriptValueToEnumFromTable3(isolate(), Str("alph"), kTable, &value));
  // "betas" sorts after the last row, so the search returns end(), which must be tested before the
  // row is read.
  EXPECT_FALSE(
      ScriptValueToEnumFromTable3(isolate(), Str("betas"), kTable, &value));
  EXPECT_FALSE(ScriptValueToEnumFromTable3(isolate(), Str(""), kTable, &value));
  // Lower-casing touches ASCII letters only.
  EXPECT_FALSE(ScriptValueToEnumFromTable3(isolate(), Str("\xc3\x89TA"), kTable,
                                           &value, LowerAsciiInPlace));
  // Still 3 from the "Beta" lookup: the four refusals since then left |value| alone.
  EXPECT_EQ(value, 3);

  // Value-sorted lookups find listed values only.
  static constexpr EnumNameTable<4> kByValue = {{
      {"minus", -5},
      {"zero", 0},
      {"two", 2},
      {"big", 1 << 30},
  }};
  // These names are not in byte order, so this table suits FindEnumValue but not a lookup by name.
  static_assert(IsSortedByValue(kByValue));
  // Comparing addresses shows that the result points into the table itself, which therefore has to
  // outlive it.
  for (const EnumNameRow& row : kByValue)
    EXPECT_EQ(FindEnumValue(kByValue, row.value), &row);
  // Covers a value below the first row, three in the gaps between rows, and one past the last,
  // where the search returns end().
  for (int32_t missing : {-6, -1, 1, 3, (1 << 30) + 1})
    EXPECT_EQ(FindEnumValue(kByValue, missing), nullptr) << missing;
}

TEST_F(EnumConvertersTest, NativeValuesToNames) {
  EXPECT_EQ(Text(ContextMenuMediaTypeToScriptValue(isolate(), 0)),
            "string:none");
  EXPECT_EQ(Text(ContextMenuMediaTypeToScriptValue(isolate(), 1)),
            "string:image");
  // 5 has no name although 6 does, so the default must also cover gaps inside the range, not just
  // values beyond its ends.
  EXPECT_EQ(Text(ContextMenuMediaTypeToScriptValue(isolate(), 5)),
            "string:none");
  EXPECT_EQ(Text(ContextMenuMediaTypeToScriptValue(isolate(), 6)),
            "string:plugin");
  EXPECT_EQ(Text(ContextMenuMediaTypeToScriptValue(isolate(), -9)),
            "string:none");

  EXPECT_EQ(Text(FormControlTypeToScriptValue(isolate(), std::nullopt)),
            "string:none");
  EXPECT_EQ(Text(FormControlTypeToScriptValue(isolate(), 0)),
            "string:button-button");
  EXPECT_EQ(Text(FormControlTypeToScriptValue(isolate(), 23)),
            "string:input-text");
  EXPECT_EQ(Text(FormControlTypeToScriptValue(isolate(), 30)),
            "string:text-area");
  // 30 is the last named type; 31 and -1 sit just outside the two ends.
  EXPECT_EQ(Text(FormControlTypeToScriptValue(isolate(), 31)), "string:none");
  EXPECT_EQ(Text(FormControlTypeToScriptValue(isolate(), -1)), "string:none");

  EXPECT_EQ(Text(PermissionTypeToScriptString(isolate(), 4)),
            "string:geolocation");
  // Two values share the name "media", so a permission name cannot be turned back into a single
  // value.
  EXPECT_EQ(Text(PermissionTypeToScriptString(isolate(), 8)), "string:media");
  EXPECT_EQ(Text(PermissionTypeToScriptString(isolate(), 9)), "string:media");
  EXPECT_EQ(Text(PermissionTypeToScriptString(
                isolate(), static_cast<int32_t>(
                               engine::PermissionType::kAutomaticFullscreen))),
            "string:automatic-fullscreen");
  for (int32_t unnamed : {0, 42, 44, 50, 51, -1}) {
    SCOPED_TRACE(unnamed);
    EXPECT_EQ(Text(PermissionTypeToScriptString(isolate(), unnamed)),
              "string:unknown");
  }
}

TEST_F(EnumConvertersTest, BothDirectionsAgree) {
  // Every referrer policy's name reads back as a policy with that name; the
  // engine's default shares the name of the policy it stands for.
  for (int32_t policy = 0;
       policy <= static_cast<int32_t>(engine::ReferrerPolicy::kMaxValue);
       ++policy) {
    SCOPED_TRACE(policy);
    v8::Local<v8::Value> name = ReferrerPolicyToScriptValue(isolate(), policy);
    int32_t read_back = -1;
    // Stops the test on failure, since |read_back| would otherwise still hold its starting -1 and
    // the next comparison would mislead.
    ASSERT_TRUE(ScriptValueToReferrerPolicy(isolate(), name, &read_back));
    EXPECT_EQ(read_back,
              policy == static_cast<int32_t>(engine::ReferrerPolicy::kDefault)
                  ? static_cast<int32_t>(
                        engine::ReferrerPolicy::kStrictOriginWhenCrossOrigin)
                  : policy);
  }
  EXPECT_EQ(Text(ReferrerPolicyToScriptValue(isolate(), 99)),
            "string:strict-origin-when-cross-origin");

  for (int32_t type = 0; type <= 10; ++type) {
    SCOPED_TRACE(type);
    auto dictionary = engine::BindingDictionary::CreateEmpty(isolate());
    ASSERT_TRUE(
        ScriptDictionarySetMenuSourceType(dictionary, "menuSourceType", type));
    v8::Local<v8::Value> name;
    ASSERT_TRUE(dictionary.Get("menuSourceType", &name));
    int32_t read_back = -1;
    ASSERT_TRUE(ScriptValueToMenuSourceType(isolate(), name, &read_back));
    EXPECT_EQ(read_back, type);
  }
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate());
  // 11 is one past the last type. The call still returns true, because storing the fallback name
  // counts as setting the key.
  ASSERT_TRUE(ScriptDictionarySetMenuSourceType(dictionary, "source", 11));
  node_env().SetGlobal("converted", dictionary.GetHandle());
  EXPECT_EQ(RunToString("converted.source"), "none");
}

}  // namespace
}  // namespace vornelle
