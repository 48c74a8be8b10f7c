// GenericValue: types, typed access, dictionary and list operations, dotted
// paths, deep copies and equality.
#include "engine/base/values.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

using Type = GenericValue::Type;
using Dict = GenericValue::Dict;
using List = GenericValue::List;

// Checks GenericValue with its Dict and List from the outside, through construction, typed reads,
// edits, copies and printing. Each test builds its own values and shares no state, so the order of
// the tests doesn't matter. Values are move-only, so tests hand over temporaries, use std::move,
// or call Clone() when the source is needed again. Inside a test the steps do build on each other:
// later expectations rely on the exact contents that earlier calls left behind.
TEST(GenericValueTest, TypesKeepTheirIndices) {
  struct Case {
    GenericValue value;
    Type type;
    int index;
    const char* name;
  };
  // A plain array, because a std::initializer_list would have to copy its elements out and
  // GenericValue has no copy constructor.
  Case cases[] = {
      {GenericValue(), Type::NONE, 0, "null"},
      {GenericValue(true), Type::BOOLEAN, 1, "boolean"},
      {GenericValue(7), Type::INTEGER, 2, "integer"},
      {GenericValue(7.5), Type::DOUBLE, 3, "double"},
      {GenericValue("text"), Type::STRING, 4, "string"},
      {GenericValue(GenericValue::BlobStorage{1, 2}), Type::BINARY, 5,
       "binary"},
      {GenericValue(Dict()), Type::DICT, 6, "dictionary"},
      {GenericValue(List()), Type::LIST, 7, "list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type, c.value.type());
    EXPECT_EQ(c.index, static_cast<int>(c.value.type()));
    EXPECT_STREQ(c.name, GenericValue::GetTypeName(c.type));
    // Comparing two bools checks both directions: a predicate must be true for its own row and
    // false for the other seven.
    EXPECT_EQ(c.type == Type::NONE, c.value.is_none());
    EXPECT_EQ(c.type == Type::BOOLEAN, c.value.is_bool());
    EXPECT_EQ(c.type == Type::INTEGER, c.value.is_int());
    EXPECT_EQ(c.type == Type::DOUBLE, c.value.is_double());
    EXPECT_EQ(c.type == Type::STRING, c.value.is_string());
    EXPECT_EQ(c.type == Type::BINARY, c.value.is_blob());
    EXPECT_EQ(c.type == Type::DICT, c.value.is_dict());
    EXPECT_EQ(c.type == Type::LIST, c.value.is_list());
    EXPECT_EQ(c.type == Type::BOOLEAN, c.value.GetIfBool().has_value());
    EXPECT_EQ(c.type == Type::INTEGER, c.value.GetIfInt().has_value());
    // Integers answer as doubles too; nothing else does.
    EXPECT_EQ(c.type == Type::INTEGER || c.type == Type::DOUBLE,
              c.value.GetIfDouble().has_value());
    EXPECT_EQ(c.type == Type::STRING, c.value.GetIfString() != nullptr);
    EXPECT_EQ(c.type == Type::BINARY, c.value.GetIfBlob() != nullptr);
    EXPECT_EQ(c.type == Type::DICT, c.value.GetIfDict() != nullptr);
    EXPECT_EQ(c.type == Type::LIST, c.value.GetIfList() != nullptr);
    // The empty value of each type is what GenericValue(Type) makes.
    EXPECT_EQ(c.type, GenericValue(c.type).type());
  }
  EXPECT_EQ(7.0, GenericValue(7).GetDouble());
  // Equality needs the same type and the same contents, so this pins the default payload as well
  // as the type.
  EXPECT_EQ(GenericValue(false), GenericValue(Type::BOOLEAN));
  EXPECT_EQ(GenericValue(""), GenericValue(Type::STRING));
}

TEST(GenericValueTest, StringConstructorsNeverTurnIntoBool) {
  // A string literal and a char pointer stay strings; a UTF-16 literal becomes
  // UTF-8.
  const char* pointer = "pointer";
  EXPECT_EQ("literal", GenericValue("literal").GetString());
  EXPECT_EQ("pointer", GenericValue(pointer).GetString());
  // One UTF-16 unit, U+00E9, becomes the two bytes C3 A9.
  EXPECT_EQ("caf\xC3\xA9", GenericValue(u"caf\u00E9").GetString());
  std::u16string lone = u"a";
  // 0xD800 is a high surrogate with no low one after it. It has no UTF-8 form, so U+FFFD (EF BF
  // BD) takes its place.
  lone.push_back(char16_t(0xD800));
  EXPECT_EQ("a\xEF\xBF\xBD", GenericValue(lone).GetString());

  Dict dict;
  // Set() forwards the literal as a char array. That decays to const char*, where the plain
  // constructor beats both the deleted pointer template and the conversion to bool.
  dict.Set("literal", "text");
  dict.Set("utf16", u"text");
  dict.Set("std", std::string("text"));
  for (const char* key : {"literal", "utf16", "std"}) {
    // Stops the test on a null result, since the next line dereferences it.
    ASSERT_NE(nullptr, dict.FindString(key)) << key;
    EXPECT_EQ("text", *dict.FindString(key));
  }
  List list;
  list.Append("text");
  EXPECT_TRUE(list[0].is_string());
}

TEST(GenericValueTest, DictTypedLookups) {
  Dict dict;
  dict.Set("bool", true);
  dict.Set("int", 3);
  dict.Set("double", 2.5);
  dict.Set("string", "s");
  dict.Set("blob", GenericValue::BlobStorage{9});
  dict.Set("dict", Dict());
  dict.Set("list", List());
  // A stored none is a real entry: Find() returns a pointer to it, while a missing key gives null.
  dict.Set("none", GenericValue());

  // Comparing with an optional is false when it is empty, so a failed lookup shows up as a
  // mismatch and needs no separate check.
  EXPECT_EQ(true, dict.FindBool("bool"));
  EXPECT_EQ(3, dict.FindInt("int"));
  EXPECT_EQ(2.5, dict.FindDouble("double"));
  EXPECT_EQ(3.0, dict.FindDouble("int"));
  EXPECT_EQ("s", *dict.FindString("string"));
  EXPECT_EQ(GenericValue::BlobStorage{9}, *dict.FindBlob("blob"));
  EXPECT_NE(nullptr, dict.FindDict("dict"));
  EXPECT_NE(nullptr, dict.FindList("list"));
  EXPECT_TRUE(dict.Find("none")->is_none());

  // Wrong type or missing key: no answer, never a conversion.
  for (const char* key : {"none", "string", "dict", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(dict.FindBool(key));
    EXPECT_FALSE(dict.FindInt(key));
    EXPECT_FALSE(dict.FindDouble(key));
  }
  // Widening goes one way: an integer answers FindDouble(), but 2.5 is not cut down to an int.
  EXPECT_FALSE(dict.FindInt("double"));
  EXPECT_FALSE(dict.FindBool("int"));
  EXPECT_EQ(nullptr, dict.FindString("int"));
  EXPECT_EQ(nullptr, dict.FindDict("list"));
  EXPECT_EQ(nullptr, dict.FindList("dict"));
  EXPECT_EQ(nullptr, dict.FindBlob("string"));
  EXPECT_EQ(nullptr, dict.Find("missing"));
  // Still the eight keys set above: looking up "missing" did not create an entry.
  EXPECT_EQ(8u, dict.size());
}

TEST(GenericValueTest, DictSetRemoveExtractAndIterateInKeyOrder) {
  Dict dict;
  EXPECT_TRUE(dict.empty());
  // The returned pointer is valid only until "b" is set again below, so it is read at once.
  GenericValue* stored = dict.Set("b", 1);
  EXPECT_EQ(1, stored->GetInt());
  dict.Set("a", 2);
  dict.Set("", 3);  // the empty key is a key like any other
  dict.Set("b", "replaced");
  // Four calls to Set() leave three entries, as the second "b" took the place of the first.
  EXPECT_EQ(3u, dict.size());
  EXPECT_EQ("replaced", *dict.FindString("b"));

  std::vector<std::string> keys;
  // Dereferencing the iterator yields a pair of references, so plain auto still reaches the stored
  // value. Here "" goes from 3 to 30 and "a" from 2 to 20; "b" holds a string, on which GetInt()
  // would fail its CHECK.
  for (auto [key, value] : dict) {
    keys.push_back(key);
    if (value.is_int())
      value = GenericValue(value.GetInt() *
                           10);  // iteration hands out the stored values
  }
  // The empty key sorts before every other key.
  EXPECT_EQ((std::vector<std::string>{"", "a", "b"}), keys);
  EXPECT_EQ(20, dict.FindInt("a"));
  EXPECT_EQ("", dict.begin()->first);

  std::optional<GenericValue> extracted = dict.Extract("a");
  ASSERT_TRUE(extracted);
  EXPECT_EQ(20, extracted->GetInt());
  EXPECT_FALSE(dict.Extract("a"));
  EXPECT_TRUE(dict.Remove(""));
  EXPECT_FALSE(dict.Remove(""));
  EXPECT_FALSE(dict.contains(""));
  EXPECT_TRUE(dict.contains("b"));
  // Only "b" is left by now, so the entry after the erased one is end().
  auto next = dict.erase(dict.begin());
  EXPECT_EQ(dict.end(), next);
  EXPECT_TRUE(dict.empty());
}

TEST(GenericValueTest, DottedPaths) {
  Dict dict;
  dict.SetByDottedPath("window.placement.left", 10);
  dict.SetByDottedPath("window.placement.top", 20);
  dict.SetByDottedPath("window.maximized", false);
  EXPECT_EQ(10, dict.FindByDottedPath("window.placement.left")->GetInt());
  // The second call reused the dictionaries made by the first, so "left" and "top" sit side by
  // side.
  EXPECT_EQ(2u, dict.FindDict("window")->FindDict("placement")->size());
  EXPECT_EQ(nullptr, dict.FindByDottedPath("window.placement.width"));
  // "maximized" holds a bool, so there is nothing to descend into and the lookup gives null.
  EXPECT_EQ(nullptr, dict.FindByDottedPath("window.maximized.deeper"));
  EXPECT_EQ(nullptr, dict.FindByDottedPath("nothing.here"));
  EXPECT_TRUE(dict.FindByDottedPath("window")->is_dict());

  // A non-dictionary on the way is replaced by a dictionary.
  dict.SetByDottedPath("window.maximized.why", "user");
  EXPECT_EQ("user", dict.FindByDottedPath("window.maximized.why")->GetString());

  // Empty keys are reachable: "a..b" is a -> "" -> b, "a." ends in the empty
  // key.
  dict.SetByDottedPath("a..b", 1);
  EXPECT_EQ(1, dict.FindDict("a")->FindDict("")->FindInt("b"));
  // The last key is empty, so 2 is stored under "" in "a" and replaces the dictionary that held
  // "b".
  dict.SetByDottedPath("a.", 2);
  EXPECT_EQ(2, dict.FindDict("a")->FindInt(""));

  // Removing prunes the dictionaries it leaves empty, and only those.
  EXPECT_TRUE(dict.RemoveByDottedPath("window.placement.left"));
  EXPECT_FALSE(dict.RemoveByDottedPath("window.placement.left"));
  // "placement" survives because "top" is still in it.
  EXPECT_NE(nullptr, dict.FindByDottedPath("window.placement"));
  EXPECT_TRUE(dict.RemoveByDottedPath("window.placement.top"));
  EXPECT_EQ(nullptr, dict.FindByDottedPath("window.placement"));
  // Pruning stopped at "window", which still holds "maximized".
  EXPECT_NE(nullptr, dict.FindByDottedPath("window.maximized"));
  EXPECT_TRUE(dict.RemoveByDottedPath("window.maximized.why"));
  // Removing "why" empties "maximized", which in turn empties "window", so both are gone.
  EXPECT_EQ(nullptr, dict.Find("window"));
  EXPECT_FALSE(dict.RemoveByDottedPath("a.missing.b"));
  EXPECT_FALSE(
      dict.RemoveByDottedPath("a.b"));  // "a.b" is not there, "a..b" is

  // A very long path is walked without recursion.
  std::string deep_path = "k";
  // Gives 2001 keys, so the value lies under 2000 nested dictionaries.
  for (int i = 0; i < 2000; ++i)
    deep_path += ".k";
  Dict deep;
  deep.SetByDottedPath(deep_path, true);
  EXPECT_TRUE(deep.FindByDottedPath(deep_path)->GetBool());
  EXPECT_TRUE(deep.RemoveByDottedPath(deep_path));
  // Each nested dictionary was left empty in turn, so pruning reached the top.
  EXPECT_TRUE(deep.empty());
}

TEST(GenericValueTest, ListOperations) {
  List list;
  list.Append(1);
  list.Append("two");
  list.Append(3.0);
  list.Append(1);
  // The list is now 1, true, "two", 3.0, 1.
  list.Insert(list.begin() + 1, GenericValue(true));
  ASSERT_EQ(5u, list.size());
  EXPECT_TRUE(list[1].GetBool());
  EXPECT_EQ("two", list[2].GetString());
  EXPECT_EQ(1, list.front().GetInt());
  EXPECT_EQ(1, list.back().GetInt());

  EXPECT_TRUE(list.contains(GenericValue(3.0)));
  EXPECT_FALSE(list.contains(GenericValue(3)));  // an integer is not a double
  // Removes the first and last elements. true stays, since a bool never equals an integer.
  EXPECT_EQ(2u, list.EraseValue(GenericValue(1)));
  EXPECT_EQ(3u, list.size());
  list.erase(list.begin());
  EXPECT_EQ("two", list.front().GetString());
  list.erase(list.begin(), list.end());
  EXPECT_TRUE(list.empty());
}

TEST(GenericValueTest, CloneIsDeepAndEqualityIsStructural) {
  Dict inner;
  inner.Set("list", List());
  inner.FindList("list")->Append(GenericValue::BlobStorage{1, 2, 3});
  inner.FindList("list")->Append(Dict());
  Dict original;
  original.Set("inner", std::move(inner));
  original.Set("d", 0.5);

  Dict copy = original.Clone();
  EXPECT_EQ(original, copy);
  // Changes a list two levels down, where a shallow copy would have altered the original too.
  copy.FindDict("inner")->FindList("list")->Append(4);
  EXPECT_NE(original, copy);
  EXPECT_EQ(2u, original.FindDict("inner")->FindList("list")->size());

  GenericValue value(original.Clone());
  GenericValue value_copy = value.Clone();
  EXPECT_EQ(value, value_copy);
  value_copy.GetDict().Set("d", 0.25);
  EXPECT_NE(value, value_copy);

  struct Case {
    GenericValue a;
    GenericValue b;
    bool equal;
  };
  List ab;
  ab.Append("a");
  ab.Append("b");
  List ba;
  ba.Append("b");
  ba.Append("a");
  // Rows are initialized in order, so both ab.Clone() calls run before the last row moves ab away.
  // Doubles compare by IEEE rules: 0.0 equals -0.0, and NaN does not equal itself.
  Case cases[] = {
      {GenericValue(1), GenericValue(1.0), false},
      {GenericValue(), GenericValue(), true},
      {GenericValue(false), GenericValue(0), false},
      {GenericValue(""), GenericValue(Type::NONE), false},
      {GenericValue(0.0), GenericValue(-0.0), true},
      {GenericValue(std::nan("")), GenericValue(std::nan("")), false},
      {GenericValue(ab.Clone()), GenericValue(ab.Clone()), true},
      {GenericValue(std::move(ab)), GenericValue(std::move(ba)), false},
      {GenericValue(Dict()), GenericValue(List()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.DebugString() + " vs " + c.b.DebugString());
    EXPECT_EQ(c.equal, c.a == c.b);
  }
}

TEST(GenericValueTest, DebugStringNeverFails) {
  Dict dict;
  dict.Set("blob", GenericValue::BlobStorage{0xAB, 0x01});
  dict.Set("inf", std::numeric_limits<double>::infinity());
  dict.Set("text", "a\"b");
  // Keys print in byte order, the bytes 0xAB 0x01 as AB01, and the quote inside the text is
  // escaped.
  EXPECT_EQ(
      "{\n"
      "  \"blob\": <binary AB01>,\n"
      "  \"inf\": inf,\n"
      "  \"text\": \"a\\\"b\"\n"
      "}\n",
      dict.DebugString());
  // The text ends in a newline even for an empty list or a single scalar.
  EXPECT_EQ("[]\n", List().DebugString());
  EXPECT_EQ("null\n", GenericValue().DebugString());
}

TEST(GenericValueDeathTest, WrongTypeAccessIsAProgrammingError) {
  GenericValue text("text");
  // EXPECT_DEATH runs the statement in a child process and matches the pattern against its stderr,
  // so the CHECK message must contain "is_int".
  EXPECT_DEATH(text.GetInt(), "is_int");
  List list;
  // Index 0 is already out of range, as it must be below a size of 0.
  EXPECT_DEATH(list[0], "index");
}

}  // namespace
}  // namespace engine
