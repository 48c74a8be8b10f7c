// The shared converters and dictionary getters: what converts, what fails,
// and that a failure leaves the output as it was.
#include "browser/api/script_value_converters.h"

#include <string>
#include <vector>

#include "browser/api/script_dictionary.h"
#include "common/test/node_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the script value converters and the dictionary getters against values made by running
// small scripts in a Node test environment. Most tests walk a table of script sources, start each
// output from a known earlier value, and compare both the returned flag and the output afterwards.
// That second comparison is what proves a failed conversion writes nothing. The later tests send
// native values back to script and read one object through each kind of getter.
class ScriptValueConvertersTest : public test::NodeTest {};

// Backslashes are escaped once for C++ and once for script: the source '/a\\\\b/c' is '/a\\b/c' to
// script, which is the text /a\b/c. It must come back with its separators unchanged.
TEST_F(ScriptValueConvertersTest, FilePathTable) {
  const struct {
    const char* source;
    bool ok;
    const char* path;  // The output after the call; it starts as "/previous".
  } kCases[] = {
      {"null", true, "/previous"},
      {"''", true, ""},
      {"'/a\\\\b/c'", true, "/a\\b/c"},
      {"'Relative/Mixed\\\\Case'", true, "Relative/Mixed\\Case"},
      {"'caf\\u00e9'", true, "caf\xc3\xa9"},
      {"undefined", false, "/previous"},
      {"5", false, "/previous"},
      {"true", false, "/previous"},
      {"({})", false, "/previous"},
      {"['/a']", false, "/previous"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    v8::HandleScope scope(isolate());
    // Made afresh for each row, so a path written by one case cannot hide a missing write in the
    // next.
    engine::NativePath path("/previous");
    EXPECT_EQ(ScriptValueToFilePath(isolate(), Run(c.source), &path), c.ok);
    EXPECT_EQ(path.value(), c.path);
  }
}

// The emoji is written in script as two surrogate escapes and must arrive as the same two UTF-16
// units. A boxed String is an object, so it fails like a number does.
TEST_F(ScriptValueConvertersTest, WideStringTakesStringsOnly) {
  const struct {
    const char* source;
    bool ok;
    std::u16string text;
  } kCases[] = {
      {"''", true, u""},
      {"'x\\u00e9\\ud83d\\ude00'", true, u"x\u00e9\U0001F600"},
      {"5", false, u"previous"},
      {"null", false, u"previous"},
      {"new String('boxed')", false, u"previous"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    v8::HandleScope scope(isolate());
    std::u16string text = u"previous";
    EXPECT_EQ(ScriptValueToWideString(isolate(), Run(c.source), &text), c.ok);
    EXPECT_EQ(text, c.text);
  }
}

// Conversion and validity are separate answers: text that is no URL still converts and replaces
// the output, and only is_valid() tells the difference.
TEST_F(ScriptValueConvertersTest, UrlTakesAnyStringAndKeepsItsValidity) {
  const struct {
    const char* source;
    bool ok;
    // For rows that fail to convert, this is the validity of the URL set beforehand, hence true.
    bool valid;
  } kCases[] = {
      {"'https://example.test/a?b'", true, true},
      {"'not a url'", true, false},
      {"''", true, false},
      {"42", false, true},  // The previous, valid URL stays.
      {"null", false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    v8::HandleScope scope(isolate());
    engine::CanonicalUrl url("https://previous.test/");
    EXPECT_EQ(ScriptValueToUrl(isolate(), Run(c.source), &url), c.ok);
    EXPECT_EQ(url.is_valid(), c.valid);
    // Validity alone could not tell the earlier URL from another valid one, so the failing rows
    // compare the text too.
    if (!c.ok) {
      EXPECT_EQ(url.spec(), "https://previous.test/");
    }
  }
}

TEST_F(ScriptValueConvertersTest, ListsConvertOnlyWhenEveryElementIsAString) {
  v8::HandleScope scope(isolate());
  // Shared by all the failing cases, so a single stray write would also show up in the cases after
  // it.
  std::vector<std::string> list = {"previous"};
  // The cases cover a number after a valid string, an array-like object that is no array, a plain
  // string, a hole, and a getter that throws. In the first and last, element 0 is good, so a list
  // filled in place would show a partial result.
  for (const char* failing :
       {"['a', 1]", "({length: 1, 0: 'a'})", "'ab'",
        "[, 'a']",  // A hole reads as undefined.
        // One script split over two lines, not two cases: an element whose
        // getter throws.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "(() => { const a = ['a']; Object.defineProperty(a, 1, "
        "{get() { throw new Error('x'); }}); return a; })()"}) {
    SCOPED_TRACE(failing);
    EXPECT_FALSE(ScriptValueToStringList(isolate(), Run(failing), &list));
    EXPECT_THAT(list, ElementsAre("previous"));
  }
  // The new elements replace the earlier content and are not appended to it.
  EXPECT_TRUE(ScriptValueToStringList(isolate(), Run("['x', '']"), &list));
  EXPECT_THAT(list, ElementsAre("x", ""));
  // An empty array is a success that clears the list, unlike a failure, which would leave "x" and
  // "" in it.
  EXPECT_TRUE(ScriptValueToStringList(isolate(), Run("[]"), &list));
  EXPECT_THAT(list, IsEmpty());

  // The wide variant follows the same rules: the object in second place fails the whole list,
  // though 'a' before it is fine.
  std::vector<std::u16string> wide = {u"previous"};
  EXPECT_FALSE(ScriptValueToWideStringList(isolate(), Run("['a', {}]"), &wide));
  EXPECT_THAT(wide, ElementsAre(u"previous"));
  EXPECT_TRUE(
      ScriptValueToWideStringList(isolate(), Run("['\\u00e9', 'b']"), &wide));
  EXPECT_THAT(wide, ElementsAre(u"\u00e9", u"b"));
}

TEST_F(ScriptValueConvertersTest, DictionaryTakesObjectsOnly) {
  v8::HandleScope scope(isolate());
  v8::Local<v8::Value> object = Run("({a: 1})");
  // Starts without an object, so an empty handle after each failure shows that nothing was stored.
  ScriptDictionary dictionary(isolate());
  for (const char* failing : {"null", "undefined", "'text'", "3"}) {
    SCOPED_TRACE(failing);
    EXPECT_FALSE(
        ScriptValueToScriptDictionary(isolate(), Run(failing), &dictionary));
    EXPECT_TRUE(dictionary.object().IsEmpty());
  }
  // Must stop the test on failure, since the next line dereferences the object's handle.
  ASSERT_TRUE(ScriptValueToScriptDictionary(isolate(), object, &dictionary));
  // Strict equality on objects compares identity: the dictionary holds the very object script
  // passed, not a copy.
  EXPECT_TRUE(dictionary.object()->StrictEquals(object));
}

TEST_F(ScriptValueConvertersTest, NativeValuesToScript) {
  v8::HandleScope scope(isolate());
  // The result is published as a global so that script itself can serialise it, which checks the
  // order and the text as script sees them.
  node_env().SetGlobal(
      "paths",
      ListOfFilePathsToScriptArray(
          isolate(), {engine::NativePath("/a b"), engine::NativePath(""),
                      engine::NativePath("c\xc3\xa9")})
          .ToLocalChecked());
  // The two bytes c3 a9 of the native path are UTF-8 and must read back as the single character é.
  // The empty path stays an element of its own.
  EXPECT_EQ(RunToString("JSON.stringify(paths)"), R"(["/a b","","cé"])");

  std::vector<ScriptDictionary> dictionaries = {
      ScriptDictionary(isolate(), Run("({k: 1})").As<v8::Object>()),
      ScriptDictionary(isolate(), Run("({k: 2})").As<v8::Object>())};
  node_env().SetGlobal(
      "dictionaries", ScriptDictionaryListToScriptArray(isolate(), dictionaries)
                          .ToLocalChecked());
  EXPECT_EQ(RunToString("JSON.stringify(dictionaries)"),
            R"([{"k":1},{"k":2}])");
  // A dictionary without an object cannot become an element.
  dictionaries.push_back(ScriptDictionary(isolate()));
  // One bad dictionary at the end fails the whole conversion, even though the two before it
  // convert.
  EXPECT_TRUE(
      ScriptDictionaryListToScriptArray(isolate(), dictionaries).IsEmpty());
}

// Every getter reads the same object, whose keys cover the cases that differ
// between value types.
TEST_F(ScriptValueConvertersTest, DictionaryGetters) {
  v8::HandleScope scope(isolate());
  // Object.create takes the prototype first and property descriptors second, so `inherited` is
  // reachable only through the prototype, and `throws` raises an error whenever it is read.
  ScriptDictionary dictionary(
      isolate(), Run(R"js(Object.create({inherited: 'from proto'}, {
        text: {value: 'hello', enumerable: true},
        number: {value: 42.9, enumerable: true},
        nothing: {value: undefined, enumerable: true},
        empty: {value: null, enumerable: true},
        list: {value: ['a', 'b'], enumerable: true},
        object: {value: {inner: true}, enumerable: true},
        throws: {get() { throw new Error('getter'); }},
      }))js")
                     .As<v8::Object>());

  // Strings.
  const struct {
    const char* key;
    bool ok;
    const char* value;
  } kStrings[] = {
      {"text", true, "hello"},        {"inherited", true, "from proto"},
      {"number", false, "previous"},  {"nothing", false, "previous"},
      {"empty", false, "previous"},   {"throws", false, "previous"},
      {"missing", false, "previous"},
  };
  // An inherited key is found, unlike a read limited to own properties. Present values that are
  // not strings fail just like missing keys.
  for (const auto& c : kStrings) {
    SCOPED_TRACE(c.key);
    std::string text = "previous";
    EXPECT_EQ(ScriptDictionaryGetString(dictionary, c.key, &text), c.ok);
    EXPECT_EQ(text, c.value);
    std::u16string wide = u"previous";
    // The wide getter must agree with the narrow one on which keys succeed; its text is not
    // compared here.
    EXPECT_EQ(ScriptDictionaryGetWideString(dictionary, c.key, &wide), c.ok);
  }

  // Booleans take any present value's truthiness; absent and throwing keys
  // fail and keep the default.
  const struct {
    const char* key;
    bool ok;
    bool value;
  } kBools[] = {
      {"text", true, true},   {"nothing", true, false}, {"empty", true, false},
      {"object", true, true}, {"missing", false, true}, {"throws", false, true},
  };
  for (const auto& c : kBools) {
    SCOPED_TRACE(c.key);
    // Starts true so that both outcomes show: `nothing` and `empty` must turn it false, while
    // `missing` and `throws` must leave it true.
    bool value = true;
    EXPECT_EQ(ScriptDictionaryGetBool(dictionary, c.key, &value), c.ok);
    EXPECT_EQ(value, c.value);
  }

  int32_t number = -1;
  // The stored 42.9 loses its fraction and reads as 42, and the failed read of `text` below must
  // leave that 42 in place.
  EXPECT_TRUE(ScriptDictionaryGetInt(dictionary, "number", &number));
  EXPECT_EQ(number, 42);
  EXPECT_FALSE(ScriptDictionaryGetInt(dictionary, "text", &number));
  EXPECT_EQ(number, 42);

  // A path key holding null succeeds and keeps the path; undefined fails.
  engine::NativePath path("/kept");
  EXPECT_TRUE(ScriptDictionaryGetFilePath(dictionary, "empty", &path));
  EXPECT_EQ(path.value(), "/kept");
  // No check of the path follows here, but the next read succeeds and replaces it with "hello".
  EXPECT_FALSE(ScriptDictionaryGetFilePath(dictionary, "nothing", &path));
  EXPECT_TRUE(ScriptDictionaryGetFilePath(dictionary, "text", &path));
  EXPECT_EQ(path.value(), "hello");

  std::vector<std::string> list;
  EXPECT_TRUE(ScriptDictionaryGetStringList(dictionary, "list", &list));
  EXPECT_THAT(list, ElementsAre("a", "b"));
  // The list still holds the result of the successful read above, which the failed one must not
  // clear.
  EXPECT_FALSE(ScriptDictionaryGetStringList(dictionary, "nothing", &list));
  EXPECT_THAT(list, ElementsAre("a", "b"));

  ScriptDictionary inner(isolate());
  // The nested object comes back as a dictionary of its own, on which the same getters work.
  ASSERT_TRUE(ScriptDictionaryGetDictionary(dictionary, "object", &inner));
  bool inner_flag = false;
  EXPECT_TRUE(ScriptDictionaryGetBool(inner, "inner", &inner_flag));
  EXPECT_TRUE(inner_flag);

  // The raw getter yields a present undefined unchanged.
  v8::Local<v8::Value> raw;
  ASSERT_TRUE(ScriptDictionaryGetValue(dictionary, "nothing", &raw));
  EXPECT_TRUE(raw->IsUndefined());
  EXPECT_FALSE(ScriptDictionaryGetValue(dictionary, "missing", &raw));

  // A dictionary without an object fails every read; no exception is left
  // behind by any of the reads above.
  std::string text = "previous";
  EXPECT_FALSE(
      ScriptDictionaryGetString(ScriptDictionary(isolate()), "text", &text));
  // Running one more script shows that the environment is still usable after the getters that
  // threw.
  EXPECT_EQ(RunToString("'still running'"), "still running");
}

}  // namespace
}  // namespace vornelle
